#pragma once

#include "base/log.h"
#include "platform/alerts.h"
#include "platform/key_event_monitors.h"
#include "platform/preferences.h"
#include "platform/keyboard_events.h"
#include "platform/main_queue.h"
#include "platform/session_hotkeys.h"
#include "platform/window_system.h"

#include <memory>
#include <optional>
#include <string_view>

namespace jotwing {

// The kinds of graphical session Jotwing has backends for.
enum class SessionKind { x11, wayland, none };

// Which session this process runs in: `override` (the JOTWING_SESSION environment variable:
// "x11", "wayland" or "none") when it names one, else X11 when Qt talks to an X server
// (`qtPlatform` "xcb"), Wayland when it is a Wayland client ("wayland", "wayland-egl"), else none. Unknown override values are ignored and reported through `unknown`.
SessionKind chooseSessionKind(std::string_view qtPlatform, const char* override, bool* unknown = nullptr);
std::string_view sessionName(SessionKind kind);

// The backends chosen for the session, once, at start: window hints and focus, synthetic key
// strokes, and global hotkeys with key monitors. Made on the main thread after the
// QGuiApplication.
class SessionBackends {
public:
    explicit SessionBackends(Log& log);
    SessionBackends(SessionKind kind, Log& log);
    ~SessionBackends();
    SessionBackends(const SessionBackends&) = delete;
    SessionBackends& operator=(const SessionBackends&) = delete;

    SessionKind kind() const { return kind_; }
    WindowSystem& windowSystem() { return *windowSystem_; }
    KeyboardEvents& keyboardEvents() { return *keyboardEvents_; }
    // The global hotkeys and the key monitors that go with them; none where the session offers
    // none that Jotwing can use. The caller keeps them alive while they are in use.
    // `alerts` and `preferences` serve a desktop that asks the user before it takes shortcuts.
    std::unique_ptr<SessionHotkeys> makeHotkeys(MainQueue& mainQueue, Log& log, Alerts& alerts, Preferences& preferences) const;
    // Key monitors that refuse every monitor, for where `makeHotkeys` gives none.
    KeyEventMonitors& unavailableKeyEventMonitors() { return *noKeyEventMonitors_; }

private:
    SessionKind kind_;
    std::unique_ptr<WindowSystem> windowSystem_;
    std::unique_ptr<KeyboardEvents> keyboardEvents_;
    std::unique_ptr<KeyEventMonitors> noKeyEventMonitors_;
};

} // namespace jotwing
