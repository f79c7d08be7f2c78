#pragma once

#include "platform/window_system.h"

namespace jotwing {

// The window system seam on the application's own X connection (Qt's): EWMH hints, the
// compositing manager's selection, XShape input regions, _NET_ACTIVE_WINDOW.
class X11WindowSystem final : public WindowSystem {
public:
    bool compositing() const override;
    bool windowManagerRunning() const override;
    void setFloatingHints(WindowId window, bool allWorkspaces) override;
    void setNonActivatingHints(WindowId window) override;
    std::optional<WindowId> focusedWindow() const override;
    bool activate(WindowId window) override;
    void setInputShape(WindowId window, const std::vector<ShapeRect>& rects) override;
    void flush() override;
};

} // namespace jotwing
