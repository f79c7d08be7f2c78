#pragma once

#include "capture_window/capture_window_view.h"
#include "platform/floating_window.h"

#include <memory>
#include <optional>

namespace jotwing {
class DesktopAppearance;
class WindowSystem;
}

namespace jotwing::ui {

// Makes the capture window: a QuickFloatingWindow showing CaptureWindow.qml bound to the CaptureWindowView.
class CaptureWindowFactory final : public FloatingWindowFactory<CaptureWindowView> {
public:
    // `composited`: none to ask the X server (see QuickFloatingWindow).
    explicit CaptureWindowFactory(DesktopAppearance& colorScheme, WindowSystem& windows,
                                 std::optional<bool> composited = std::nullopt)
        : colorScheme_(colorScheme), windows_(windows), composited_(composited) {}
    std::unique_ptr<FloatingWindow> makeWindow(const Rect& frame, const FloatingWindowOptions& options, CaptureWindowView& content) override;

private:
    DesktopAppearance& colorScheme_;
    WindowSystem& windows_;
    std::optional<bool> composited_;
};

} // namespace jotwing::ui
