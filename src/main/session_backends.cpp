#include "main/session_backends.h"

#include "backends/null/null_key_event_monitors.h"
#include "backends/null/null_keyboard_events.h"
#include "backends/null/null_window_system.h"
#include "backends/wayland/wayland_hotkeys.h"
#include "backends/x11/x11_hotkeys.h"
#include "backends/x11/x11_window_system.h"
#include "backends/x11/xtest_keyboard_events.h"

#include "main/program_locations.h"

#include <QGuiApplication>

#include <string>

namespace jotwing {

SessionKind chooseSessionKind(std::string_view qtPlatform, const char* override, bool* unknown) {
    if (unknown) *unknown = false;
    if (override && *override) {
        const std::string_view asked(override);
        if (asked == "x11") return SessionKind::x11;
        if (asked == "wayland") return SessionKind::wayland;
        if (asked == "none") return SessionKind::none;
        if (unknown) *unknown = true;
    }
    if (qtPlatform == "xcb") return SessionKind::x11;
    if (qtPlatform.starts_with("wayland")) return SessionKind::wayland;
    return SessionKind::none;
}

std::string_view sessionName(SessionKind kind) {
    switch (kind) {
    case SessionKind::x11: return "X11";
    case SessionKind::wayland: return "Wayland";
    case SessionKind::none: return "none";
    }
    return "none";
}

namespace {
SessionKind detect(Log& log) {
    const char* override = std::getenv("JOTWING_SESSION");
    bool unknown = false;
    const auto kind = chooseSessionKind(QGuiApplication::platformName().toStdString(), override, &unknown);
    if (unknown)
        log.warning("⚠️ JOTWING_SESSION=" + std::string(override) + " names no session Jotwing knows (x11, wayland, none); ignored");
    return kind;
}
} // namespace

SessionBackends::SessionBackends(Log& log) : SessionBackends(detect(log), log) {}

SessionBackends::SessionBackends(SessionKind kind, Log& log) : kind_(kind) {
    noKeyEventMonitors_ = std::make_unique<NullKeyEventMonitors>(log);
    switch (kind) {
    case SessionKind::x11:
        windowSystem_ = std::make_unique<X11WindowSystem>();
        keyboardEvents_ = std::make_unique<XTestKeyboardEvents>(log);
        break;
    case SessionKind::wayland: // TODO(wayland): the Wayland window system and typing
    case SessionKind::none:
        windowSystem_ = std::make_unique<NullWindowSystem>();
        keyboardEvents_ = std::make_unique<NullKeyboardEvents>();
        break;
    }
    log.info("🖥️ Session: " + std::string(sessionName(kind)) + " (Qt platform \"" +
             QGuiApplication::platformName().toStdString() + "\")");
}

SessionBackends::~SessionBackends() = default;

std::unique_ptr<SessionHotkeys> SessionBackends::makeHotkeys(MainQueue& mainQueue, Log& log, Alerts& alerts,
                                                             Preferences& preferences) const {
    switch (kind_) {
    case SessionKind::x11: return X11Hotkeys::create(mainQueue, log);
    case SessionKind::wayland: return std::make_unique<WaylandHotkeys>(mainQueue, log, alerts, preferences, commandProgram(thisProgram()).string());
    case SessionKind::none: break;
    }
    return nullptr;
}

} // namespace jotwing
