/*
 * Settles which graphical session the process runs in and builds the backends for windows, key
 * strokes, window origins and hotkeys to match. The kind is chosen once, from Qt's platform name
 * and JOTWING_SESSION, and kept in kind_ for makeHotkeys later. The choose functions work on their
 * arguments alone, while detect, sessionFacts and makeWaylandTyping gather the facts from the
 * environment, the compositor and the desktop's services. As Qt's platform name is read, a
 * SessionBackends that detects its own session is made after the QGuiApplication; qtPlatformToAsk
 * belongs before it, since Qt picks its platform there.
 */
#include "main/session_backends.h"

#include "backends/null/null_key_event_monitors.h"
#include "backends/null/null_keyboard_events.h"
#include "backends/null/null_window_system.h"
#include "backends/wayland/mutter_remote_desktop.h"
#include "backends/wayland/portal_remote_desktop.h"
#include "backends/wayland/remote_desktop_keyboard.h"
#include "backends/wayland/restore_token_file.h"
#include "backends/wayland/wayland_keyboard_layout.h"
#include "backends/null/unknown_window_origins.h"
#include "backends/wayland/sway_window_origins.h"
#include "backends/wayland/virtual_keyboard_events.h"
#include "backends/wayland/wayland_hotkeys.h"
#include "backends/x11/x11_hotkeys.h"
#include "base/desktop_kind.h"
#include "backends/x11/x11_window_system.h"
#include "backends/x11/xtest_keyboard_events.h"
#include "backends/wayland/portal_versions.h"
#include "backends/wayland/session_summary.h"
#include "backends/wayland/wayland_globals.h"
#include "backends/wayland/wayland_window_system.h"

#include "main/program_locations.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <string>

