#pragma once

#include "base/geometry.h"
#include "base/lifetime.h"
#include "base/log.h"
#include "base/subscription.h"
#include "flow/flow_indicator.h"
#include "flow/flow_mode_indicator_view.h"
#include "platform/accessibility_api.h"
#include "platform/floating_window.h"
#include "platform/main_queue.h"
#include "platform/screens.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace jotwing {

class FlowModeController;

// What the indicator is built from; everything here outlives it.
struct FlowModeIndicatorServices {
    MainQueue& mainQueue;
    Log& log;
    Screens& screens;
    FloatingWindowFactory<FlowModeIndicatorView>& panels;
};

// The small capsule that floats above the text caret while Flow Mode listens: a panel that never
// takes the keyboard focus and lets the mouse through, placed, faded in and out and moved here.
// It registers itself with the Flow Mode controller, which then calls `show`, `hide` and
// `updatePosition`. When a start is refused it also shows the reason for as long as the
// controller stays in its error state. Main thread only. Made through `create`, because the Flow
// Mode controller holds it weakly.
class FlowModeIndicatorController final : public FlowIndicator,
                                          public std::enable_shared_from_this<FlowModeIndicatorController> {
public:
    static constexpr double windowWidth = 220;
    static constexpr double windowHeight = 40;
    static constexpr double fadeSeconds = 0.08;
    static constexpr double moveSeconds = 0.15;
    static constexpr double screenMargin = 10;  // the panel stays this far inside the visible frame
    static constexpr double caretGap = 15;      // from the caret point up to the panel's bottom edge
    static constexpr double fallbackLift = 100; // without a caret: above the visible frame's middle
    static constexpr Point noScreenOrigin{100, 100};

    static std::shared_ptr<FlowModeIndicatorController> create(const std::shared_ptr<FlowModeController>& controller,
                                                               const FlowModeIndicatorServices& services);
    ~FlowModeIndicatorController() override;
    FlowModeIndicatorController(const FlowModeIndicatorController&) = delete;
    FlowModeIndicatorController& operator=(const FlowModeIndicatorController&) = delete;

    // Places the panel beside the caret point (the accessibility interface's screen space) or at
    // the fallback place, and fades it in without taking the focus.
    void show(std::optional<AXPoint> at) override;
    // Fades the panel out and removes it from the screen.
    void hide() override;
    // Moves a visible panel to the caret point, animated.
    void updatePosition(AXPoint at) override;

    // The panel's bottom-left corner in window-system space for a caret point.
    Point calculateWindowOrigin(std::optional<AXPoint> point) const;

    // None when the panel could not be made.
    FloatingWindow* window() const { return window_.get(); }
    FlowModeIndicatorView* view() const { return view_.get(); }

    // "(812.0, 554.5)": each coordinate as short as it reads back exactly, with one decimal at least.
    static std::string formatOrigin(const Point& origin);

private:
    FlowModeIndicatorController(const std::shared_ptr<FlowModeController>& controller,
                                const FlowModeIndicatorServices& services);
    void setupWindow(FlowModeController& controller, MainQueue& mainQueue, FloatingWindowFactory<FlowModeIndicatorView>& panels);
    void stateChanged(const FlowModeState& state);

    std::weak_ptr<FlowModeController> flowModeController_;
    Log& log_;
    Screens& screens_;
    std::unique_ptr<FlowModeIndicatorView> view_;
    std::unique_ptr<FloatingWindow> window_;
    // Counts the shows, so that the end of an earlier fade-out leaves a newer show alone.
    std::uint64_t shows_ = 0;
    bool showingRefusal_ = false;
    Subscription stateSub_;
    Lifetime lifetime_;
};

} // namespace jotwing
