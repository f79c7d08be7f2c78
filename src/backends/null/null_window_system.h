#pragma once

#include "platform/window_system.h"

namespace jotwing {

// For a session whose window system Jotwing cannot talk to beyond Qt: windows are ordinary
// windows that the compositor places and focuses; nothing is known of other windows' focus.
class NullWindowSystem final : public WindowSystem {
public:
    bool compositing() const override { return true; }
    bool windowManagerRunning() const override { return true; }
    void setFloatingHints(WindowId, bool) override {}
    void setNonActivatingHints(WindowId) override {}
    std::optional<WindowId> focusedWindow() const override { return std::nullopt; }
    bool activate(WindowId) override { return false; }
    void setInputShape(WindowId, const std::vector<ShapeRect>&) override {}
    void flush() override {}
};

} // namespace jotwing
