#pragma once

#include "base/log.h"
#include "main/session_backends.h"
#include "platform/process_runner.h"
#include "platform/screen_capture.h"

#include <memory>
#include <optional>
#include <string_view>

namespace jotwing {

// The ways Jotwing takes a screenshot with the pointer on Linux.
enum class ScreenCaptureKind {
    scrot,  // X11
    grim,   // Wayland compositors that offer wlr-screencopy (sway and other wlroots ones)
    kwin,   // KWin's ScreenShot2 D-Bus interface (KDE Plasma)
    portal, // the desktop portal's Screenshot (GNOME and the rest)
};

// What the session offers that a choice depends on.
struct ScreenCaptureOffers {
    bool wlrScreencopy = false;   // the compositor's global zwlr_screencopy_manager_v1
    bool grimInstalled = false;   // /usr/bin/grim can be run
    bool kwinScreenShot2 = false; // org.kde.KWin serves /org/kde/KWin/ScreenShot2
};

// X11 (and a session Jotwing does not know) keep scrot; on Wayland wlr-screencopy with grim comes
// first, then KWin, else the portal.
ScreenCaptureKind chooseScreenCapture(SessionKind session, const ScreenCaptureOffers& offers);
std::string_view screenCaptureName(ScreenCaptureKind kind);

// What this session offers: the compositor's globals and the session bus, asked only on Wayland.
ScreenCaptureOffers probeScreenCaptureOffers(SessionKind session, const std::optional<WaylandGlobals>& globals);

// The capture for this session, chosen as above; logs the choice. Made on the main thread after
// the QGuiApplication.
std::unique_ptr<ScreenCapture> makeScreenCapture(SessionKind session, const std::optional<WaylandGlobals>& globals,
                                                 ProcessRunner& runner, Log& log);

} // namespace jotwing
