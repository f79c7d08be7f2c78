/*
 * Scans the colon-separated entries from left to right, so the first known desktop wins.
 */
#include "base/desktop_kind.h"

#include <cstdlib>

namespace jotwing {

DesktopKind desktopKindFrom(std::string_view xdgCurrentDesktop) {
    while (!xdgCurrentDesktop.empty()) {
        const auto end = xdgCurrentDesktop.find(':');
        const std::string_view name = xdgCurrentDesktop.substr(0, end);
        if (name == "KDE") return DesktopKind::kde;
        if (name == "GNOME") return DesktopKind::gnome;
        if (end == std::string_view::npos) break;
        // Drops the entry and its colon: with "ubuntu:GNOME", end is 6, so "GNOME" is left.
        xdgCurrentDesktop.remove_prefix(end + 1);
    }
    return DesktopKind::other;
}

DesktopKind currentDesktopKind() {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    // An unset variable counts as an empty list and gives other.
    return desktopKindFrom(current ? current : "");
}

} // namespace jotwing
