/*
 * Drives the level meter: a repeating timer on the main queue samples the level source and
 * publishes a fresh set of bar fractions, which barHeight turns into points. The random source is
 * injected, so the bars can be made predictable.
 */
#include "capture_window/waveform_view.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

namespace jotwing {

namespace {
WaveformView::Bars initialBars() {
    WaveformView::Bars bars;
    bars.fill(WaveformView::initialFraction);
    return bars;
}
} // namespace

WaveformView::WaveformView(MainQueue& mainQueue, RandomSource random)
    : bars(initialBars()), mainQueue_(mainQueue), random_(std::move(random)) {}

WaveformView::RandomSource WaveformView::defaultRandomSource() {
    // The closure shares ownership of the generator because std::function needs a copyable target;
    // copies then advance one sequence instead of repeating each other's numbers.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine] {
        // Integers over the whole range, so that both ends of [0, 1] can come up.
        std::uniform_int_distribution<std::uint32_t> draw(0, 1u << 24);
        return static_cast<double>(draw(*engine)) / static_cast<double>(1u << 24);
    };
}

void WaveformView::startAnimation(LevelSource level) {
    bars = initialBars();
    timer_ = mainQueue_.scheduleRepeating(tickSeconds, [this, level = std::move(level)] { updateBars(level()); });
}

void WaveformView::stopAnimation() { timer_.cancel(); }

void WaveformView::updateBars(float level) {
    // The level gives up to 0.7 and chance up to 0.3: level 0.5 yields fractions from 0.35 to
    // 0.65, or 7 to 13 points.
    const double base = static_cast<double>(std::clamp(level, 0.0f, 1.0f)) * 0.7;
    Bars next;
    for (auto& bar : next) {
        const double r = std::clamp(random_(), 0.0, 1.0) * 0.3;
        bar = std::min(base + r, 1.0);
    }
    bars = next;
}

double WaveformView::barHeight(double fraction) { return std::max(fraction * maxBarHeight, minBarHeight); }

} // namespace jotwing
