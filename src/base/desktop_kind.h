#pragma once

#include <string_view>

namespace jotwing {

// The desktops whose own services Jotwing uses where they offer them.
enum class DesktopKind { gnome, kde, other };

// The desktop named by an XDG_CURRENT_DESKTOP value, a colon-separated list ("ubuntu:GNOME"):
// its first entry that names one Jotwing knows, by the whole entry.
DesktopKind desktopKindFrom(std::string_view xdgCurrentDesktop);
// The same for this process's XDG_CURRENT_DESKTOP.
DesktopKind currentDesktopKind();

} // namespace jotwing
