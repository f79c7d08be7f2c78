#pragma once

#include "base/log.h"
#include "platform/key_event_monitors.h"
#include "platform/keyboard_events.h"
#include "platform/main_queue.h"
#include "platform/session_hotkeys.h"
#include "platform/window_origins.h"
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

// How Flow Mode types in a Wayland session, by what the compositor offers, best first.
struct WaylandTypingFacts {
    bool virtualKeyboard = false; // zwp_virtual_keyboard_manager_v1 (wlroots: sway, labwc, river)
};
enum class WaylandTyping { virtualKeyboard, none };
WaylandTyping chooseWaylandTyping(const WaylandTypingFacts& facts);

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
    // Where the accessibility interface's positions are relative to their window, the windows'
    // origins; none where they are screen positions.
    WindowOrigins* windowOrigins() { return windowOrigins_.get(); }
    // Whether a floating indicator can be shown without taking the keyboard focus from the
    // window Flow Mode types into.
    bool showsFloatingIndicator() const { return kind_ != SessionKind::wayland; }
    // The global hotkeys and the key monitors that go with them; none where the session offers
    // none that Jotwing can use. The caller keeps them alive while they are in use.
    std::unique_ptr<SessionHotkeys> makeHotkeys(MainQueue& mainQueue, Log& log) const;
    // Key monitors that refuse every monitor, for where `makeHotkeys` gives none.
    KeyEventMonitors& unavailableKeyEventMonitors() { return *noKeyEventMonitors_; }

private:
    SessionKind kind_;
    std::unique_ptr<WindowSystem> windowSystem_;
    std::unique_ptr<KeyboardEvents> keyboardEvents_;
    std::unique_ptr<WindowOrigins> windowOrigins_;
    std::unique_ptr<KeyEventMonitors> noKeyEventMonitors_;
};

} // namespace jotwing
