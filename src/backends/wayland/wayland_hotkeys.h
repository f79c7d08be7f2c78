#pragma once

#include "backends/wayland/gio_custom_keybindings.h"
#include "backends/wayland/wayland_key_event_monitors.h"
#include "platform/alerts.h"
#include "platform/preferences.h"
#include "base/log.h"
#include "input/desktop_shortcut_service.h"
#include "platform/main_queue.h"
#include "platform/session_hotkeys.h"

#include <memory>
#include <string>

namespace jotwing {

// The global shortcuts of a Wayland session, which the desktop owns: asked of it through, in
// this order, the GlobalShortcuts portal, KDE's KGlobalAccel, GNOME's custom keybindings (with the
// user's consent), and else left to the compositor's
// own configuration (a line that runs `command --toggle`); the key monitors of a Wayland
// client. Make it on the main thread after the QGuiApplication.
class WaylandHotkeys final : public SessionHotkeys {
public:
    // `command`: the jotwing command a desktop's own binding runs.
    WaylandHotkeys(MainQueue& mainQueue, Log& log, Alerts& alerts, Preferences& preferences, std::string command);
    ~WaylandHotkeys() override;

    HotKeyService& hotKeys() override { return *service_; }
    KeyEventMonitors& keyEventMonitors() override { return monitors_; }
    // The compositor decides where the focus goes; the activation token carries the press.
    void setFocusTarget(FocusTarget) override {}
    std::optional<std::string> takeActivationToken() override { return service_->takeActivationToken(); }
    std::optional<std::string> assignedTrigger(HotKeyID id) const override { return service_->assignedTrigger(id); }
    bool canConfigureShortcuts() const override { return service_->canConfigure(); }
    void configureShortcuts() override { service_->configure(); }

    // The mechanisms in the order they are tried (for the log and the tests).
    std::vector<std::unique_ptr<DesktopShortcutMechanism>> mechanisms(Log& log, Alerts& alerts, Preferences& preferences,
                                                                      const std::string& command);

private:
    WaylandKeyEventMonitors monitors_;
    GioCustomKeybindings keybindings_;
    std::unique_ptr<DesktopShortcutService> service_;
};

} // namespace jotwing
