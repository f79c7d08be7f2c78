#pragma once

#include "backends/wayland/sway_focus.h"
#include "base/log.h"
#include "platform/window_origins.h"

#include <memory>

namespace jotwing {

// The origin of the focused window's positions from sway: the screen position of the window's
// surface (its container, plus the borders, less the client's shadow margin). None while sway
// does not answer or no window has the focus. Main thread.
class SwayWindowOrigins final : public WindowOrigins {
public:
    SwayWindowOrigins(std::unique_ptr<SwayFocus> focus, Log& log) : focus_(std::move(focus)), log_(log) {}
    std::optional<AXPoint> focusedWindowOrigin() override;

private:
    std::unique_ptr<SwayFocus> focus_;
    Log& log_;
    bool warned_ = false;
};

} // namespace jotwing
