#pragma once

#include "flow/flow_mode_indicator_view.h"
#include "platform/floating_window.h"

#include <memory>
#include <optional>

namespace jotwing {
class DesktopAppearance;
class WindowSystem;
}

namespace jotwing::ui {

// Makes the Flow Mode indicator: a QuickFloatingWindow showing FlowModeIndicatorView.qml bound to the view.
class FlowIndicatorWindowFactory final : public FloatingWindowFactory<FlowModeIndicatorView> {
public:
    // `composited`: none to ask the X server (see QuickFloatingWindow).
    explicit FlowIndicatorWindowFactory(DesktopAppearance& colorScheme, WindowSystem& windows,
                                 std::optional<bool> composited = std::nullopt)
        : colorScheme_(colorScheme), windows_(windows), composited_(composited) {}
    std::unique_ptr<FloatingWindow> makeWindow(const Rect& frame, const FloatingWindowOptions& options,
                                     FlowModeIndicatorView& content) override;

private:
    DesktopAppearance& colorScheme_;
    WindowSystem& windows_;
    std::optional<bool> composited_;
};

} // namespace jotwing::ui
