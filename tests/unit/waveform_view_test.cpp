/*
 * Checks how a sound level and a random number set the meter's bars, how a bar's fraction becomes
 * a height, and when the ticks run. A fixed random source makes the values exact, and VirtualTime
 * steps the ticks without waiting.
 */
#include "capture_window/waveform_view.h"
#include "support/fakes/virtual_time.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace jotwing {
namespace {

using test::VirtualTime;

double lowest(const WaveformView::Bars& bars) { return *std::min_element(bars.begin(), bars.end()); }
double highest(const WaveformView::Bars& bars) { return *std::max_element(bars.begin(), bars.end()); }

// The bands fit fraction = 0.7 * level + 0.3 * random, times 20 points. Level 0.5 gives 0.35 to
// 0.65, so 7 to 13; level 0 gives 0 to 6, with the low end raised to 4.
TEST(WaveformView, BarsStayInTheBandTheLevelSets) {
    struct Case {
        float level;
        double minHeight;
        double maxHeight;
    } cases[] = {{0.0f, 4, 6}, {0.5f, 7, 13}, {1.0f, 14, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // The ends of the random range, then the real generator for many ticks.
        for (double fixed : {0.0, 1.0}) {
            VirtualTime time;
            WaveformView meter(time, [fixed] { return fixed; });
            meter.updateBars(c.level);
            const double height = WaveformView::barHeight(meter.bars.get()[0]);
            EXPECT_NEAR(height, fixed == 0.0 ? c.minHeight : c.maxHeight, 1e-9);
        }
        VirtualTime time;
        WaveformView meter(time);
        for (int tick = 0; tick < 500; ++tick) {
            meter.updateBars(c.level);
            for (double fraction : meter.bars.get()) {
                ASSERT_GE(WaveformView::barHeight(fraction), std::max(c.minHeight, 4.0) - 1e-9);
                ASSERT_LE(WaveformView::barHeight(fraction), c.maxHeight + 1e-9);
                ASSERT_LE(fraction, 1.0);
            }
        }
    }
}

TEST(WaveformView, NoBarIsEverShorterThanFourPoints) {
    // 0.2 lands exactly on the 4-point floor, and 0.21 gives 4.2, just above it.
    for (double fraction : {0.0, 0.1, 0.2, 0.21, 1.0})
        EXPECT_EQ(WaveformView::barHeight(fraction), std::max(fraction * 20, 4.0));
    EXPECT_EQ(WaveformView::rowWidth(), 147.5);
}

TEST(WaveformView, ANewMeterDrawsThirtyFourPointBarsUntilItsFirstTick) {
    VirtualTime time;
    float level = 1.0f;
    WaveformView meter(time, [] { return 0.5; });
    // Leaves the bars at 0.85, so the 0.2 seen below must come from startAnimation().
    meter.updateBars(1.0f); // left over from an earlier recording
    meter.startAnimation([&] { return level; });
    EXPECT_EQ(meter.bars.get().size(), 30u);
    EXPECT_EQ(lowest(meter.bars.get()), 0.2);
    EXPECT_EQ(highest(meter.bars.get()), 0.2);
    EXPECT_EQ(WaveformView::barHeight(meter.bars.get()[0]), 4);

    time.advance(0.099);
    EXPECT_EQ(highest(meter.bars.get()), 0.2);
    time.advance(0.001);
    EXPECT_DOUBLE_EQ(lowest(meter.bars.get()), 0.85);
    level = 0.0f; // read at each tick
    time.advance(0.1);
    // The stored fraction may fall below 0.2; the floor is applied in barHeight(), not here.
    EXPECT_DOUBLE_EQ(highest(meter.bars.get()), 0.15);
}

TEST(WaveformView, TicksTenTimesASecondOnlyWhileShown) {
    VirtualTime time;
    WaveformView meter(time, [] { return 0.0; });
    int updates = 0;
    // Each tick yields the same 0.21 (0.7 * 0.3 with random 0), so the count relies on equal
    // values being reported too.
    auto counting = meter.bars.subscribeChanges([&](const WaveformView::Bars&) { ++updates; });
    for (int round = 0; round < 50; ++round) {
        meter.startAnimation([] { return 0.3f; });
        time.advance(1.0);
        meter.stopAnimation();
        time.advance(1.0);
    }
    EXPECT_EQ(updates, 50 * (10 + 1)) << "ten ticks and the reset to 0.2 per showing";
    EXPECT_FALSE(meter.isAnimating());
    // Stopping has to cancel the timer; otherwise 50 rounds would leave ticks waiting.
    EXPECT_EQ(time.pendingCount(), 0u);
}

} // namespace
} // namespace jotwing
