/*
 * Drives the capture window's controller against a fake floating panel that records its calls, a
 * scripted speech recognizer and a clock that moves only when a test advances it. The tests follow
 * one appearance from show through recording, parsing and resizing to the fade-out, and check what
 * the controller does to the panel, view and engine. Most of them settle the window first with
 * showAndSettle and then step time to just before and exactly at a deadline, so a change to a fade
 * or delay has to be made here too.
 */
#include "support/fixtures/capture_window_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace jotwing {
namespace {

using test::FakeFloatingWindow;
using test::HudFixture;
using ::testing::ElementsAre;

// The panel is centred across and its top sits 60 below the top of the visible frame, with y
// growing upwards. In the first case x is (1440 - 580) / 2 = 430 and the top edge is 875 - 60 =
// 815, so a panel 150 high starts at 665. The frame's own origin is added in: the second case has
// its top at 48 + 1032 = 1080, which gives 1020 - 150 = 870.
TEST(CaptureWindowController, PlacesThePanelAtTheTopCentreOfTheVisibleFrame) {
    struct Case {
        Rect visibleFrame;
        Rect panel;
    } cases[] = {
        {{0, 0, 1440, 875}, {430, 665, 580, 150}},
        {{0, 48, 1920, 1032}, {670, 870, 580, 150}},  // a panel along the bottom
        {{1280, 0, 1024, 768}, {1502, 558, 580, 150}}, // a screen to the right of the origin
    };
    for (const auto& c : cases) {
        HudFixture hud(ScreenFrames{c.visibleFrame, c.visibleFrame});
        // Stops the test before panel() is used, since the controller has no window when there is
        // no screen.
        ASSERT_NE(hud.controller->window(), nullptr);
        EXPECT_EQ(hud.panel().frame(), c.panel);
        EXPECT_EQ(CaptureWindowController::panelFrame(c.visibleFrame), c.panel);
    }
}

TEST(CaptureWindowController, MakesOneFloatingPanelThatTakesTheFocusOnEveryWorkspace) {
    HudFixture hud;
    EXPECT_EQ(hud.panels.made, 1);
    EXPECT_EQ(hud.panels.lastContent, hud.controller->view());
    const FloatingWindowOptions& options = hud.panel().options;
    EXPECT_TRUE(options.takesKeyboardFocus);
    EXPECT_TRUE(options.floating);
    EXPECT_TRUE(options.onAllWorkspaces);
    EXPECT_TRUE(options.hasShadow);
    EXPECT_FALSE(options.ignoresMouseEvents);
    // The largest size has to cover the tallest view: 190 is the height with the pill, and the
    // field's extra lines and the failure row come on top of it.
    EXPECT_EQ(options.largestSize, (Size{580, 190 + CaptureWindowView::maxFieldExtraHeight + CaptureWindowView::failureRowHeight}))
        << "a pill under three more lines, and a failed save's line";
    EXPECT_FALSE(hud.panel().isVisible());
    EXPECT_FALSE(hud.view().showParsedPill.get());
    EXPECT_TRUE(hud.view().showHints.get());
    EXPECT_FALSE(hud.view().textFieldFocused.get());

    hud.showAndSettle();
    hud.controller->hide();
    hud.time().advance(1);
    hud.showAndSettle();
    EXPECT_EQ(hud.panels.made, 1) << "the panel and its view are reused";
}

TEST(CaptureWindowController, WithoutAMainScreenShowAndHideDoNothing) {
    HudFixture hud(std::nullopt);
    EXPECT_EQ(hud.controller->window(), nullptr);
    EXPECT_EQ(hud.panels.made, 0);
    // Clears whatever the setup logged, so the check below sees only what show and hide write.
    hud.fx.f.log.clear();
    hud.controller->show();
    hud.time().advance(1);
    hud.controller->hide();
    hud.time().advance(1);
    EXPECT_TRUE(hud.fx.f.log.lines().empty());
    EXPECT_FALSE(hud.engine().isRecording.get());
    EXPECT_FALSE(hud.controller->saveInProgress());
}

TEST(CaptureWindowController, ShowFadesInFromZeroEveryTimeAndKeepsThePanelInPlace) {
    HudFixture hud;
    hud.controller->show();
    // The order matters: the panel is made transparent and resized before it is shown, so neither
    // the old alpha nor the old frame appears on screen. The height of 240 leaves the top at 575 +
    // 240 = 815.
    EXPECT_THAT(hud.panel().calls(), ElementsAre("setAlpha 0", "setFrame 430 575 580 240", "showAndFocus",
                                                 "animateAlpha 1 0.12 easeOut"));
    EXPECT_TRUE(hud.panel().isVisible());
    EXPECT_TRUE(hud.panel().hasKeyboardFocus());

    hud.panel().clearCalls();
    // A second show while the panel is visible restarts the fade from zero but sends no setFrame,
    // because the frame already fits the view.
    hud.controller->show();
    EXPECT_THAT(hud.panel().calls(),
                ElementsAre("setAlpha 0", "showAndFocus", "animateAlpha 1 0.12 easeOut"));
    EXPECT_EQ(hud.panel().frame(), (Rect{430, 575, 580, 240}));
    hud.time().advance(1);
    EXPECT_EQ(hud.panel().alphaValue(), 1);
}

// Only the bottom edge moves when the height changes. For heights 240, 150 and 190 the origin is
// 575, 665 and 625, and each sum is 815.
TEST(CaptureWindowController, ThePanelHangsFromItsTopEdgeAndFollowsTheViewHeight) {
    HudFixture hud;
    hud.showAndSettle();
    ASSERT_TRUE(hud.engine().speechEngine().isRecording.get());
    EXPECT_EQ(hud.view().hudHeight.get(), 240) << "empty, with the example chips";
    EXPECT_EQ(hud.panel().frame(), (Rect{430, 575, 580, 240}));

    hud.recognizer().partial("remind me to call mom");
    hud.time().runUntilIdle();
    EXPECT_FALSE(hud.view().showHints.get());
    EXPECT_EQ(hud.view().hudHeight.get(), 150) << "text, not parsed yet";
    EXPECT_EQ(hud.panel().frame(), (Rect{430, 665, 580, 150}));

    // Parsing waits for a pause after the text arrives, so the pill and its extra 40 of height
    // appear only once time has moved on.
    hud.time().advance(0.3);
    ASSERT_TRUE(hud.engine().parsedAction.get().has_value());
    EXPECT_EQ(hud.view().hudHeight.get(), 190) << "with the pill";
    EXPECT_EQ(hud.panel().frame(), (Rect{430, 625, 580, 190}));
    EXPECT_EQ(hud.panel().frame().maxY(), 815);
}

// Hiding keeps what was said: only a save or Escape discards it.
TEST(CaptureWindowController, HideDuringRecordingFadesOutThenOrdersOutAndKeepsTheText) {
    HudFixture hud;
    hud.showAndSettle();
    hud.recognizer().partial("buy milk");
    hud.time().runUntilIdle();
    ASSERT_TRUE(hud.engine().isRecording.get());
    hud.panel().clearCalls();

    hud.controller->hide();
    EXPECT_THAT(hud.panel().calls(), ElementsAre("animateAlpha 0 0.1 easeIn"));
    // One millisecond short of the 0.1 second fade, when nothing may have ended yet.
    hud.time().advance(0.099);
    EXPECT_TRUE(hud.panel().isVisible());
    EXPECT_TRUE(hud.engine().isRecording.get()) << "recording goes on during the fade";
    EXPECT_EQ(hud.engine().transcript.get(), "buy milk");

    hud.time().advance(0.001);
    // The panel is hidden only after the animation reports its end; hiding it earlier would cut
    // the fade short.
    EXPECT_THAT(hud.panel().calls(), ElementsAre("animateAlpha 0 0.1 easeIn", "animationDone 0", "hide"));
    EXPECT_FALSE(hud.panel().isVisible());
    EXPECT_FALSE(hud.engine().speechEngine().isRecording.get()) << "recording ends with the window";
    EXPECT_EQ(hud.engine().transcript.get(), "buy milk");
    EXPECT_EQ(hud.panel().alphaValue(), 0);
    hud.time().runUntilIdle();
    EXPECT_FALSE(hud.view().waveform.isAnimating());
}

TEST(CaptureWindowController, AShowDuringTheFadeOutKeepsThePanelOnScreen) {
    HudFixture hud;
    hud.showAndSettle();
    hud.controller->hide();
    hud.time().advance(0.05);
    hud.controller->show();
    // Runs well past the moment the first fade would have ended, so a leftover completion that
    // still hid the panel or stopped the recording would show up here.
    hud.time().advance(1);
    EXPECT_TRUE(hud.panel().isVisible());
    EXPECT_EQ(hud.panel().alphaValue(), 1);
    EXPECT_TRUE(hud.engine().speechEngine().isRecording.get()) << "the new appearance started recording";
}

TEST(CaptureWindowController, HideTellsWhenThePanelIsOffTheScreen) {
    HudFixture hud;
    int hidden = 0;
    hud.controller->hide([&] { ++hidden; });
    EXPECT_EQ(hidden, 1) << "at once when it is not shown";
    hud.showAndSettle();
    hud.controller->hide([&] { ++hidden; });
    hud.time().advance(0.099);
    EXPECT_EQ(hidden, 1);
    hud.time().advance(0.001);
    EXPECT_EQ(hidden, 2);
    EXPECT_FALSE(hud.view().onScreen.get());

    hud.showAndSettle();
    // The show below cancels this hide, and its callback is dropped rather than delayed: the count
    // stays at 2 even after the new fade-in is over.
    hud.controller->hide([&] { ++hidden; });
    hud.time().advance(0.05);
    hud.controller->show(); // shown again during the fade: not hidden after all
    hud.time().advance(1);
    EXPECT_EQ(hidden, 2);
    EXPECT_TRUE(hud.view().onScreen.get());
}

TEST(CaptureWindowController, ToldWhenTheLastSaveFinished) {
    HudFixture hud;
    int told = 0;
    // A callback registered while nothing is being saved runs before the call returns. The
    // returned value is kept in a variable for the rest of the test.
    auto none = hud.controller->whenSavesFinished([&] { ++told; });
    EXPECT_EQ(told, 1) << "at once when nothing is being saved";

    hud.showAndSettle();
    hud.type("take a screenshot of this error");
    hud.view().handleSubmit();
    EXPECT_TRUE(hud.controller->saveInProgress());
    auto pending = hud.controller->whenSavesFinished([&] { ++told; });
    // The save completes after three delays in a row, 0.45 seconds in total. At 0.449 there is no
    // note and no callback; the last millisecond brings both.
    hud.time().advance(0.1 + 0.15 + 0.2 - 0.001);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(hud.notesSaved(), 0u);
    hud.time().advance(0.001);
    EXPECT_EQ(hud.notesSaved(), 1u);
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(hud.controller->saveInProgress());
    hud.time().advance(1);
    EXPECT_EQ(told, 2) << "once";
}

} // namespace
} // namespace jotwing
