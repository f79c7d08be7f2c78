#pragma once

#include "base/log.h"
#include "platform/desktop_shortcut_mechanism.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <set>
#include <string>
#include <vector>

namespace jotwing {

// Global shortcuts through KDE's KGlobalAccel over D-Bus (org.kde.kglobalaccel, which KWin
// hosts): each shortcut an action of the component "jotwing", registered with doRegister and
// given its keys with setShortcut; what KDE answers is what it assigned (nothing: the keys are
// held by another action). Presses arrive as globalShortcutPressed on the component's object.
// Each call waits at most a short bound. Main thread only.
class KGlobalAccelShortcuts final : public QObject, public DesktopShortcutMechanism {
    Q_OBJECT
public:
    static constexpr char component[] = "jotwing";
    static constexpr char componentFriendlyName[] = "Jotwing";

    KGlobalAccelShortcuts(QDBusConnection bus, Log& log);
    ~KGlobalAccelShortcuts() override;

    std::string_view name() const override { return "KGlobalAccel"; }
    // KGlobalAccel runs, or this is a KDE session that starts it.
    bool applies() const override;
    void bind(std::vector<DesktopShortcut> shortcuts, BindDone done) override;
    void setActivationHandler(Activated handler) override { activated_ = std::move(handler); }
    // KDE's shortcut settings (systemsettings kcm_keys, or kcmshell5 where that is missing).
    bool canConfigure() const override;
    void configure() override;

private Q_SLOTS:
    void pressed(const QString& componentUnique, const QString& actionUnique, qlonglong timestamp);

private:
    QStringList actionId(const std::string& action, const std::string& friendlyName) const;
    void watchComponent();

    QDBusConnection bus_;
    Log& log_;
    QString componentPath_;
    std::set<std::string> bound_;
    Activated activated_;
};

} // namespace jotwing
