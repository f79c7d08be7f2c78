#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace jotwing {

// What floating panels need from the X server beyond what Qt offers: workspace and taskbar hints,
// the compositing manager's presence, input shapes, and moving the keyboard focus to a panel and
// back. All calls go through the application's own X connection (Qt's), on the main thread, and
// do nothing when the application does not run on X11.
namespace x11panel {

using WindowId = std::uint32_t;

struct ShapeRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

bool available();
// A compositing manager owns the _NET_WM_CM_S<screen> selection: translucent windows blend.
bool compositing();
// A window manager announces itself through _NET_SUPPORTING_WM_CHECK.
bool windowManagerRunning();

// Before the first map: on every desktop, not in taskbars or pagers, above other windows.
void setPanelHints(WindowId window, bool allWorkspaces);

// Before the first map, for a panel that must never take the keyboard focus (an indicator): a
// notification window by its type, which window managers neither focus nor decorate, with the
// ICCCM input hint off and without the WM_TAKE_FOCUS protocol.
void setNonActivatingHints(WindowId window);

// The window that holds the keyboard focus now, as its top-level client window (the one a window
// manager activates); none when the focus is on nothing, the root or pointer root.
std::optional<WindowId> focusedClient();

// Gives `window` the keyboard focus: through the window manager's _NET_ACTIVE_WINDOW as a pager
// would ask (honoured by focus-stealing prevention), and directly with XSetInputFocus when no
// window manager runs. The window must be mapped (or have its map request sent before, on the
// same connection). Returns false when the window no longer exists or is not viewable.
bool activate(WindowId window);

// Where mouse input reaches the window (empty: nowhere); the rest passes to what lies below.
void setInputShape(WindowId window, const std::vector<ShapeRect>& rects);

// Sends out the requests queued on the connection.
void flush();

} // namespace x11panel
} // namespace jotwing
