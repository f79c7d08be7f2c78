#pragma once

#include "platform/accessibility_api.h"

#include <optional>

namespace jotwing {

// Where the positions of the accessibility interface are measured from, for the window that has
// the keyboard focus. AT-SPI gives screen positions on X11, but positions relative to their window
// on Wayland (GTK and Qt there cannot know where the compositor put them), so a caret box becomes
// a screen point only with the window's origin, which only the compositor knows. Main thread.
class WindowOrigins {
public:
    virtual ~WindowOrigins() = default;
    // The point, in the interface's screen space, that the focused window's positions are
    // relative to: (0, 0) where they are screen positions already; none where nobody tells.
    virtual std::optional<AXPoint> focusedWindowOrigin() = 0;
};

} // namespace jotwing
