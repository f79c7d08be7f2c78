/*
 * Checks where the Flow Mode indicator puts its floating panel and how it shows, moves and hides
 * it. Tests drive the indicator directly or through the Flow Mode controller, then read what the
 * fake panel recorded: its calls in order, its frame, alpha and visibility, and the log lines.
 * Fades and position updates run on the fixture's clock, which a test advances by hand to look at
 * a moment within a fade. Calls and log lines pile up, so they are cleared before a step whose own
 * effects are compared as a whole.
 */
#include "support/fixtures/flow_indicator_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace jotwing {
namespace {

using test::FakeFloatingWindow;
using test::FlowIndicatorFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using State = FlowModeState::Case;

// The 220 by 40 panel is centred on the caret's x, with its bottom edge 15 points above the caret
// once the y axis is turned over: (700, 400) gives 700 - 110 = 590 and 900 - 400 + 15 = 515. The
// result is then held 10 points inside the visible frame. On the tiny screen the upper x bound is
// 200 - 220 - 10 = -30, below the lower bound of 10, which decides.
TEST(FlowModeIndicatorController, PlacesThePanelAboveTheCaretInsideTheVisibleFrame) {
    const ScreenFrames laptop{{0, 0, 1440, 900}, {0, 0, 1440, 875}};            // a menu bar along the top
    const ScreenFrames docked{{0, 0, 1440, 900}, {0, 70, 1440, 805}};           // and a dock along the bottom
    const ScreenFrames tiny{{0, 0, 200, 60}, {0, 0, 200, 30}};                  // smaller than the panel and its margins
    // Its top is at -180 + 1080 = 900, level with the main one's, and its visible top at 860. A
    // caret at y 100 would give 815, which the bound 860 - 40 - 10 lowers to 810.
    const ScreenFrames rightOfIt{{1440, -180, 1920, 1080}, {1440, -180, 1920, 1040}}; // top-aligned, taller
    struct Case {
        const char* name;
        std::optional<ScreenFrames> main;
        std::vector<ScreenFrames> others;
        // Measured down from the main screen's top, even for a caret on another screen. Without a
        // caret the panel is centred across the visible frame, its origin 100 points above the
        // middle: 437.5 + 100 = 537.5.
        std::optional<AXPoint> caret;
        Point origin;
    } cases[] = {
        {"in the middle", laptop, {}, AXPoint{700, 400}, {590, 515}},
        {"flipped into window-system space", laptop, {}, AXPoint{700, 100.25}, {590, 814.75}},
        {"near the right edge", laptop, {}, AXPoint{1430, 400}, {1210, 515}},
        {"near the top edge", laptop, {}, AXPoint{700, 5}, {590, 825}},
        {"near the left edge", laptop, {}, AXPoint{20, 400}, {10, 515}},
        {"near the bottom edge, above the dock", docked, {}, AXPoint{700, 880}, {590, 80}},
        {"no caret", laptop, {}, std::nullopt, {610, 537.5}},
        {"no caret, with a dock", docked, {}, std::nullopt, {610, 572.5}},
        {"no screen", std::nullopt, {}, AXPoint{700, 400}, {100, 100}},
        {"no screen, no caret", std::nullopt, {}, std::nullopt, {100, 100}},
        {"a visible frame too small: the lower bounds win", tiny, {}, AXPoint{100, 30}, {10, 10}},
        {"on a second screen, near its right edge", laptop, {rightOfIt}, AXPoint{3350, 100}, {3130, 810}},
        {"on a second screen, below the main one's bottom", laptop, {rightOfIt}, AXPoint{2000, 1000}, {1890, -85}},
        {"off every screen: the main one", laptop, {rightOfIt}, AXPoint{-500, 400}, {10, 515}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowIndicatorFixture t(c.main);
        // Set after the indicator is built, so the calculation has to read the screens at the time
        // of the call.
        t.screens.others = c.others;
        EXPECT_EQ(t.indicator->calculateWindowOrigin(c.caret), c.origin);
    }
}

// The panel is made together with the indicator, already at its final size but not yet placed. A
// recorded call at this point would mean that it acts before anyone asked for it.
TEST(FlowModeIndicatorController, MakesOneHiddenPanelThatNeverTakesTheFocusNorTheMouse) {
    FlowIndicatorFixture t;
    EXPECT_EQ(t.panels.made, 1);
    EXPECT_EQ(t.panels.lastContent, t.indicator->view());
    const FloatingWindowOptions& options = t.panel().options;
    EXPECT_FALSE(options.takesKeyboardFocus);
    EXPECT_TRUE(options.ignoresMouseEvents);
    EXPECT_TRUE(options.floating);
    EXPECT_TRUE(options.onAllWorkspaces);
    EXPECT_TRUE(options.hasShadow); // the capsule's own, with room for it around the frame
    EXPECT_EQ(t.panel().frame(), (Rect{0, 0, 220, 40}));
    EXPECT_FALSE(t.panel().isVisible());
    EXPECT_THAT(t.panel().calls(), IsEmpty());
}

TEST(FlowModeIndicatorController, ShowPlacesThePanelAndFadesItInWithoutTheFocus) {
    FlowIndicatorFixture t;
    t.indicator->show(AXPoint{700, 400});
    // Frame and zero alpha have to come before the panel goes on screen, or it could flash at its
    // old place or at full strength before the fade.
    EXPECT_THAT(t.panel().calls(), ElementsAre("setFrame 590 515 220 40", "setAlpha 0", "showAndFocus",
                                               "animateAlpha 1 0.08 easeOut"));
    EXPECT_THAT(t.f.log.lines(), ElementsAre("🌊 Flow indicator shown at (590.0, 515.0)"));
    EXPECT_TRUE(t.panel().isVisible());
    EXPECT_FALSE(t.panel().hasKeyboardFocus());
    t.f.time.advance(0.08);
    EXPECT_FALSE(t.panel().animating());
    EXPECT_EQ(t.panel().alphaValue(), 1);
}

TEST(FlowModeIndicatorController, HideFadesOutThenOrdersOutAndLogsAtOnce) {
    FlowIndicatorFixture t;
    t.indicator->show(std::nullopt);
    t.f.time.advance(1);
    t.panel().clearCalls();
    t.f.log.clear();

    t.indicator->hide();
    EXPECT_THAT(t.panel().calls(), ElementsAre("animateAlpha 0 0.08 easeIn"));
    EXPECT_THAT(t.f.log.lines(), ElementsAre("🌊 Flow indicator hidden"));
    EXPECT_TRUE(t.panel().isVisible()) << "visible until the fade ends";
    // 0.079 and 0.001 add up to the 0.08 second fade, so the panel is checked just before the end
    // and right at it. Only the fade's completion may order it out.
    t.f.time.advance(0.079);
    EXPECT_TRUE(t.panel().isVisible());
    t.f.time.advance(0.001);
    EXPECT_THAT(t.panel().calls(), ElementsAre("animateAlpha 0 0.08 easeIn", "animationDone 0", "hide"));
    EXPECT_FALSE(t.panel().isVisible());
}

TEST(FlowModeIndicatorController, AShowDuringTheFadeOutKeepsThePanelOnScreen) {
    FlowIndicatorFixture t;
    t.indicator->show(AXPoint{700, 400});
    t.f.time.advance(1);
    t.indicator->hide();
    // Half-way through the fade-out. If the completion of that fade still hid the panel, it would
    // vanish after the second show, so the clock then runs well past both fades.
    t.f.time.advance(0.04);
    t.indicator->show(AXPoint{700, 400}); // cuts the fade-out short
    t.f.time.advance(1);
    EXPECT_TRUE(t.panel().isVisible());
    EXPECT_EQ(t.panel().alphaValue(), 1);
}

TEST(FlowModeIndicatorController, UpdatePositionMovesOnlyAVisiblePanel) {
    FlowIndicatorFixture t;
    t.indicator->updatePosition(AXPoint{900, 300});
    EXPECT_THAT(t.panel().calls(), IsEmpty()) << "hidden: nothing moves";
    EXPECT_THAT(t.f.log.lines(), IsEmpty());

    t.indicator->show(AXPoint{700, 400});
    t.f.time.advance(1);
    t.panel().clearCalls();
    t.f.log.clear();
    t.indicator->updatePosition(AXPoint{900, 300});
    // The panel slides to 900 - 110 = 790 and 900 - 300 + 15 = 615 instead of jumping there, and
    // unlike show and hide a move logs nothing.
    EXPECT_THAT(t.panel().calls(), ElementsAre("animateFrame 790 615 220 40 0.15 easeInEaseOut"));
    EXPECT_THAT(t.f.log.lines(), IsEmpty());

    t.indicator->hide();
    t.f.time.advance(1);
    t.panel().clearCalls();
    t.indicator->updatePosition(AXPoint{100, 100});
    EXPECT_THAT(t.panel().calls(), IsEmpty());
}

// Whole numbers gain a ".0", longer fractions keep their digits, and small values are written
// without an exponent: 1e-3 becomes 0.001.
TEST(FlowModeIndicatorController, WritesTheOriginWithOneDecimalAtLeast) {
    struct Case {
        Point origin;
        const char* text;
    } cases[] = {
        {{812, 554.5}, "(812.0, 554.5)"},
        {{0, -85}, "(0.0, -85.0)"},
        {{590.25, 10.125}, "(590.25, 10.125)"},
        {{1e-3, 3130}, "(0.001, 3130.0)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FlowModeIndicatorController::formatOrigin(c.origin), c.text);
}

// The indicator with the Flow Mode controller it registered with.
TEST(FlowModeIndicatorController, FollowsTheFlowModeControllerFromStartToStop) {
    FlowIndicatorFixture t;
    t.controller->start();
    ASSERT_TRUE(t.controller->state.get().is(State::listening));
    EXPECT_TRUE(t.panel().isVisible());
    EXPECT_EQ(t.panel().frame(), (Rect{190, 515, 220, 40}));
    EXPECT_TRUE(t.f.log.contains("🌊 Flow indicator shown at (190.0, 515.0)"));

    // The caret moves more than 20 points: the panel follows on the next tick.
    t.caretAt(300, 460);
    t.f.time.advance(FlowModeController::positionUpdateInterval);
    EXPECT_EQ(t.panel().calls().back(), "animateFrame 190 455 220 40 0.15 easeInEaseOut");

    t.controller->stop();
    EXPECT_TRUE(t.f.log.contains("🌊 Flow indicator hidden"));
    t.f.time.advance(1);
    EXPECT_FALSE(t.panel().isVisible());
}

TEST(FlowModeIndicatorController, ARefusedStartShowsWhyForTheErrorStateOnly) {
    FlowIndicatorFixture t;
    t.focusButton();
    t.controller->start();
    ASSERT_EQ(t.controller->state.get(), FlowModeState::error("Not a text field (button)"));
    EXPECT_TRUE(t.panel().isVisible());
    EXPECT_FALSE(t.panel().hasKeyboardFocus());
    EXPECT_EQ(t.panel().frame(), (Rect{610, 537.5, 220, 40})) << "no caret: the fallback place";
    EXPECT_EQ(t.view().status.get().text, "Not a text field (button)");
    EXPECT_EQ(t.view().status.get().style, FlowModeIndicatorView::TextStyle::error);
    EXPECT_FALSE(t.audio.engine->running) << "nothing listens";

    // Toggling in the error state changes nothing, the indicator included.
    t.f.time.advance(1);
    t.panel().clearCalls();
    t.controller->toggle();
    EXPECT_THAT(t.panel().calls(), IsEmpty());

    // One second has already passed since the refusal, so this completes errorResetDelay exactly.
    // Going idle on time also shows that the toggle did not restart the wait.
    t.f.time.advance(FlowModeController::errorResetDelay - 1);
    EXPECT_EQ(t.controller->state.get(), FlowModeState::idle());
    EXPECT_THAT(t.panel().calls(), ElementsAre("animateAlpha 0 0.08 easeIn"));
    t.f.time.advance(1);
    EXPECT_FALSE(t.panel().isVisible());

    // Once idle again, a start with a text field focused shows the indicator beside the caret.
    t.api.focus(t.field);
    t.controller->start();
    t.f.time.advance(1);
    EXPECT_TRUE(t.panel().isVisible());
    EXPECT_EQ(t.panel().frame(), (Rect{190, 515, 220, 40}));
}

// A panel factory that could not make its panel (the window system refused it).
class NoPanels final : public FloatingWindowFactory<FlowModeIndicatorView> {
public:
    // The view comes in by reference and so exists by now, yet after this failure view() has to
    // give null just as window() does.
    std::unique_ptr<FloatingWindow> makeWindow(const Rect&, const FloatingWindowOptions&, FlowModeIndicatorView&) override { return nullptr; }
};

TEST(FlowModeIndicatorController, WithoutAPanelEveryOperationReturnsAtOnce) {
    FlowIndicatorFixture t;
    NoPanels none;
    auto indicator = FlowModeIndicatorController::create(t.controller, {t.f.time, t.f.log, t.screens, none});
    EXPECT_EQ(indicator->window(), nullptr);
    EXPECT_EQ(indicator->view(), nullptr);
    indicator->show(AXPoint{1, 2});
    indicator->updatePosition(AXPoint{3, 4});
    indicator->hide();
    t.controller->start(); // the controller now calls this indicator
    t.controller->stop();
    t.f.time.advance(3);
    // The fixture's own indicator is still alive and has a panel, so a line here would also reveal
    // the controller still calling that one.
    for (const auto& line : t.f.log.lines()) EXPECT_FALSE(line.starts_with("🌊 Flow indicator")) << line;
}

TEST(FlowModeIndicatorController, TheFlowModeControllerWorksOnOnceTheIndicatorIsGone) {
    FlowIndicatorFixture t;
    t.controller->start();
    // Goes away in the middle of listening. The stop, the refused start and the return to idle
    // that follow must all work without it.
    t.indicator.reset();
    t.f.time.advance(1);
    t.controller->stop();
    t.focusButton();
    t.controller->start();
    t.f.time.advance(3);
    EXPECT_EQ(t.controller->state.get(), FlowModeState::idle());
}

} // namespace
} // namespace jotwing
