#include "backends/x11/x11_window_system.h"

#include "backends/x11/x11_panel_support.h"

namespace jotwing {

bool X11WindowSystem::compositing() const { return x11panel::compositing(); }
bool X11WindowSystem::windowManagerRunning() const { return x11panel::windowManagerRunning(); }
void X11WindowSystem::setFloatingHints(WindowId window, bool allWorkspaces) { x11panel::setPanelHints(window, allWorkspaces); }
void X11WindowSystem::setNonActivatingHints(WindowId window) { x11panel::setNonActivatingHints(window); }
std::optional<WindowSystem::WindowId> X11WindowSystem::focusedWindow() const { return x11panel::focusedClient(); }
bool X11WindowSystem::activate(WindowId window) { return x11panel::activate(window); }

void X11WindowSystem::setInputShape(WindowId window, const std::vector<ShapeRect>& rects) {
    std::vector<x11panel::ShapeRect> shapes;
    shapes.reserve(rects.size());
    for (const auto& r : rects) shapes.push_back({r.x, r.y, r.width, r.height});
    x11panel::setInputShape(window, shapes);
}

void X11WindowSystem::flush() { x11panel::flush(); }

} // namespace jotwing
