/*
 * Derives what the capsule displays from the controller's state and transcript. Two subscriptions
 * lead into `update`, which starts or stops the waveform and publishes a new status computed by
 * `statusFor`. The controller is held weakly, so the view copes with its end by using an empty
 * transcript and a level of zero.
 */
#include "flow/flow_mode_indicator_view.h"

#include "base/utf8.h"
#include "flow/flow_mode_controller.h"
#include "capture_window/waveform_view.h"

namespace jotwing {

FlowModeIndicatorView::FlowModeIndicatorView(FlowModeController& controller, MainQueue& mainQueue)
    : FlowModeIndicatorView(controller, mainQueue, WaveformView::defaultRandomSource()) {}

// The controller must already be owned by a `shared_ptr`, or the weak pointer taken here stays
// empty. The random source is a parameter so that a caller can replace the default one.
FlowModeIndicatorView::FlowModeIndicatorView(FlowModeController& controller, MainQueue& mainQueue,
                                             MiniWaveformView::RandomSource random)
    : waveform(mainQueue, std::move(random)), controller_(controller.weak_from_this()) {
    // Each handler gets the new value before the controller stores it: the other one is read.
    stateSub_ = controller.state.subscribe([this](const FlowModeState& state) {
        auto c = controller_.lock();
        update(state, c ? c->recentTranscript.get() : std::string());
    });
    transcriptSub_ = controller.recentTranscript.subscribeChanges([this](const std::string& transcript) {
        if (auto c = controller_.lock()) update(c->state.get(), transcript);
    });
}

// The subscriptions go first because their handlers use this object and could start the waveform
// again after it was stopped.
FlowModeIndicatorView::~FlowModeIndicatorView() {
    stateSub_.cancel();
    transcriptSub_.cancel();
    waveform.stopAnimation();
}

// Counts and cuts in grapheme clusters, so an accented letter or an emoji is not split. A long
// transcript keeps its end, where the newest words are. `transcriptTail` must not exceed
// `transcriptLimit`, so that the step back from the end stays inside the list.
std::string FlowModeIndicatorView::displayedTranscript(std::string_view transcript) {
    const auto characters = graphemeClusters(transcript);
    if (characters.size() <= transcriptLimit) return std::string(transcript);
    std::string out = "...";
    for (auto it = characters.end() - static_cast<std::ptrdiff_t>(transcriptTail); it != characters.end(); ++it) out += *it;
    return out;
}

// Depends on its two arguments alone. An empty transcript while listening gives the waiting text,
// an error gives its own message, and `idle` gives an empty status.
FlowModeIndicatorView::Status FlowModeIndicatorView::statusFor(const FlowModeState& state,
                                                               std::string_view recentTranscript) {
    switch (state.kind()) {
    case FlowModeState::Case::listening:
        if (recentTranscript.empty()) return {std::string(listeningText), TextStyle::secondary, false, false};
        return {displayedTranscript(recentTranscript), TextStyle::primary, true, true};
    case FlowModeState::Case::activating: return {std::string(startingText), TextStyle::secondary, false, false};
    case FlowModeState::Case::error: return {state.message(), TextStyle::error, true, false};
    case FlowModeState::Case::idle: break;
    }
    return {};
}

// Runs for each transcript change as well as each state change, so the `isAnimating` tests keep a
// meter that is already running from being restarted.
void FlowModeIndicatorView::update(const FlowModeState& state, const std::string& transcript) {
    const bool listening = state.is(FlowModeState::Case::listening);
    if (listening && !waveform.isAnimating()) {
        // A fresh meter each time listening begins, reading the level current at each tick.
        waveform.startAnimation([weak = controller_] {
            auto c = weak.lock();
            return c ? c->audioLevel.get() : 0.0f;
        });
    } else if (!listening && waveform.isAnimating()) {
        waveform.stopAnimation();
    }
    // Assigned only when the value differs, so a transcript change that leaves the display the
    // same publishes nothing.
    if (showsWaveform.get() != listening) showsWaveform = listening;
    Status next = statusFor(state, transcript);
    if (next != status.get()) status = std::move(next);
}

} // namespace jotwing
