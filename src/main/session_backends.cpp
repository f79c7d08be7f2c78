#include "main/session_backends.h"

#include "backends/null/null_key_event_monitors.h"
#include "backends/null/null_keyboard_events.h"
#include "backends/null/null_window_system.h"
#include "backends/null/unknown_window_origins.h"
#include "backends/wayland/sway_window_origins.h"
#include "backends/wayland/virtual_keyboard_events.h"
#include "backends/x11/x11_hotkeys.h"
#include "backends/x11/x11_window_system.h"
#include "backends/x11/xtest_keyboard_events.h"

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

WaylandTyping chooseWaylandTyping(const WaylandTypingFacts& facts) {
    if (facts.virtualKeyboard) return WaylandTyping::virtualKeyboard;
    return WaylandTyping::none;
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
std::unique_ptr<KeyboardEvents> makeWaylandTyping(Log& log) {
    WaylandTypingFacts facts;
    facts.virtualKeyboard = VirtualKeyboardEvents::offered();
    switch (chooseWaylandTyping(facts)) {
    case WaylandTyping::virtualKeyboard: return std::make_unique<VirtualKeyboardEvents>(log);
    case WaylandTyping::none: break;
    }
    log.warning("❌ Flow Mode typing unavailable: the compositor offers no way to type into other applications");
    return std::make_unique<NullKeyboardEvents>("it needs a compositor that lets applications type, such as sway");
}

// AT-SPI's positions are relative to their window on Wayland; sway tells where the window is.
std::unique_ptr<WindowOrigins> makeWaylandWindowOrigins(Log& log) {
    if (auto focus = SwayFocus::connect()) return std::make_unique<SwayWindowOrigins>(std::move(focus), log);
    log.info("🌊 The compositor does not say where windows are: the Flow Mode indicator has no caret position");
    return std::make_unique<UnknownWindowOrigins>();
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
    case SessionKind::wayland: // TODO(wayland): the Wayland window system
        windowSystem_ = std::make_unique<NullWindowSystem>();
        keyboardEvents_ = makeWaylandTyping(log);
        windowOrigins_ = makeWaylandWindowOrigins(log);
        break;
    case SessionKind::none:
        windowSystem_ = std::make_unique<NullWindowSystem>();
        keyboardEvents_ = std::make_unique<NullKeyboardEvents>();
        break;
    }
    log.info("🖥️ Session: " + std::string(sessionName(kind)) + " (Qt platform \"" +
             QGuiApplication::platformName().toStdString() + "\")");
}

SessionBackends::~SessionBackends() = default;

std::unique_ptr<SessionHotkeys> SessionBackends::makeHotkeys(MainQueue& mainQueue, Log& log) const {
    if (kind_ != SessionKind::x11) return nullptr;
    return X11Hotkeys::create(mainQueue, log);
}

} // namespace jotwing