namespace jotwing {

// A known override wins over Qt. An empty one counts as unset, and an unknown one, which includes
// "X11" as case matters, sets the flag and falls through to Qt's name. The prefix test takes
// variants too: "wayland-egl" gives wayland, while "offscreen" gives none. `unknown` may be null.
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

// Nullopt leaves the choice to Qt, and an explicit QT_QPA_PLATFORM is never overruled. Empty
// variables count as unset. With WAYLAND_DISPLAY=wayland-0 the answer is "wayland;xcb", which
// makes Qt try Wayland first and fall back to X11; adding JOTWING_SESSION=x11 turns it into "xcb".
std::optional<std::string> qtPlatformToAsk(const char* qtQpaPlatform, const char* jotwingSession,
                                           const char* waylandDisplay, const char* waylandSocket) {
    const auto set = [](const char* value) { return value && *value; };
    if (set(qtQpaPlatform)) return std::nullopt;
    if (set(jotwingSession) && std::string_view(jotwingSession) == "x11") return "xcb";
    if (set(waylandDisplay) || set(waylandSocket)) return "wayland;xcb";
    return std::nullopt;
}

namespace {

// Long enough for a portal service that runs already, short enough not to hold up the start
// when it hangs or has to be started first.
constexpr std::chrono::milliseconds kPortalBound{1000};

// Gathers what the summary line in the log reports. The portals are asked only on Wayland, so
// other sessions do not wait for the bus.
SessionFacts sessionFacts(SessionKind kind, const std::optional<WaylandGlobals>& globals) {
    SessionFacts facts;
    facts.session = std::string(sessionName(kind));
    facts.qtPlatform = QGuiApplication::platformName().toStdString();
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    facts.currentDesktop = desktop ? desktop : "";
    facts.wayland = kind == SessionKind::wayland;
    if (facts.wayland) {
        facts.globals = globals;
        facts.portals = readPortalVersions(summarizedPortals(), kPortalBound);
    }
    return facts;
}

} // namespace

// The virtual keyboard wins on any desktop. The portal counts only on GNOME and KDE, and Mutter's
// interface only on GNOME after the portal: KDE with only mutterOffersKeyboard true gives none,
// and so does sway with only the portal.
WaylandTyping chooseWaylandTyping(const WaylandTypingFacts& facts) {
    if (facts.virtualKeyboard) return WaylandTyping::virtualKeyboard;
    const DesktopKind desktop = desktopKindFrom(facts.currentDesktop);
    const bool gnome = desktop == DesktopKind::gnome, kde = desktop == DesktopKind::kde;
    if ((gnome || kde) && facts.portalOffersKeyboard) return WaylandTyping::remoteDesktopPortal;
    if (gnome && facts.mutterOffersKeyboard) return WaylandTyping::mutterRemoteDesktop;
    return WaylandTyping::none;
}

namespace {
SessionKind detect(Log& log) {
    const char* override = std::getenv("JOTWING_SESSION");
    bool unknown = false;
    const auto kind = chooseSessionKind(QGuiApplication::platformName().toStdString(), override, &unknown);
    // The flag is set only after the override was found non-null and not empty, so the string can
    // be built from it here.
    if (unknown)
        log.warning("⚠️ JOTWING_SESSION=" + std::string(override) + " names no session Jotwing knows (x11, wayland, none); ignored");
    return kind;
}

// The desktop's remote-desktop interfaces are asked only where they can be chosen (GNOME, KDE),
// as the portal's answer may take a while at launch.
std::unique_ptr<KeyboardEvents> makeWaylandTyping(const std::optional<WaylandGlobals>& globals, FileSystem& files,
                                                  Log& log) {
    // getenv gives null for an unset variable, from which a std::string must not be built.
    const char* env = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string desktop = env ? env : "";
    WaylandTypingFacts facts{desktop};
    // Globals that could not be read count as no virtual keyboard; the test before && keeps the
    // empty optional from being dereferenced.
    facts.virtualKeyboard = globals && VirtualKeyboardEvents::offeredBy(*globals);
    std::unique_ptr<PortalRemoteDesktop> portal;
    std::unique_ptr<MutterRemoteDesktop> mutter;
    // Asks the chooser with both remote-desktop offers assumed true. If even that gives none, no
    // answer could change the outcome, and the calls are skipped.
    if (!facts.virtualKeyboard && chooseWaylandTyping({desktop, false, true, true}) != WaylandTyping::none) {
        PortalRemoteDesktop::Options probe;
        probe.callTimeout = std::chrono::milliseconds(3000); // at launch, on the main thread
        portal = std::make_unique<PortalRemoteDesktop>(log, probe);
        facts.portalOffersKeyboard = portal->offered();
        // Mutter is asked only when the portal has no keyboard, as the chooser prefers the portal
        // anyway.
        if (!facts.portalOffersKeyboard) {
            mutter = std::make_unique<MutterRemoteDesktop>(log);
            facts.mutterOffersKeyboard = mutter->offered();
        }
    }
    // Filled by the two remote-desktop cases; the other two return before it is used.
    std::unique_ptr<RemoteDesktopSession> session;
    switch (chooseWaylandTyping(facts)) {
    case WaylandTyping::virtualKeyboard: {
        VirtualKeyboardEvents::Options options;
        options.offered = true; // known from the globals just read
        return std::make_unique<VirtualKeyboardEvents>(log, options);
    }
    // portal is not null here: its flag can be true only after the probe object was made. That
    // object keeps its 3000 ms call limit, so it serves for the version and a new one with default
    // options does the typing.
    case WaylandTyping::remoteDesktopPortal:
        log.info("⌨️ Flow Mode types through the RemoteDesktop portal (version " + std::to_string(portal->version()) + ")");
        session = std::make_unique<PortalRemoteDesktop>(log); // the usual bounds from now on
        break;
    // Reached only if the Mutter object was made and offered a keyboard, so the same object is
    // moved on as the session.
    case WaylandTyping::mutterRemoteDesktop:
        log.info("⌨️ Flow Mode types through GNOME's remote-desktop interface (the portal offers no keyboard)");
        session = std::move(mutter);
        break;
    case WaylandTyping::none:
        log.warning("❌ Flow Mode typing unavailable: the compositor offers no way to type into other applications");
        return std::make_unique<NullKeyboardEvents>(
            "it needs a compositor that lets applications type, such as sway, or the desktop's remote-desktop portal");
    }
    // The keyboard takes ownership of the session, the layout reader and the token file.
    return std::make_unique<RemoteDesktopKeyboard>(
        std::move(session), std::make_unique<WaylandKeyboardLayout>(log),
        std::make_unique<RestoreTokenFile>(files, RestoreTokenFile::defaultPath(files), log), log);
}

// AT-SPI's positions are relative to their window on Wayland; sway tells where the window is.
std::unique_ptr<WindowOrigins> makeWaylandWindowOrigins(Log& log) {
    if (auto focus = SwayFocus::connect()) return std::make_unique<SwayWindowOrigins>(std::move(focus), log);
    log.info("🌊 The compositor does not say where windows are: the Flow Mode indicator has no caret position");
    return std::make_unique<UnknownWindowOrigins>();
}
} // namespace

// Detection runs first and the other constructor does the building, so a caller that already knows
// the kind can pass it and skip the environment.
SessionBackends::SessionBackends(FileSystem& files, Log& log) : SessionBackends(detect(log), files, log) {}

// The globals are read before the switch because the typing choice and the summary line both need
// them; outside Wayland they are not read. The null key event monitors are made for every kind.
SessionBackends::SessionBackends(SessionKind kind, FileSystem& files, Log& log) : kind_(kind) {
    if (kind == SessionKind::wayland) waylandGlobals_ = WaylandGlobals::read();
    noKeyEventMonitors_ = std::make_unique<NullKeyEventMonitors>(log);
    switch (kind) {
    case SessionKind::x11:
        windowSystem_ = std::make_unique<X11WindowSystem>();
        keyboardEvents_ = std::make_unique<XTestKeyboardEvents>(log);
        break;
    case SessionKind::wayland: {
        auto windows = std::make_unique<WaylandWindowSystem>(log);
        // The plain pointer is taken before ownership moves to windowSystem_. It gives the token
        // methods the Wayland type and stays valid only while windowSystem_ holds that object.
        waylandWindows_ = windows.get();
        windowSystem_ = std::move(windows);
        keyboardEvents_ = makeWaylandTyping(waylandGlobals_, files, log);
        windowOrigins_ = makeWaylandWindowOrigins(log);
        break;
    }
    case SessionKind::none:
        windowSystem_ = std::make_unique<NullWindowSystem>();
        keyboardEvents_ = std::make_unique<NullKeyboardEvents>();
        break;
    }
    log.info(sessionSummaryLine(sessionFacts(kind, waylandGlobals_)));
}

// Outside Wayland the token is dropped without a message.
void SessionBackends::useActivationToken(const std::string& token) {
    if (waylandWindows_) waylandWindows_->useActivationToken(token);
}

// The window system then fetches a token from the hotkeys whenever it calls the source. The
// callback holds a plain pointer, so this must be called with null before the hotkeys are
// destroyed; null removes the source.
void SessionBackends::takeActivationTokensFrom(SessionHotkeys* hotkeys) {
    if (!waylandWindows_) return;
    if (!hotkeys) {
        waylandWindows_->setTokenSource(nullptr);
        return;
    }
    waylandWindows_->setTokenSource([hotkeys] { return hotkeys->takeActivationToken(); });
}

SessionBackends::~SessionBackends() = default;

// The caller owns the result and must expect null when there is no session. Nothing is kept here,
// so connecting the activation tokens takes a separate call to takeActivationTokensFrom. On
// Wayland the path passed on is that of the command, if it can be found, even though the tray
// application is running.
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
