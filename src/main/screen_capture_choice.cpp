/*
 * Decides how screenshots are taken and builds the backend for it. makeScreenCapture probes the
 * session, hands the findings to chooseScreenCapture, which looks at nothing but its arguments,
 * and constructs the matching class. The probe leaves out questions according to the chooser's
 * order of preference, so a change to one has to be checked against the other.
 */
#include "main/screen_capture_choice.h"

#include "backends/desktop/portal_screen_capture.h"
#include "backends/wayland/kwin_screen_capture.h"
#include "backends/wayland/wayland_globals.h"
#include "stores/tool_screen_capture.h"

#include <unistd.h>

namespace jotwing {

// grim needs both the protocol and the program: with wlrScreencopy true, grimInstalled false and
// kwinScreenShot2 false the result is the portal.
ScreenCaptureKind chooseScreenCapture(SessionKind session, const ScreenCaptureOffers& offers) {
    if (session != SessionKind::wayland) return ScreenCaptureKind::scrot;
    if (offers.wlrScreencopy && offers.grimInstalled) return ScreenCaptureKind::grim;
    if (offers.kwinScreenShot2) return ScreenCaptureKind::kwin;
    return ScreenCaptureKind::portal;
}

std::string_view screenCaptureName(ScreenCaptureKind kind) {
    switch (kind) {
    case ScreenCaptureKind::scrot: return "scrot";
    case ScreenCaptureKind::grim: return "grim (wlr-screencopy)";
    case ScreenCaptureKind::kwin: return "KWin ScreenShot2";
    case ScreenCaptureKind::portal: return "the screenshot portal";
    }
    // Reached only by a value outside the enumeration; with no default case above, compilers can
    // warn about a kind left out.
    return "scrot";
}

// Outside Wayland all offers stay false and nothing is asked. Missing globals count as no
// wlr-screencopy.
ScreenCaptureOffers probeScreenCaptureOffers(SessionKind session, const std::optional<WaylandGlobals>& globals) {
    ScreenCaptureOffers offers;
    if (session != SessionKind::wayland) return offers;
    if (globals)
        offers.wlrScreencopy = globals->version("zwlr_screencopy_manager_v1").has_value();
    offers.grimInstalled = ::access(ScreenCaptureTool::grim().program.c_str(), X_OK) == 0;
    // KWin is asked only where wlr-screencopy is absent. If that is offered but grim is not
    // installed, this flag stays false and the choice falls to the portal.
    if (!offers.wlrScreencopy) offers.kwinScreenShot2 = KWinScreenCapture::offered();
    return offers;
}

std::unique_ptr<ScreenCapture> makeScreenCapture(SessionKind session, const std::optional<WaylandGlobals>& globals,
                                                 ProcessRunner& runner, Log& log) {
    const ScreenCaptureKind kind = chooseScreenCapture(session, probeScreenCaptureOffers(session, globals));
    if (session == SessionKind::wayland) log.info("📸 Screenshots: " + std::string(screenCaptureName(kind)));
    // scrot leaves the switch for the last return, which therefore also covers a value outside the
    // enumeration.
    switch (kind) {
    case ScreenCaptureKind::scrot: break;
    case ScreenCaptureKind::grim: return std::make_unique<ToolScreenCapture>(runner, log, ScreenCaptureTool::grim());
    case ScreenCaptureKind::kwin: return std::make_unique<KWinScreenCapture>(log);
    case ScreenCaptureKind::portal: return std::make_unique<PortalScreenCapture>(log);
    }
    return std::make_unique<ToolScreenCapture>(runner, log, ScreenCaptureTool::scrot());
}

} // namespace jotwing
