#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace jotwing {
class DesktopAppearance;
}

namespace jotwing::ui {

// The desktop's light or dark look for QML: the singleton `Appearance` of an engine, which the
// Theme singleton reads. It follows one DesktopAppearance, set by followAppearance; until then,
// and once that is gone, it keeps the last look it had. Main thread only.
class AppearanceBinding final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Appearance)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)

public:
    explicit AppearanceBinding(QObject* parent = nullptr);

    bool dark() const { return dark_; }
    void follow(DesktopAppearance& source);

Q_SIGNALS:
    void darkChanged();

private:
    void read();

    QPointer<DesktopAppearance> source_;
    QMetaObject::Connection connection_;
    bool dark_ = false;
};

// The windows of `engine` take their look from `source` from now on, the open ones too.
void followAppearance(QQmlEngine& engine, DesktopAppearance& source);

} // namespace jotwing::ui
