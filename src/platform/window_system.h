#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace jotwing {

// What floating windows need from the window system beyond what Qt offers: workspace and taskbar
// hints, the compositing manager's presence, input shapes, and moving the keyboard focus to a
// window and back. Windows are named by their native identifier (QWindow::winId). Main thread.
class WindowSystem {
public:
    using WindowId = std::uint32_t;

    struct ShapeRect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    virtual ~WindowSystem() = default;

    // Translucent windows blend with what lies below.
    virtual bool compositing() const = 0;
    // A window manager places, focuses and stacks windows (else the window does it itself).
    virtual bool windowManagerRunning() const = 0;
    // Before the first map: on every desktop, not in taskbars or pagers, above other windows.
    virtual void setFloatingHints(WindowId window, bool allWorkspaces) = 0;
    // Before the first map, for a window that must never take the keyboard focus (an indicator).
    virtual void setNonActivatingHints(WindowId window) = 0;
    // The top-level window that holds the keyboard focus now; none when nothing does, or when the
    // window system does not tell.
    virtual std::optional<WindowId> focusedWindow() const = 0;
    // Gives `window` the keyboard focus. False when the window no longer exists, is not viewable,
    // or the window system does not allow it.
    virtual bool activate(WindowId window) = 0;
    // Where mouse input reaches the window (empty: nowhere); the rest passes to what lies below.
    virtual void setInputShape(WindowId window, const std::vector<ShapeRect>& rects) = 0;
    // Sends out the requests queued for the window system.
    virtual void flush() = 0;
};

} // namespace jotwing
