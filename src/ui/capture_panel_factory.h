#pragma once

#include "hud/hud_view.h"
#include "platform/panel.h"

#include <memory>
#include <optional>

namespace jotwing {
class DesktopAppearance;
class WindowSystem;
}

namespace jotwing::ui {

// Makes the capture window: a QuickPanel showing CaptureWindow.qml bound to the HUDView.
class CapturePanelFactory final : public PanelFactory<HUDView> {
public:
    // `composited`: none to ask the X server (see QuickPanel).
    explicit CapturePanelFactory(DesktopAppearance& colorScheme, WindowSystem& windows,
                                 std::optional<bool> composited = std::nullopt)
        : colorScheme_(colorScheme), windows_(windows), composited_(composited) {}
    std::unique_ptr<Panel> makePanel(const Rect& frame, const PanelOptions& options, HUDView& content) override;

private:
    DesktopAppearance& colorScheme_;
    WindowSystem& windows_;
    std::optional<bool> composited_;
};

} // namespace jotwing::ui
