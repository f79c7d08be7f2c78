#pragma once

#include "flow/flow_mode_indicator_view.h"
#include "platform/panel.h"

#include <memory>
#include <optional>

namespace jotwing {
class DesktopAppearance;
class WindowSystem;
}

namespace jotwing::ui {

// Makes the Flow Mode indicator: a QuickPanel showing FlowModeIndicatorView.qml bound to the view.
class FlowIndicatorPanelFactory final : public PanelFactory<FlowModeIndicatorView> {
public:
    // `composited`: none to ask the X server (see QuickPanel).
    explicit FlowIndicatorPanelFactory(DesktopAppearance& colorScheme, WindowSystem& windows,
                                 std::optional<bool> composited = std::nullopt)
        : colorScheme_(colorScheme), windows_(windows), composited_(composited) {}
    std::unique_ptr<Panel> makePanel(const Rect& frame, const PanelOptions& options,
                                     FlowModeIndicatorView& content) override;

private:
    DesktopAppearance& colorScheme_;
    WindowSystem& windows_;
    std::optional<bool> composited_;
};

} // namespace jotwing::ui
