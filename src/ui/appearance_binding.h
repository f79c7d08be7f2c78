#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace jotwing {
class DesktopAppearance;
}

namespace jotwing::ui {

// The desktop's light or dark look for QML: the singleton `Appearance` of an engine, which the
// Theme singleton reads. It follows the DesktopAppearance that followAppearance gave its engine;
// until then it is light, and once that source is gone it keeps the last look it had. Main
// thread only.
class AppearanceBinding final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Appearance)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)

public:
    // The engine's instance, made when its QML first names it.
    static AppearanceBinding* create(QQmlEngine* engine, QJSEngine*);

    bool dark() const { return dark_; }
    void follow(DesktopAppearance& source);

Q_SIGNALS:
    void darkChanged();

private:
    AppearanceBinding() = default;
    void read();

    QPointer<DesktopAppearance> source_;
    QMetaObject::Connection connection_;
    bool dark_ = false;
};

// The windows of `engine` take their look from `source` from now on, the open ones too.
void followAppearance(QQmlEngine& engine, DesktopAppearance& source);

} // namespace jotwing::ui
