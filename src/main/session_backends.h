#pragma once

#include "backends/wayland/wayland_globals.h"
#include "base/log.h"
#include "platform/file_system.h"
#include "platform/alerts.h"
#include "platform/key_event_monitors.h"
#include "platform/preferences.h"
#include "platform/keyboard_events.h"
#include "platform/main_queue.h"
#include "platform/session_hotkeys.h"
#include "platform/window_origins.h"
#include "platform/window_system.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

class WaylandWindowSystem;

// The kinds of graphical session Jotwing has backends for.
enum class SessionKind { x11, wayland, none };

// Which session this process runs in: `override` (the JOTWING_SESSION environment variable:
// "x11", "wayland" or "none") when it names one, else X11 when Qt talks to an X server
// (`qtPlatform` "xcb"), Wayland when it is a Wayland client ("wayland", "wayland-egl"), else none. Unknown override values are ignored and reported through `unknown`.
SessionKind chooseSessionKind(std::string_view qtPlatform, const char* override, bool* unknown = nullptr);
std::string_view sessionName(SessionKind kind);

// The Qt platform to ask for before the QGuiApplication is made, from the environment: none when
// the user named one (`qtQpaPlatform`, QT_QPA_PLATFORM); "xcb" (XWayland in a Wayland session)
// when JOTWING_SESSION asks for X11; a native Wayland client, with X11 to fall back on, when a
// Wayland display is named (WAYLAND_DISPLAY or WAYLAND_SOCKET); else none (Qt's default).
std::optional<std::string> qtPlatformToAsk(const char* qtQpaPlatform, const char* jotwingSession,
                                           const char* waylandDisplay, const char* waylandSocket);

// How Flow Mode types in a Wayland session, by what the session offers, best first: the
// compositor's virtual keyboard (wlroots: sway, labwc, river); on GNOME and KDE the RemoteDesktop
// portal when it offers a keyboard; on GNOME without it the compositor's own remote-desktop
// interface.
struct WaylandTypingFacts {
    std::string_view currentDesktop; // XDG_CURRENT_DESKTOP, such as "GNOME", "ubuntu:GNOME", "KDE"
    bool virtualKeyboard = false;    // zwp_virtual_keyboard_manager_v1
    bool portalOffersKeyboard = false;
    bool mutterOffersKeyboard = false;
};
enum class WaylandTyping { virtualKeyboard, remoteDesktopPortal, mutterRemoteDesktop, none };
WaylandTyping chooseWaylandTyping(const WaylandTypingFacts& facts);

// The backends chosen for the session, once, at start: window hints and focus, synthetic key
// strokes, and global hotkeys with key monitors. Made on the main thread after the
// QGuiApplication.
class SessionBackends {
public:
    // `files` (where the typing permission is kept) outlives it.
    SessionBackends(FileSystem& files, Log& log);
    SessionBackends(SessionKind kind, FileSystem& files, Log& log);
    ~SessionBackends();
    SessionBackends(const SessionBackends&) = delete;
    SessionBackends& operator=(const SessionBackends&) = delete;

    SessionKind kind() const { return kind_; }
    // The compositor's globals, read once at start; none outside a Wayland session or when the
    // compositor did not answer.
    const std::optional<WaylandGlobals>& waylandGlobals() const { return waylandGlobals_; }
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
    // `alerts` and `preferences` serve a desktop that asks the user before it takes shortcuts.
    std::unique_ptr<SessionHotkeys> makeHotkeys(MainQueue& mainQueue, Log& log, Alerts& alerts, Preferences& preferences) const;
    // The token the program that asked for a window gave (xdg-activation), for the next
    // activation; ignored where the session activates windows without one.
    void useActivationToken(const std::string& token);
    // The tokens that come with presses of `hotkeys` (a portal's), for the windows they open;
    // null: none any more.
    void takeActivationTokensFrom(SessionHotkeys* hotkeys);
    // Key monitors that refuse every monitor, for where `makeHotkeys` gives none.
    KeyEventMonitors& unavailableKeyEventMonitors() { return *noKeyEventMonitors_; }

private:
    SessionKind kind_;
    std::optional<WaylandGlobals> waylandGlobals_;
    std::unique_ptr<WindowSystem> windowSystem_;
    std::unique_ptr<KeyboardEvents> keyboardEvents_;
    std::unique_ptr<WindowOrigins> windowOrigins_;
    std::unique_ptr<KeyEventMonitors> noKeyEventMonitors_;
    WaylandWindowSystem* waylandWindows_ = nullptr; // the window system, in a Wayland session
};

} // namespace jotwing
