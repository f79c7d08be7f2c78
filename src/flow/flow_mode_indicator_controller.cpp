/*
 * Places, fades and moves the panel that follows the caret. The Flow Mode controller drives it
 * through `show`, `updatePosition` and `hide`, while `stateChanged` uses the same `show` and
 * `hide` to present an error. Positions arrive with y growing downwards and
 * `calculateWindowOrigin` turns them into window coordinates with y growing upwards. Without a
 * controller or a panel the object still exists, but those three calls return at once.
 */
#include "flow/flow_mode_indicator_controller.h"

#include "flow/flow_mode_controller.h"

#include <algorithm>
#include <charconv>

namespace jotwing {

namespace {

// `to_chars` writes the shortest text that reads back as the same value, so 554.5 stays "554.5"
// and 812 comes out as "812".
std::string coordinate(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    // Adds a decimal only to plain whole numbers: "812" becomes "812.0", while exponents, "inf"
    // and "nan" contain one of these letters and stay as they are.
    if (text.find_first_of(".eni") == std::string::npos) text += ".0";
    return text;
}

} // namespace

// Registration needs the `shared_ptr` to exist already, because the controller is given a weak
// pointer. The state handler may hold a raw pointer since the destructor cancels the subscription.
std::shared_ptr<FlowModeIndicatorController>
FlowModeIndicatorController::create(const std::shared_ptr<FlowModeController>& controller,
                                    const FlowModeIndicatorServices& services) {
    std::shared_ptr<FlowModeIndicatorController> indicator(new FlowModeIndicatorController(controller, services));
    if (controller) {
        controller->setIndicatorController(indicator->weak_from_this());
        indicator->stateSub_ = controller->state.subscribeChanges(
            [raw = indicator.get()](const FlowModeState& state) { raw->stateChanged(state); });
    }
    return indicator;
}

FlowModeIndicatorController::FlowModeIndicatorController(const std::shared_ptr<FlowModeController>& controller,
                                                         const FlowModeIndicatorServices& services)
    : flowModeController_(controller), log_(services.log), screens_(services.screens) {
    if (controller) setupWindow(*controller, services.mainQueue, services.panels);
}

// The lifetime ends first so that a fade-out still under way does not call back into an object
// being destroyed.
FlowModeIndicatorController::~FlowModeIndicatorController() {
    lifetime_.end();
    stateSub_.cancel();
    // The panel shows the view, so it goes first.
    window_.reset();
    view_.reset();
}

// Makes the view first because the panel is built around it. If no panel can be made the view goes
// too, so both exist or neither does.
void FlowModeIndicatorController::setupWindow(FlowModeController& controller, MainQueue& mainQueue,
                                              FloatingWindowFactory<FlowModeIndicatorView>& panels) {
    FloatingWindowOptions options;
    // The panel must leave the focus in the field being typed into: a change of focus ends Flow
    // Mode.
    options.takesKeyboardFocus = false;
    options.ignoresMouseEvents = true;
    options.floating = true;
    options.onAllWorkspaces = true;
    // The shadow the capsule casts; this toolkit's panels draw every shadow in their content.
    options.hasShadow = true;
    view_ = std::make_unique<FlowModeIndicatorView>(controller, mainQueue);
    window_ = panels.makeWindow(Rect{0, 0, windowWidth, windowHeight}, options, *view_);
    if (!window_) view_.reset();
}

// Example with a main screen 1080 high and a visible frame of 1920 by 1040 at (0, 0): a caret at
// (500, 300) flips to (500, 780) and gives (390, 795), centred and 15 above. A caret at (30, 20)
// would give (-80, 1075), which the bounds turn into (10, 990).
Point FlowModeIndicatorController::calculateWindowOrigin(std::optional<AXPoint> point) const {
    const auto main = screens_.mainScreen();
    if (!main) return noScreenOrigin;
    if (!point) {
        // In a visible frame of 1920 by 1040 at (0, 0) this gives (850, 620).
        const Rect& v = main->visibleFrame;
        return Point{v.midX() - windowWidth / 2, v.midY() + fallbackLift};
    }
    // Uses the full height of the main screen, not its visible part and not that of the caret's
    // screen, because the accessibility space is measured from the main screen's top.
    const Point flipped{point->x, main->frame.height - point->y};
    // The screen the caret is on; the main one when it is on none.
    Rect v = main->visibleFrame;
    // Looks the caret up in the full frames but keeps the visible frame, so a caret in a reserved
    // strip still finds its screen while the panel stays out of the strip.
    for (const auto& screen : screens_.allScreens()) {
        if (screen.frame.contains(flipped)) {
            v = screen.visibleFrame;
            break;
        }
    }
    const Point candidate{flipped.x - windowWidth / 2, flipped.y + caretGap};
    const Point upper{v.maxX() - windowWidth - screenMargin, v.maxY() - windowHeight - screenMargin};
    const Point lower{v.x + screenMargin, v.y + screenMargin};
    // Where the visible frame is too small for both bounds, the lower one wins.
    return Point{std::max(lower.x, std::min(upper.x, candidate.x)), std::max(lower.y, std::min(upper.y, candidate.y))};
}

std::string FlowModeIndicatorController::formatOrigin(const Point& origin) {
    return "(" + coordinate(origin.x) + ", " + coordinate(origin.y) + ")";
}

void FlowModeIndicatorController::show(std::optional<AXPoint> at) {
    if (!window_) return;
    // Counted before anything else, so a fade-out still running finds a newer number when it ends
    // and leaves the panel on the screen.
    ++shows_;
    const Point origin = calculateWindowOrigin(at);
    window_->setFrame(Rect{origin.x, origin.y, windowWidth, windowHeight});
    // Made transparent before it comes to the front; otherwise it would appear at its previous
    // opacity for a moment before fading in.
    window_->setAlphaValue(0);
    window_->showAndFocus(); // in front only: the panel never takes the focus
    window_->animateAlpha(1, fadeSeconds, AnimationCurve::easeOut, {});
    log_.debug("🌊 Flow indicator shown at " + formatOrigin(origin));
}

// The panel leaves the screen only when the fade ends. If `hide` notes 3 shows and another `show`
// makes it 4 meanwhile, the callback sees the difference and does nothing.
void FlowModeIndicatorController::hide() {
    if (!window_) return;
    const auto shows = shows_;
    window_->animateAlpha(0, fadeSeconds, AnimationCurve::easeIn, lifetime_.guard([this, shows] {
        if (shows == shows_) window_->hide(); // else shown again meanwhile
    }));
    log_.debug("🌊 Flow indicator hidden");
}

// A hidden panel is left alone, since the next `show` sets its frame anyway.
void FlowModeIndicatorController::updatePosition(AXPoint at) {
    if (!window_ || !window_->isVisible()) return;
    const Point origin = calculateWindowOrigin(at);
    window_->animateFrame(Rect{origin.x, origin.y, windowWidth, windowHeight}, moveSeconds,
                          AnimationCurve::easeInEaseOut);
}

// Acts only on entering and leaving the error state; the panel of a normal run is left to the
// controller's own calls. After a failure while listening, the controller hides the panel and then
// reports the error, so the `show` here overtakes that fade-out.
void FlowModeIndicatorController::stateChanged(const FlowModeState& state) {
    // A refused start shows its reason for the error state's moment; a silent refusal would look
    // like a hotkey that does nothing.
    if (state.is(FlowModeState::Case::error)) {
        if (showingRefusal_) return;
        showingRefusal_ = true;
        show(std::nullopt);
    } else if (showingRefusal_) {
        showingRefusal_ = false;
        hide();
    }
}

} // namespace jotwing
