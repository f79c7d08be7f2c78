/*
 * Checks what the indicator's view says for each Flow Mode state and how its small level meter
 * moves. The static functions, which shorten a transcript and choose a status, are tested with
 * tables. The view itself is tested through a fixture whose controller is started, fed speech and
 * stopped, with the status and the meter expected to follow at once. The meter is also tested
 * alone, with a random source passed in so that its bars can be predicted. PrintTo stays outside
 * the unnamed namespace, which GoogleTest's argument-dependent lookup would not search.
 */
#include "flow/flow_mode_indicator_view.h"
#include "flow/mini_waveform_view.h"
#include "capture_window/waveform_view.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/flow_indicator_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace jotwing {
namespace {

using test::FlowIndicatorFixture;
using test::VirtualTime;
using Style = FlowModeIndicatorView::TextStyle;
using Status = FlowModeIndicatorView::Status;

} // namespace

// Readable failures.
void PrintTo(const FlowModeIndicatorView::Status& s, std::ostream* out) {
    *out << "{\"" << s.text << "\", style " << static_cast<int>(s.style) << (s.singleLine ? ", one line" : "")
         << (s.keepsEnd ? ", keeps its end" : "") << "}";
}

namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Up to 25 characters are shown whole; a longer text becomes "..." and its last 22, which makes 25
// again. What counts is the character a reader sees, not bytes or code points: 13 flags and 13
// families are 26 characters, and the last 22 are 9 flags and all 13 families. A cut by bytes or
// code points could split one of them.
TEST(FlowModeIndicatorView, ShowsShortTranscriptsWholeAndTheEndOfLongerOnes) {
    const std::string e = "e\u0301";              // e and a combining acute: one character, three bytes
    const std::string family = "👩‍👩‍👧";           // a ZWJ sequence: one character
    const std::string flag = "🇩🇪";                // two regional indicators: one character
    struct Case {
        const char* name;
        std::string transcript;
        std::string shown;
    } cases[] = {
        {"empty", "", ""},
        {"short", "hello world", "hello world"},
        {"exactly 25", repeat("a", 24) + "Z", repeat("a", 24) + "Z"},
        {"26", "0123456789abcdefghijklmnop", "...456789abcdefghijklmnop"},
        {"much longer", "go forward ten meters and then turn left at the lights", "...urn left at the lights"},
        {"25 with combining marks", repeat(e, 25), repeat(e, 25)},
        {"26 with combining marks", "x" + repeat(e, 25), "..." + repeat(e, 22)},
        {"25 emoji sequences", repeat(family, 25), repeat(family, 25)},
        {"26 flags", repeat(flag, 13) + repeat(family, 13), "..." + repeat(flag, 9) + repeat(family, 13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowModeIndicatorView::displayedTranscript(c.transcript), c.shown);
    }
}

// The state decides first and the transcript matters only while listening, so a refusal shows its
// message even when an old transcript is left over. A transcript keeps its end, where the newest
// words are; an error message does not.
TEST(FlowModeIndicatorView, SaysWhatFlowModeIsDoing) {
    const std::string longer = "one two three four five six seven";
    struct Case {
        const char* name;
        FlowModeState state;
        std::string transcript;
        Status status;
    } cases[] = {
        {"listening with a transcript", FlowModeState::listening(), "hello world", {"hello world", Style::primary, true, true}},
        {"listening with a long one", FlowModeState::listening(), longer, {"...ee four five six seven", Style::primary, true, true}},
        {"listening, nothing heard yet", FlowModeState::listening(), "", {"Listening...", Style::secondary, false, false}},
        {"activating", FlowModeState::activating(), "", {"Starting...", Style::secondary, false, false}},
        {"refused", FlowModeState::error("No text field has the focus"), "", {"No text field has the focus", Style::error, true, false}},
        {"refused, a transcript left over", FlowModeState::error("Not a text field (button)"), "stale",
         {"Not a text field (button)", Style::error, true, false}},
        {"idle", FlowModeState::idle(), "", {"", Style::none, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowModeIndicatorView::statusFor(c.state, c.transcript), c.status);
    }
}

TEST(FlowModeIndicatorView, FollowsTheControllerAndShowsTheMeterOnlyWhileListening) {
    FlowIndicatorFixture t;
    auto& view = t.view();
    EXPECT_EQ(view.status.get(), Status{});
    EXPECT_FALSE(view.showsWaveform.get());
    EXPECT_FALSE(view.waveform.isAnimating());

    t.controller->start();
    EXPECT_EQ(view.status.get().text, "Listening...");
    EXPECT_TRUE(view.showsWaveform.get());
    EXPECT_TRUE(view.waveform.isAnimating());

    t.hear("go forward");
    EXPECT_EQ(view.status.get(), (Status{"go forward", Style::primary, true, true}));
    t.hear("go forward ten meters and turn around");
    // The text has 37 characters, so the first 15 give way to the dots.
    EXPECT_EQ(view.status.get().text, "...meters and turn around");

    t.controller->stop();
    // Idle equals a default-constructed Status, so nothing of the last transcript may remain.
    EXPECT_EQ(view.status.get(), Status{});
    EXPECT_FALSE(view.showsWaveform.get());
    EXPECT_FALSE(view.waveform.isAnimating()) << "the meter's timer stops with it";

    t.focusButton();
    t.controller->start();
    EXPECT_EQ(view.status.get().style, Style::error);
    EXPECT_FALSE(view.showsWaveform.get()) << "no meter for a refusal";
    EXPECT_FALSE(view.waveform.isAnimating());
}

TEST(FlowModeIndicatorView, TheMeterTicksWithTheControllersLevelAndStartsFreshEachTime) {
    FlowIndicatorFixture t;
    auto& meter = t.view().waveform;
    t.controller->start();
    MiniWaveformView::Bars fresh;
    fresh.fill(0.3);
    EXPECT_EQ(meter.bars.get(), fresh);

    // Changing the level does not move the bars by itself; they take it up at the next tick, hence
    // the advance by one tickSeconds.
    t.controller->audioLevel = 1.0f;
    t.f.time.advance(MiniWaveformView::tickSeconds);
    for (double fraction : meter.bars.get()) EXPECT_GE(fraction, 0.9) << "a full level lifts every bar";
    t.controller->audioLevel = 0.0f;
    t.f.time.advance(MiniWaveformView::tickSeconds);
    for (double fraction : meter.bars.get()) EXPECT_LE(fraction, 0.4 + 1e-9) << "silence keeps them low";

    t.controller->stop();
    // A copy, so it keeps the bars as they were at the stop while the clock runs on.
    const auto stopped = meter.bars.get();
    t.f.time.advance(1);
    EXPECT_EQ(meter.bars.get(), stopped) << "no ticks once stopped";

    t.controller->start();
    EXPECT_EQ(meter.bars.get(), fresh);
}

TEST(MiniWaveformView, BarsFollowTheRuleAndStayBetweenThreeAndTwelvePoints) {
    struct Case {
        float level;
        double random; // the draw, 0..1, for a range of 0 to 0.3
        double fraction;
        double height;
    } cases[] = {
        {0.0f, 0.0, 0.1, 3.0},   // 1.2 points, raised to the floor
        {0.0f, 1.0, 0.4, 4.8},
        {0.5f, 0.5, 0.65, 7.8},
        {1.0f, 0.0, 0.9, 10.8},
        {1.0f, 1.0, 1.0, 12.0},  // 1.2, capped at 1
        {2.0f, 1.0, 1.0, 12.0},  // a level out of range counts as full
        {-1.0f, 0.0, 0.1, 3.0},  // and below it as silence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.random);
        VirtualTime time;
        MiniWaveformView meter(time, [&] { return c.random; });
        meter.updateBars(c.level);
        for (double fraction : meter.bars.get()) {
            EXPECT_NEAR(fraction, c.fraction, 1e-9);
            EXPECT_NEAR(MiniWaveformView::barHeight(fraction), c.height, 1e-9);
        }
    }
    // The real generator, many ticks, every level.
    VirtualTime time;
    // Exact bars can't be predicted here, so only the height limits are checked, while the level
    // cycles through 0, 0.1 and so on up to 1.
    MiniWaveformView meter(time, WaveformView::defaultRandomSource());
    for (int tick = 0; tick < 2000; ++tick) {
        meter.updateBars(static_cast<float>(tick % 11) / 10.0f);
        for (double fraction : meter.bars.get()) {
            ASSERT_GE(MiniWaveformView::barHeight(fraction), 3.0);
            ASSERT_LE(MiniWaveformView::barHeight(fraction), 12.0);
        }
    }
}

// The source grows by 1/7 with each draw, so at level 0 bar i must be 0.1 + 0.3 * i / 7. One draw
// shared by all the bars, a skipped draw or another order would put some bar off its value.
TEST(MiniWaveformView, DrawsOneNumberPerBarInOrder) {
    VirtualTime time;
    double next = 0.0;
    MiniWaveformView meter(time, [&] {
        const double r = next;
        next += 1.0 / 7.0;
        return r;
    });
    meter.updateBars(0.0f);
    for (int i = 0; i < MiniWaveformView::barCount; ++i)
        EXPECT_NEAR(meter.bars.get()[static_cast<std::size_t>(i)], 0.1 + 0.3 * i / 7.0, 1e-9) << i;
}

} // namespace
} // namespace jotwing
