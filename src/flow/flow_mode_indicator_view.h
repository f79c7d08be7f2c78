#pragma once

#include "base/published.h"
#include "base/subscription.h"
#include "flow/flow_mode_state.h"
#include "flow/mini_waveform_view.h"
#include "platform/main_queue.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace jotwing {

class FlowModeController;

// The logic of the Flow Mode indicator's content: the status text beside the pulsing dot, how it
// is drawn, and the level meter that is part of the row while Flow Mode listens. Drawn from the
// published state of the Flow Mode controller, which it holds weakly. Main thread only.
class FlowModeIndicatorView {
public:
    enum class TextStyle { none, primary, secondary, error };
    struct Status {
        std::string text;
        TextStyle style = TextStyle::none;
        bool singleLine = false;
        // When the text is wider than its frame: keep its end in view (a transcript grows there).
        bool keepsEnd = false;
        bool operator==(const Status&) const = default;
    };

    static constexpr std::size_t transcriptLimit = 25; // characters shown whole
    static constexpr std::size_t transcriptTail = 22;  // characters kept of a longer one
    static constexpr std::string_view listeningText = "Listening...";
    static constexpr std::string_view startingText = "Starting...";
    static constexpr double pulseSeconds = 0.8;
    static constexpr double pulseHigh = 0.8;
    static constexpr double pulseLow = 0.4;

    FlowModeIndicatorView(FlowModeController& controller, MainQueue& mainQueue, MiniWaveformView::RandomSource random);
    FlowModeIndicatorView(FlowModeController& controller, MainQueue& mainQueue);
    ~FlowModeIndicatorView();
    FlowModeIndicatorView(const FlowModeIndicatorView&) = delete;
    FlowModeIndicatorView& operator=(const FlowModeIndicatorView&) = delete;

    // A transcript of at most 25 user-perceived characters whole; a longer one as "..." and its
    // last 22.
    static std::string displayedTranscript(std::string_view transcript);
    // What the row says in `state` with the latest transcript.
    static Status statusFor(const FlowModeState& state, std::string_view recentTranscript);

    Published<Status> status{Status{}};
    Published<bool> showsWaveform{false};
    MiniWaveformView waveform;

private:
    void update(const FlowModeState& state, const std::string& transcript);

    std::weak_ptr<FlowModeController> controller_;
    Subscription stateSub_;
    Subscription transcriptSub_;
};

} // namespace jotwing
