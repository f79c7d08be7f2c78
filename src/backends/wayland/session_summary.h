#pragma once

#include "backends/wayland/portal_versions.h"
#include "backends/wayland/wayland_globals.h"

#include <optional>
#include <string>
#include <vector>

namespace jotwing {

// What the log says about the session at start: which session and Qt platform, the desktop, and
// for a Wayland session the compositor's globals and the desktop portals Jotwing looks for.
struct SessionFacts {
    std::string session;        // "Wayland", "X11", "none"
    std::string qtPlatform;     // Qt's platform plugin
    std::string currentDesktop; // XDG_CURRENT_DESKTOP; empty when unset
    bool wayland = false;
    // The compositor's globals; none when no compositor answered.
    std::optional<WaylandGlobals> globals;
    std::vector<PortalVersion> portals;
};

// The Wayland globals and portal interfaces the summary reports, in its order.
const std::vector<std::string>& summarizedWaylandGlobals();
const std::vector<std::string>& summarizedPortals();

// One log line, for example
// `🖥️ Session: Wayland (Qt platform "wayland"), desktop "sway"; Wayland: zwlr_layer_shell_v1 v4,
// xdg_activation_v1 v1, zwlr_screencopy_manager_v1 none, …; portals: GlobalShortcuts none, …`.
std::string sessionSummaryLine(const SessionFacts& facts);

} // namespace jotwing
