#pragma once

#include "base/published.h"
#include "platform/main_queue.h"

#include <array>
#include <functional>

namespace jotwing {

// The eight-bar level meter of the Flow Mode indicator. While it is shown a 0.1 s timer sets
// every bar, in order, to min(level × 0.8 + r + 0.1, 1) with r drawn from 0 to 0.3: silence keeps
// the bars at their 3-point floor or a little above it, a full level lifts them up to 12 points.
// Main thread only.
class MiniWaveformView {
public:
    static constexpr int barCount = 8;
    static constexpr double tickSeconds = 0.1;
    static constexpr double initialFraction = 0.3;
    static constexpr double maxBarHeight = 12.0;
    static constexpr double minBarHeight = 3.0;
    static constexpr double barWidth = 2.0;
    static constexpr double barSpacing = 2.0;

    using Bars = std::array<double, barCount>;
    // A number drawn uniformly from the closed range 0 to 1.
    using RandomSource = std::function<double()>;
    using LevelSource = std::function<float()>;

    explicit MiniWaveformView(MainQueue& mainQueue, RandomSource random);
    MiniWaveformView(const MiniWaveformView&) = delete;
    MiniWaveformView& operator=(const MiniWaveformView&) = delete;

    // The meter joined the row: bars back at 0.3, and a tick every 0.1 s reading `level`.
    void startAnimation(LevelSource level);
    // The meter left the row: its timer stops.
    void stopAnimation();
    bool isAnimating() const { return timer_.active(); }

    // One tick at level `level` (0..1).
    void updateBars(float level);

    // The height fraction of each bar.
    Published<Bars> bars;

    // A bar's height in points for its fraction.
    static double barHeight(double fraction);

private:
    MainQueue& mainQueue_;
    RandomSource random_;
    TimerHandle timer_;
};

} // namespace jotwing
