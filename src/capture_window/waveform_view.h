#pragma once

#include "base/published.h"
#include "platform/main_queue.h"

#include <array>
#include <functional>

namespace jotwing {

// The 30-bar level meter under the recording label. While it is on screen a 0.1 s timer moves
// every bar to a random height in a band that the audio level lifts: silence keeps the bars
// between 4 and 6 points, a full level between 14 and 20. Main thread only.
class WaveformView {
public:
    static constexpr int barCount = 30;
    static constexpr double tickSeconds = 0.1;
    static constexpr double initialFraction = 0.2;
    static constexpr double maxBarHeight = 20.0;
    static constexpr double minBarHeight = 4.0;
    static constexpr double barWidth = 2.5;
    static constexpr double barSpacing = 2.5;

    using Bars = std::array<double, barCount>;
    // A number drawn uniformly from the closed range 0 to 1.
    using RandomSource = std::function<double()>;
    using LevelSource = std::function<float()>;

    explicit WaveformView(MainQueue& mainQueue, RandomSource random = defaultRandomSource());
    WaveformView(const WaveformView&) = delete;
    WaveformView& operator=(const WaveformView&) = delete;

    // The meter came on screen: bars back at 0.2, and a tick every 0.1 s reading `level`.
    void startAnimation(LevelSource level);
    // The meter left the screen: its timer stops.
    void stopAnimation();
    bool isAnimating() const { return timer_.active(); }

    // One tick at level `level` (0..1).
    void updateBars(float level);

    // The height fraction of each bar.
    Published<Bars> bars;

    // A bar's height in points for its fraction.
    static double barHeight(double fraction);
    // 30 bars and 29 gaps: 147.5 points.
    static constexpr double rowWidth() { return barCount * barWidth + (barCount - 1) * barSpacing; }

    static RandomSource defaultRandomSource();

private:
    MainQueue& mainQueue_;
    RandomSource random_;
    TimerHandle timer_;
};

} // namespace jotwing
