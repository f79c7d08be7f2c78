/*
 * Turns the facts gathered at start into one log line, built from left to right. Globals are
 * looked up by a fixed list of names, so an absent one still shows as "none"; portals are printed
 * as the facts hold them, in that order. Nothing is asked of the compositor or the desktop here.
 */
#include "backends/wayland/session_summary.h"

namespace jotwing {

const std::vector<std::string>& summarizedWaylandGlobals() {
    static const std::vector<std::string> names{"zwlr_layer_shell_v1", "xdg_activation_v1", "zwlr_screencopy_manager_v1",
                                                "zwp_virtual_keyboard_manager_v1"};
    return names;
}

const std::vector<std::string>& summarizedPortals() {
    static const std::vector<std::string> names{"org.freedesktop.portal.GlobalShortcuts",
                                                "org.freedesktop.portal.RemoteDesktop",
                                                "org.freedesktop.portal.Screenshot"};
    return names;
}

namespace {

// Keeps what follows the last dot: "org.freedesktop.portal.Screenshot" gives "Screenshot". A name
// without a dot stays whole.
std::string shortPortalName(const std::string& interface) {
    const auto dot = interface.rfind('.');
    return dot == std::string::npos ? interface : interface.substr(dot + 1);
}

std::string portalState(const PortalVersion& portal) {
    switch (portal.state) {
    case PortalVersion::State::offered: return "v" + std::to_string(portal.version);
    case PortalVersion::State::absent: return "none";
    case PortalVersion::State::noAnswer: return "none (no answer)";
    }
    // Serves a state without a case above; with no default label, a compiler can warn when one is
    // added.
    return "none";
}

} // namespace

std::string sessionSummaryLine(const SessionFacts& facts) {
    std::string line = "🖥️ Session: " + facts.session + " (Qt platform \"" + facts.qtPlatform + "\"), desktop " +
                       (facts.currentDesktop.empty() ? std::string("unknown") : "\"" + facts.currentDesktop + "\"");
    // Globals and portals are reported for Wayland only; otherwise the line ends with the desktop.
    if (!facts.wayland) return line;
    line += "; Wayland:";
    if (!facts.globals) {
        line += " no compositor answered";
    } else {
        // The first entry follows a space and the later ones a comma, so no separator is left over
        // at the end.
        const char* separator = " ";
        for (const auto& name : summarizedWaylandGlobals()) {
            const auto version = facts.globals->version(name);
            line += separator + name + " " + (version ? "v" + std::to_string(*version) : std::string("none"));
            separator = ", ";
        }
    }
    line += "; portals:";
    if (facts.portals.empty()) line += " not asked";
    const char* separator = " ";
    for (const auto& portal : facts.portals) {
        line += separator + shortPortalName(portal.interface) + " " + portalState(portal);
        separator = ", ";
    }
    return line;
}

} // namespace jotwing
