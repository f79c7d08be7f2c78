/*
 * Asks for the focused node at each call. Only the first failure in a row is logged; a success
 * arms the warning again.
 */
#include "backends/wayland/sway_window_origins.h"

namespace jotwing {

std::optional<AXPoint> SwayWindowOrigins::focusedWindowOrigin() {
    const auto node = focus_ ? focus_->focused() : std::nullopt;
    if (!node || !node->isWindow()) {
        if (!warned_) log_.warning("⚠️ sway does not tell which window has the focus: the caret position is unknown");
        warned_ = true;
        return std::nullopt;
    }
    warned_ = false;
    return AXPoint{node->surfaceX(), node->surfaceY()};
}

} // namespace jotwing
