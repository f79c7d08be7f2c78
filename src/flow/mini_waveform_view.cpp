/*
 * A repeating main-queue timer pulls the audio level, and each pull publishes a fresh set of
 * randomly jittered bar fractions.
 */
#include "flow/mini_waveform_view.h"

#include <algorithm>

namespace jotwing {

namespace {
MiniWaveformView::Bars initialBars() {
    MiniWaveformView::Bars bars;
    bars.fill(MiniWaveformView::initialFraction);
    return bars;
}
} // namespace

MiniWaveformView::MiniWaveformView(MainQueue& mainQueue, RandomSource random)
    : bars(initialBars()), mainQueue_(mainQueue), random_(std::move(random)) {}

void MiniWaveformView::startAnimation(LevelSource level) {
    bars = initialBars();
    timer_ = mainQueue_.scheduleRepeating(tickSeconds, [this, level = std::move(level)] { updateBars(level()); });
}

void MiniWaveformView::stopAnimation() { timer_.cancel(); }

void MiniWaveformView::updateBars(float level) {
    const double scaled = static_cast<double>(std::clamp(level, 0.0f, 1.0f)) * 0.8;
    Bars next;
    for (auto& bar : next) {
        const double r = std::clamp(random_(), 0.0, 1.0) * 0.3;
        // Level 0.5 with a draw of 0.5 gives 0.4 + 0.15 + 0.1 = 0.65; at full level, draws above a
        // third hit the cap.
        bar = std::min(scaled + r + 0.1, 1.0);
    }
    // Assigned once, so no half-updated set is published.
    bars = next;
}

double MiniWaveformView::barHeight(double fraction) {
    // Fractions below 0.25 all land on the floor.
    return std::clamp(fraction * maxBarHeight, minBarHeight, maxBarHeight);
}

} // namespace jotwing
