#pragma once

#include "flow/flow_mode_indicator_view.h"
#include "platform/panel.h"

#include <memory>
#include <optional>

namespace jotwing {
class DesktopAppearance;
}

namespace jotwing::ui {

// Makes the Flow Mode indicator: a QuickPanel showing FlowModeIndicatorView.qml bound to the view.
class FlowIndicatorPanelFactory final : public PanelFactory<FlowModeIndicatorView> {
public:
    // `composited`: none to ask the X server (see QuickPanel).
    explicit FlowIndicatorPanelFactory(DesktopAppearance& colorScheme, std::optional<bool> composited = std::nullopt)
        : colorScheme_(colorScheme), composited_(composited) {}
    std::unique_ptr<Panel> makePanel(const Rect& frame, const PanelOptions& options,
                                     FlowModeIndicatorView& content) override;

private:
    DesktopAppearance& colorScheme_;
    std::optional<bool> composited_;
};

} // namespace jotwing::ui
