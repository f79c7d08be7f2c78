#pragma once

#include "base/log.h"
#include "platform/window_system.h"

#include <functional>
#include <optional>
#include <string>

class QWindow;

namespace jotwing {

// The window system seam for a native Wayland client, as far as Wayland lets a client go: the
// compositor always composites, places and stacks windows itself and tells no client which
// window has the keyboard focus. Activation goes through xdg-activation (Qt's xdg-shell plugin
// sends it), with the token the program that asked for the window passed on (see
// `useActivationToken`); input shapes become the surface's input region. Main thread.
class WaylandWindowSystem final : public WindowSystem {
public:
    explicit WaylandWindowSystem(Log& log) : log_(log) {}

    bool compositing() const override { return true; }
    bool windowManagerRunning() const override { return true; }
    // Workspaces, task lists and stacking are the compositor's to decide.
    void setFloatingHints(WindowId, bool) override {}
    void setNonActivatingHints(WindowId) override {}
    std::optional<WindowId> focusedWindow() const override { return std::nullopt; }
    bool activate(WindowId window) override;
    void setInputShape(WindowId window, const std::vector<ShapeRect>& rects) override;
    void flush() override;

    // An xdg-activation token from the program that asked for a window (`jotwing --toggle` run
    // by a desktop shortcut), used by the next activation; a compositor that prevents focus
    // stealing lets a window take the focus only with one.
    void useActivationToken(const std::string& token);

    // Where the token of a press of a desktop-owned shortcut comes from (the portal hands one
    // with its press), asked at each activation that has none of its own.
    void setTokenSource(std::function<std::optional<std::string>()> source) { tokenSource_ = std::move(source); }

    // Whether `token` may go to the compositor: short, printable, no spaces.
    static bool plausibleToken(const std::string& token);

private:
    static QWindow* find(WindowId window);

    Log& log_;
    std::string token_;
    std::function<std::optional<std::string>()> tokenSource_;
};

} // namespace jotwing
