/*
 * Drives a CaptureWindowController with a fake panel that records the calls made on it, on the
 * same hand-driven clock as the engine. Showing the panel fades it in and starts recording; hiding
 * fades it out, and recording stops when the fade ends. In between, the panel's frame follows the
 * height the view asks for. Fades and saves finish later, so the tests step to 1 ms before a
 * deadline and then onto it, and check that a new show overrides a fade still running.
 */
#include "support/fixtures/capture_window_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace jotwing {
namespace {

using test::FakeFloatingWindow;
using test::CaptureWindowFixture;
using ::testing::ElementsAre;

// The y axis points up, and the panel hangs 60 below the top of the visible frame. In the second
// case x = (1920 - 580) / 2 = 670 and y = 48 + 1032 - 60 - 150 = 870. In the third, the frame's
// own origin is added: x = 1280 + 222 = 1502.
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
        CaptureWindowFixture captureWindow(ScreenFrames{c.visibleFrame, c.visibleFrame});
        ASSERT_NE(captureWindow.controller->window(), nullptr);
        EXPECT_EQ(captureWindow.panel().frame(), c.panel);
        EXPECT_EQ(CaptureWindowController::panelFrame(c.visibleFrame), c.panel);
    }
}

TEST(CaptureWindowController, MakesOneFloatingPanelThatTakesTheFocusOnEveryWorkspace) {
    CaptureWindowFixture captureWindow;
    EXPECT_EQ(captureWindow.panels.made, 1);
    EXPECT_EQ(captureWindow.panels.lastContent, captureWindow.controller->view());
    const FloatingWindowOptions& options = captureWindow.panel().options;
    EXPECT_TRUE(options.takesKeyboardFocus);
    EXPECT_TRUE(options.floating);
    EXPECT_TRUE(options.onAllWorkspaces);
    EXPECT_TRUE(options.hasShadow);
    EXPECT_FALSE(options.ignoresMouseEvents);
    // The upper limit has to cover every height the view can ask for: 190 with the pill, plus the
    // extra field lines and the failure row.
    EXPECT_EQ(options.largestSize, (Size{580, 190 + CaptureWindowView::maxFieldExtraHeight + CaptureWindowView::failureRowHeight}))
        << "a pill under three more lines, and a failed save's line";
    EXPECT_FALSE(captureWindow.panel().isVisible());
    EXPECT_FALSE(captureWindow.view().showParsedPill.get());
    EXPECT_TRUE(captureWindow.view().showHints.get());
    EXPECT_FALSE(captureWindow.view().textFieldFocused.get());

    captureWindow.showAndSettle();
    captureWindow.controller->hide();
    // Lets the fade-out finish, so that the second show starts from a hidden panel.
    captureWindow.time().advance(1);
    captureWindow.showAndSettle();
    EXPECT_EQ(captureWindow.panels.made, 1) << "the panel and its view are reused";
}

TEST(CaptureWindowController, WithoutAMainScreenShowAndHideDoNothing) {
    CaptureWindowFixture captureWindow(std::nullopt);
    EXPECT_EQ(captureWindow.controller->window(), nullptr);
    EXPECT_EQ(captureWindow.panels.made, 0);
    // Drops what construction logged, so that the empty log below speaks for show and hide alone.
    captureWindow.fx.f.log.clear();
    captureWindow.controller->show();
    captureWindow.time().advance(1);
    captureWindow.controller->hide();
    captureWindow.time().advance(1);
    EXPECT_TRUE(captureWindow.fx.f.log.lines().empty());
    EXPECT_FALSE(captureWindow.engine().isRecording.get());
    EXPECT_FALSE(captureWindow.controller->saveInProgress());
}

