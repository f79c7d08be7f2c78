#pragma once

#include "app/onboarding_view_model.h"
#include "base/subscription.h"
#include "ui/deferred_refresh.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

namespace jotwing::ui {

// The tutorial window's state for QML (OnboardingWindow.qml): the page shown and its parts, the
// hotkey pulse, the key caps of the capture shortcut, the permission rows, and Back and the
// primary button. `dismissRequested` asks
// the window to close once the last page is finished. Owns its OnboardingViewModel. Main thread
// only. Not final: QML's registration derives from a type that can be made without arguments.
class OnboardingBinding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application for its tutorial")
    Q_PROPERTY(int currentStep READ currentStep NOTIFY stateChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString description READ description NOTIFY stateChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY stateChanged)
    Q_PROPERTY(QString action READ action NOTIFY stateChanged)
    Q_PROPERTY(bool hasBackButton READ hasBackButton NOTIFY stateChanged)
    Q_PROPERTY(bool showsKeyCaps READ showsKeyCaps NOTIFY stateChanged)
    Q_PROPERTY(bool showsPermissionRows READ showsPermissionRows NOTIFY stateChanged)
    Q_PROPERTY(bool showHotkeyPulse READ showHotkeyPulse NOTIFY stateChanged)
    Q_PROPERTY(QVariantList permissionRows READ permissionRows NOTIFY stateChanged)
    Q_PROPERTY(QStringList keyCaps READ keyCaps NOTIFY stateChanged)

public:
    // `model` is made with a dismiss action that calls `requestDismiss` of this binding.
    explicit OnboardingBinding(QObject* parent = nullptr);
    ~OnboardingBinding() override;
    void setModel(std::unique_ptr<OnboardingViewModel> model);

    int currentStep() const { return currentStep_; }
    int stepCount() const;
    QString title() const { return title_; }
    QString description() const { return description_; }
    QString icon() const { return icon_; }
    QString action() const { return action_; }
    QStringList keyCaps() const { return keyCaps_; }
    bool hasBackButton() const { return hasBackButton_; }
    bool showsKeyCaps() const { return showsKeyCaps_; }
    bool showsPermissionRows() const { return showsPermissionRows_; }
    bool showHotkeyPulse() const { return showHotkeyPulse_; }
    QVariantList permissionRows() const { return permissionRows_; }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void back();
    Q_INVOKABLE void primaryAction();

    void requestDismiss() { Q_EMIT dismissRequested(); }

Q_SIGNALS:
    void stateChanged();
    void dismissRequested();

private:
    void refresh();

    std::unique_ptr<OnboardingViewModel> model_;
    int currentStep_ = 0;
    bool hasBackButton_ = false;
    bool showsKeyCaps_ = false;
    bool showsPermissionRows_ = false;
    bool showHotkeyPulse_ = false;
    QVariantList permissionRows_;
    QString title_;
    QString description_;
    QString icon_;
    QString action_;
    QStringList keyCaps_;
    DeferredRefresh refresh_;
    std::vector<Subscription> subscriptions_;
};

} // namespace jotwing::ui
