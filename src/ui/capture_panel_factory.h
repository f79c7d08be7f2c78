#pragma once

#include "hud/hud_view.h"
#include "platform/panel.h"

#include <memory>
#include <optional>

namespace jotwing {
class DesktopAppearance;
}

namespace jotwing::ui {

// Makes the capture window: a QuickPanel showing CaptureWindow.qml bound to the HUDView.
class CapturePanelFactory final : public PanelFactory<HUDView> {
public:
    // `composited`: none to ask the X server (see QuickPanel).
    explicit CapturePanelFactory(DesktopAppearance& colorScheme, std::optional<bool> composited = std::nullopt)
        : colorScheme_(colorScheme), composited_(composited) {}
    std::unique_ptr<Panel> makePanel(const Rect& frame, const PanelOptions& options, HUDView& content) override;

private:
    DesktopAppearance& colorScheme_;
    std::optional<bool> composited_;
};

} // namespace jotwing::ui