TEST(CaptureWindowController, ShowFadesInFromZeroEveryTimeAndKeepsThePanelInPlace) {
    CaptureWindowFixture captureWindow;
    captureWindow.controller->show();
    // Alpha goes to 0 before the panel appears, or it would flash at full strength. The frame
    // grows from 150 to 240 for the example chips while its top edge stays put: 665 + 150 = 575 +
    // 240 = 815.
    EXPECT_THAT(captureWindow.panel().calls(), ElementsAre("setAlpha 0", "setFrame 430 575 580 240", "showAndFocus",
                                                 "animateAlpha 1 0.12 easeOut"));
    EXPECT_TRUE(captureWindow.panel().isVisible());
    EXPECT_TRUE(captureWindow.panel().hasKeyboardFocus());

    captureWindow.panel().clearCalls();
    // A show on a visible panel restarts the fade but sets no frame, because the height already
    // fits.
    captureWindow.controller->show();
    EXPECT_THAT(captureWindow.panel().calls(),
                ElementsAre("setAlpha 0", "showAndFocus", "animateAlpha 1 0.12 easeOut"));
    EXPECT_EQ(captureWindow.panel().frame(), (Rect{430, 575, 580, 240}));
    captureWindow.time().advance(1);
    EXPECT_EQ(captureWindow.panel().alphaValue(), 1);
}

// The top edge stays at 815 through every change of height, so y is 815 minus the height: 575 for
// 240, 665 for 150 and 625 for 190.
TEST(CaptureWindowController, ThePanelHangsFromItsTopEdgeAndFollowsTheViewHeight) {
    CaptureWindowFixture captureWindow;
    captureWindow.showAndSettle();
    ASSERT_TRUE(captureWindow.engine().speechEngine().isRecording.get());
    EXPECT_EQ(captureWindow.view().windowHeight.get(), 240) << "empty, with the example chips";
    EXPECT_EQ(captureWindow.panel().frame(), (Rect{430, 575, 580, 240}));

    captureWindow.recognizer().partial("remind me to call mom");
    captureWindow.time().runUntilIdle();
    EXPECT_FALSE(captureWindow.view().showHints.get());
    EXPECT_EQ(captureWindow.view().windowHeight.get(), 150) << "text, not parsed yet";
    EXPECT_EQ(captureWindow.panel().frame(), (Rect{430, 665, 580, 150}));

    // The pill depends on a parsed record, so it appears when the 300 ms debounce ends and not
    // with the text.
    captureWindow.time().advance(0.3);
    ASSERT_TRUE(captureWindow.engine().parsedAction.get().has_value());
    EXPECT_EQ(captureWindow.view().windowHeight.get(), 190) << "with the pill";
    EXPECT_EQ(captureWindow.panel().frame(), (Rect{430, 625, 580, 190}));
    EXPECT_EQ(captureWindow.panel().frame().maxY(), 815);
}

// Hiding keeps what was said: only a save or Escape discards it.
TEST(CaptureWindowController, HideDuringRecordingFadesOutThenOrdersOutAndKeepsTheText) {
    CaptureWindowFixture captureWindow;
    captureWindow.showAndSettle();
    captureWindow.recognizer().partial("buy milk");
    captureWindow.time().runUntilIdle();
    ASSERT_TRUE(captureWindow.engine().isRecording.get());
    captureWindow.panel().clearCalls();

    captureWindow.controller->hide();
    EXPECT_THAT(captureWindow.panel().calls(), ElementsAre("animateAlpha 0 0.1 easeIn"));
    // The fade lasts 0.1 s. At 99 ms nothing but the animation may have started.
    captureWindow.time().advance(0.099);
    EXPECT_TRUE(captureWindow.panel().isVisible());
    EXPECT_TRUE(captureWindow.engine().isRecording.get()) << "recording goes on during the fade";
    EXPECT_EQ(captureWindow.engine().transcript.get(), "buy milk");

    captureWindow.time().advance(0.001);
    // The panel is ordered out after the animation reports its end. Hiding it earlier would cut
    // the fade short.
    EXPECT_THAT(captureWindow.panel().calls(), ElementsAre("animateAlpha 0 0.1 easeIn", "animationDone 0", "hide"));
    EXPECT_FALSE(captureWindow.panel().isVisible());
    EXPECT_FALSE(captureWindow.engine().speechEngine().isRecording.get()) << "recording ends with the window";
    EXPECT_EQ(captureWindow.engine().transcript.get(), "buy milk");
    EXPECT_EQ(captureWindow.panel().alphaValue(), 0);
    // The view learns of the stopped recording through the main queue, so the waveform needs one
    // more turn to come to rest.
    captureWindow.time().runUntilIdle();
    EXPECT_FALSE(captureWindow.view().waveform.isAnimating());
}

