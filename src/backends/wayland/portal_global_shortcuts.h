#pragma once

#include "backends/wayland/portal_request_watch.h"
#include "base/lifetime.h"
#include "base/log.h"
#include "platform/desktop_shortcut_mechanism.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jotwing {

// Global shortcuts through the org.freedesktop.portal.GlobalShortcuts portal on the session
// bus: the application id registered first where the portal has an app-id registry, one
// session, ListShortcuts for what the desktop already knows, BindShortcuts with the preferred
// triggers; Activated presses. The portal's answer is the bind's; a refusal, an error or a
// cancelled request fails it. Main thread only.
class PortalGlobalShortcuts final : public QObject, public DesktopShortcutMechanism {
    Q_OBJECT
public:
    static constexpr char appId[] = "app.jotwing.Jotwing";

    PortalGlobalShortcuts(QDBusConnection bus, Log& log);
    ~PortalGlobalShortcuts() override;

    std::string_view name() const override { return "GlobalShortcuts portal"; }
    bool applies() const override; // a portal is on the bus, or can be started
    void bind(std::vector<DesktopShortcut> shortcuts, BindDone done) override;
    void setActivationHandler(Activated handler) override { activated_ = std::move(handler); }
    bool canConfigure() const override; // ConfigureShortcuts: version 2 of the interface
    void configure() override;

private Q_SLOTS:
    void onActivated(const QDBusMessage& message);

private:
    using Step = std::function<void(bool ok, const std::string& failure, const QVariantMap& results)>;
    // A portal method whose answer is a Request: `arguments` without the options, which get the
    // handle token; `step` gets the Response (or the error of the call).
    void request(const QString& method, QList<QVariant> arguments, QVariantMap options, Step step);
    void registerAppId(std::function<void()> then);
    void createSession(std::function<void(bool ok, const std::string& failure)> then);
    void list(std::function<void(QVariantMap triggers)> then);
    void bindOn(std::vector<DesktopShortcut> shortcuts, QVariantMap known, BindDone done);

    QDBusConnection bus_;
    Log& log_;
    std::optional<QString> session_;
    std::vector<std::unique_ptr<PortalRequestWatch>> requests_;
    Activated activated_;
    Lifetime lifetime_;
};

} // namespace jotwing