TEST(CaptureWindowController, AShowDuringTheFadeOutKeepsThePanelOnScreen) {
    CaptureWindowFixture captureWindow;
    captureWindow.showAndSettle();
    captureWindow.controller->hide();
    // Halfway through the 0.1 s fade, so its completion is still to come when show is called.
    captureWindow.time().advance(0.05);
    captureWindow.controller->show();
    // Goes far beyond the moment the old fade would have ended, to prove that its completion no
    // longer hides the panel.
    captureWindow.time().advance(1);
    EXPECT_TRUE(captureWindow.panel().isVisible());
    EXPECT_EQ(captureWindow.panel().alphaValue(), 1);
    EXPECT_TRUE(captureWindow.engine().speechEngine().isRecording.get()) << "the new appearance started recording";
}

TEST(CaptureWindowController, HideTellsWhenThePanelIsOffTheScreen) {
    CaptureWindowFixture captureWindow;
    int hidden = 0;
    // The panel has not been shown yet, so no animation will come to run the callback. Calling it
    // at once keeps a caller from waiting forever.
    captureWindow.controller->hide([&] { ++hidden; });
    EXPECT_EQ(hidden, 1) << "at once when it is not shown";
    captureWindow.showAndSettle();
    captureWindow.controller->hide([&] { ++hidden; });
    captureWindow.time().advance(0.099);
    EXPECT_EQ(hidden, 1);
    captureWindow.time().advance(0.001);
    EXPECT_EQ(hidden, 2);
    EXPECT_FALSE(captureWindow.view().onScreen.get());

    captureWindow.showAndSettle();
    captureWindow.controller->hide([&] { ++hidden; });
    captureWindow.time().advance(0.05);
    captureWindow.controller->show(); // shown again during the fade: not hidden after all
    captureWindow.time().advance(1);
    // The interrupted hide drops its callback for good, since the panel never left the screen.
    EXPECT_EQ(hidden, 2);
    EXPECT_TRUE(captureWindow.view().onScreen.get());
}

TEST(CaptureWindowController, ToldWhenTheLastSaveFinished) {
    CaptureWindowFixture captureWindow;
    int told = 0;
    auto none = captureWindow.controller->whenSavesFinished([&] { ++told; });
    EXPECT_EQ(told, 1) << "at once when nothing is being saved";

    captureWindow.showAndSettle();
    captureWindow.type("take a screenshot of this error");
    captureWindow.view().handleSubmit();
    EXPECT_TRUE(captureWindow.controller->saveInProgress());
    auto pending = captureWindow.controller->whenSavesFinished([&] { ++told; });
    // The waits between submit and save add up to 0.45 s, the first 0.1 s being the fade-out. At
    // 0.449 s nothing is stored and nobody has been told.
    captureWindow.time().advance(0.1 + 0.15 + 0.2 - 0.001);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(captureWindow.notesSaved(), 0u);
    captureWindow.time().advance(0.001);
    // The note is in the store by the time the waiting caller has been told.
    EXPECT_EQ(captureWindow.notesSaved(), 1u);
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(captureWindow.controller->saveInProgress());
    captureWindow.time().advance(1);
    EXPECT_EQ(told, 2) << "once";
}

} // namespace
} // namespace jotwing
