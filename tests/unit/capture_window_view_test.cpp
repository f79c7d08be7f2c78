/*
 * Steps a capture window through showing, typing, speech, saving, hiding and Escape on a
 * hand-moved clock, and checks what it shows, logs and stores at each step. Input goes in through
 * the fixture and the view's own methods; results are read from the view's properties, the panel's
 * recorded calls and the fake stores. Nothing delayed happens until a test advances the clock, so
 * each advance decides which of the parse, save, close and fade steps have run. Several tests
 * build a fresh fixture for each case, because text, log and saved items would otherwise carry
 * over.
 */
#include "capture_window/hint_pill.h"
#include "support/fixtures/capture_window_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::CaptureWindowFixture;
using test::localTime;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// The fixture's window and view are shared by the steps of one test; googletest builds a new
// instance for the next test, so nothing leaks between tests.
class HUDViewTest : public ::testing::Test {
protected:
    // A fixed morning gives phrases such as "tomorrow at 5 pm" one known meaning. The clock is set
    // before any window is shown, and work already due is run off so that it can't mix with a
    // test's own steps.
    HUDViewTest() {
        captureWindow.time().setNow(localTime(captureWindow.fx.f.calendar, 2026, 3, 4, 10, 30));
        captureWindow.time().runUntilIdle();
    }
    // Asks whether the line was logged at any time since the log was last cleared, not whether it
    // came last.
    bool logged(std::string_view line) const { return captureWindow.fx.f.log.contains(line); }
    // The lines logged from `first` on.
    std::vector<std::string> linesFrom(std::string_view first) const {
        // This is a copy of the log, and the result is built from it before it goes out of scope.
        // When `first` was not logged, find gives the end and the result is empty, so a matcher
        // that expects lines then fails.
        const auto lines = captureWindow.fx.f.log.lines();
        auto it = std::find(lines.begin(), lines.end(), first);
        return {it, lines.end()};
    }
    // Must stay declared before `view`: members are initialised in this order, and the reference
    // below is taken from this object.
    CaptureWindowFixture captureWindow;
    CaptureWindowView& view = captureWindow.view();
};

// The clock is stopped 1 ms short of each delay and then moved onto it, which pins both ends: 49 +
// 1 ms for the focus, then 49 + 1 ms more for the recording, 100 ms after the show.
TEST_F(HUDViewTest, AppearingFocusesTheFieldAfter50msAndRecordsAfter100ms) {
    captureWindow.controller->show();
    EXPECT_EQ(view.windowHeight.get(), 240);
    EXPECT_TRUE(view.showHints.get());
    captureWindow.time().advance(0.049);
    EXPECT_FALSE(view.textFieldFocused.get());
    captureWindow.time().advance(0.001);
    EXPECT_TRUE(view.textFieldFocused.get());
    EXPECT_TRUE(logged("✨ HUD ready - input focused"));
    EXPECT_FALSE(captureWindow.engine().speechEngine().isRecording.get());

    captureWindow.time().advance(0.049);
    EXPECT_FALSE(captureWindow.engine().speechEngine().isRecording.get());
    captureWindow.time().advance(0.001);
    EXPECT_TRUE(captureWindow.engine().speechEngine().isRecording.get());
    // The superset match ignores order and extra lines. Starting from the auto-start line is what
    // proves that these two came at or after it.
    EXPECT_THAT(linesFrom("🎤 Auto-starting recording on HUD appear"),
                testing::IsSupersetOf({"🎤 startRecording() called", "✅ Recording started successfully"}));
    // The speech engine's own flag is set already; the capture engine's flag and the meter are
    // checked only after the queued work has run.
    captureWindow.time().runUntilIdle();
    EXPECT_TRUE(captureWindow.engine().isRecording.get());
    EXPECT_TRUE(view.waveform.isAnimating());
    EXPECT_EQ(view.statusText.get(), CaptureWindowView::promptText);
}

// A parsed action decides first and gives 190 whatever the other two flags are. Without one, 240
// needs both hints and an empty field, and the other combinations give 150.
TEST_F(HUDViewTest, HeightFollowsHintsTextAndParsedAction) {
    struct Case {
        bool parsed;
        bool hints;
        bool empty;
        double height;
    } cases[] = {
        {false, true, true, 240}, {false, true, false, 150}, {false, false, true, 150},
        {false, false, false, 150}, {true, true, true, 190},  {true, false, false, 190},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureWindowView::windowHeightFor(c.parsed, c.hints, c.empty), c.height)
            << c.parsed << c.hints << c.empty;
}

// The extra height is added to the height for the current state: 150 + 23 = 173 before the parse,
// 190 + 23 = 213 after it. It belongs to the text, so it lives through a hide and goes with a
// discard.
TEST_F(HUDViewTest, AFieldOfSeveralLinesGrowsTheWindowUpToThreeMoreLines) {
    captureWindow.showAndSettle();
    // Text and extra height are set separately here: the text decides between 240, 150 and 190,
    // and the call below adds the further lines.
    captureWindow.engine().transcript = "first line\nsecond line";
    view.setTextFieldExtraHeight(23);
    EXPECT_EQ(view.windowHeight.get(), 150 + 23);
    captureWindow.time().advance(0.4); // the parse settles: a note
    ASSERT_TRUE(captureWindow.engine().parsedAction.get().has_value());
    EXPECT_EQ(view.windowHeight.get(), 190 + 23);
    EXPECT_EQ(captureWindow.panel().frame().height, 190 + 23) << "the window follows";
    // Far more than the limit, so the sum stops at 190 plus the maximum.
    view.setTextFieldExtraHeight(500);
    EXPECT_EQ(view.windowHeight.get(), 190 + CaptureWindowView::maxFieldExtraHeight) << "then the field scrolls";
    EXPECT_LE(view.windowHeight.get(), CaptureWindowView::largestHeight);
    // A negative height counts as zero; otherwise the window would shrink to 185.
    view.setTextFieldExtraHeight(-5);
    EXPECT_EQ(view.windowHeight.get(), 190);
    // Hidden, the text stays and so does its height; discarded, the next showing starts at one line.
    view.setTextFieldExtraHeight(46);
    captureWindow.controller->hide();
    captureWindow.time().advance(1);
    captureWindow.controller->show();
    EXPECT_EQ(view.windowHeight.get(), 190 + 46);
    // Closing discards the text, unlike the hide above, so the next show is back at the 240 of an
    // empty field with hints and not at 240 + 46.
    view.closeCaptureWindow();
    captureWindow.time().advance(1);
    captureWindow.controller->show();
    EXPECT_EQ(view.windowHeight.get(), 240);
    // New text gives a plain 150, which shows that the 46 of the discarded text was dropped and
    // not just left out while the field was empty.
    captureWindow.engine().transcript = "one line";
    EXPECT_EQ(view.windowHeight.get(), 150);
}

// Timeline from Return: parse at 0, save at 100 ms, text reset and fade begun at 250 ms, window
// hidden at 350 ms. The steps below stop at or just before these points.
TEST_F(HUDViewTest, ReturnBeforeTheParseSettledParsesAtOnceThenSavesAfter100ms) {
    captureWindow.showAndSettle();
    captureWindow.recognizer().partial("remind me to call mom tomorrow at 5 pm");
    // Delivers the spoken text without moving the clock, so the 300 ms parse delay has not passed
    // and there is still no action.
    captureWindow.time().runUntilIdle();
    ASSERT_FALSE(captureWindow.engine().parsedAction.get().has_value());
    // The calls made while showing are dropped, so the exact list checked further down starts at
    // Return.
    captureWindow.panel().clearCalls();

    view.handleSubmit();
    EXPECT_FALSE(captureWindow.engine().speechEngine().isRecording.get()) << "recording stops";
    ASSERT_TRUE(captureWindow.engine().parsedAction.get().has_value()) << "parsed at once";
    EXPECT_TRUE(view.showParsedPill.get());
    EXPECT_EQ(view.windowHeight.get(), 190);
    EXPECT_EQ(view.pillText.get(), "Reminder: Tomorrow at 5:00 PM");
    EXPECT_EQ(view.pillSymbolName.get(), "bell.fill");
    // The flag goes up at Return and not when the save runs, which covers the 100 ms in which the
    // text is confirmed but not stored yet.
    EXPECT_TRUE(view.saveInProgress.get());

    captureWindow.time().advance(0.099);
    EXPECT_EQ(captureWindow.remindersSaved(), 0u);
    captureWindow.time().advance(0.001);
    ASSERT_EQ(captureWindow.remindersSaved(), 1u);
    // The day word moves into the due date and leaves the title, while the time of day stays in
    // both.
    EXPECT_EQ(captureWindow.fx.reminders->reminders[0].title, "call mom at 5 pm");
    EXPECT_FALSE(view.showParsedPill.get());
    EXPECT_FALSE(view.saveInProgress.get());
    EXPECT_TRUE(captureWindow.panel().isVisible());

    captureWindow.time().advance(0.15); // then closeCaptureWindow: reset, and a fade of 0.1 s
    EXPECT_EQ(captureWindow.engine().transcript.get(), "");
    // Two calls and no third: the frame grew to 190 for the pill, and resetting the text does not
    // resize the window back while it fades.
    EXPECT_THAT(captureWindow.panel().calls(), ElementsAre("setFrame 430 625 580 190", "animateAlpha 0 0.1 easeIn"));
    captureWindow.time().advance(0.1);
    EXPECT_FALSE(captureWindow.panel().isVisible());
    // Counted again after the close, so a save repeated by the closing steps would show up.
    EXPECT_EQ(captureWindow.remindersSaved(), 1u);
}

// An action for the older text exists when Return comes, and the newer text has waited only 100 of
// its 300 ms. Saving the existing action would store "buy milk", so Return has to parse the
// current text first.
TEST_F(HUDViewTest, ReturnRightAfterMoreTypingSavesTheTextAsShown) {
    captureWindow.showAndSettle();
    captureWindow.type("buy milk");
    captureWindow.time().advance(0.4); // the pill shows "buy milk"
    ASSERT_TRUE(captureWindow.engine().parsedAction.get().has_value());
    captureWindow.type("buy milk and tea");
    captureWindow.time().advance(0.1); // Return within the 300 ms after the last key
    view.handleSubmit();
    captureWindow.time().advance(2);
    ASSERT_EQ(captureWindow.notesSaved(), 1u);
    std::vector<std::string> texts;
    // Entries with tags are skipped, which leaves the one untagged note to compare. The substring
    // match allows the stored text to hold more than the typed words.
    for (const auto& note : captureWindow.engine().notesEngine().fetchAllNotes().notes)
        if (!note.tags) texts.push_back(note.text.value_or(""));
    EXPECT_THAT(texts, ElementsAre(testing::HasSubstr("buy milk and tea")));
}

// The same sentence is parsed three times. "auto" reads the reminder out of its wording, while
// "note" overrides that wording. The setting is written before the window is shown.
TEST_F(HUDViewTest, ReturnBeforeTheParseFollowsTheDefaultActionSetting) {
    struct Case {
        const char* setting;
        ActionType type;
    } cases[] = {{"auto", ActionType::reminder}, {"note", ActionType::note}, {"reminder", ActionType::reminder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        CaptureWindowFixture fresh;
        fresh.fx.f.preferences.setString("defaultAction", c.setting);
        fresh.showAndSettle();
        fresh.type("remind me to call mom tomorrow at 5 pm");
        // No time passes between typing and Return, so the action checked below comes from the
        // parse that Return itself makes.
        fresh.view().handleSubmit();
        ASSERT_TRUE(fresh.engine().parsedAction.get().has_value());
        EXPECT_EQ(fresh.engine().parsedAction.get()->type, c.type);
    }
}

TEST_F(HUDViewTest, ReturnWithEmptyOrBlankTextDoesNothing) {
    // The last text is a no-break space, two bytes in UTF-8, which a test for plain ASCII blanks
    // would let through as content.
    for (const char* text : {"", " ", "  \t", "\u00a0"}) {
        // Wrapped in a string so that the contents are printed, quoted and escaped; otherwise the
        // blank cases could not be told apart in a failure message.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        captureWindow.showAndSettle();
        captureWindow.type(text);
        view.handleSubmit();
        captureWindow.time().advance(2);
        EXPECT_FALSE(captureWindow.engine().parsedAction.get().has_value());
        EXPECT_TRUE(captureWindow.panel().isVisible());
        // Recording goes on, so Return on blank text must be turned away before the step that
        // stops the microphone.
        EXPECT_TRUE(captureWindow.engine().speechEngine().isRecording.get());
        EXPECT_EQ(captureWindow.notesSaved(), 0u);
        // The absent line shows that the save step was not even entered; an attempt that failed
        // for want of an action would have logged it.
        EXPECT_FALSE(logged("❌ No parsed action to save"));
    }
}

// Return and the confirm button lead to the same save, and one key press can reach both. Whichever
// comes first has to claim the save, and the second must find it claimed, before the parse as well
// as after it.
TEST_F(HUDViewTest, OnePressSavesExactlyOnce) {
    using Press = std::function<void(CaptureWindowView&)>;
    const Press enter = [](CaptureWindowView& v) { v.handleSubmit(); };
    const Press confirm = [](CaptureWindowView& v) { v.saveAndClose(); };
    struct Case {
        const char* name;
        bool settled; // the 300 ms parse ran before the first press
        std::vector<Press> presses;
    } cases[] = {
        {"Return twice before the parse", false, {enter, enter}},
        {"Return then confirm before the parse", false, {enter, confirm}},
        {"Return twice with the pill", true, {enter, enter}},
        {"Return and the confirm button's Return", true, {enter, confirm}},
        {"confirm twice", true, {confirm, confirm}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWindowFixture fresh;
        fresh.showAndSettle();
        fresh.type("buy oat milk");
        // Exactly the parse delay, so the pill is up before the first press. In the other cases
        // the first press has to parse for itself.
        if (c.settled) fresh.time().advance(0.3);
        for (const auto& press : c.presses) {
            press(fresh.view());
            // In the cases without a settled parse the presses come at 0 and 50 ms and the save at
            // 100 ms, so the second one arrives while the first is still waiting.
            fresh.time().advance(0.05); // a fast second press, within the save's delays
        }
        // Long enough for a second save, if one had been queued, to run before the count.
        fresh.time().advance(2);
        EXPECT_EQ(fresh.notesSaved(), 1u);
        EXPECT_FALSE(fresh.panel().isVisible());
    }
}

// The capture has to wait until the window is off the screen, or the window would be in the
// picture. The process hook notes the panel's alpha at the moment the capture command runs, which
// proves the order and not just the result.
TEST_F(HUDViewTest, AScreenshotIsTakenAfterTheWindowIsGoneAndBeforeTheSave) {
    std::vector<std::string> events;
    captureWindow.fx.processes.onRun = [&](const std::string&, const std::vector<std::string>& arguments) {
        events.push_back("capture, panel alpha " + test::FakeFloatingWindow::number(captureWindow.panel().alphaValue()) +
                         (captureWindow.panel().animating() ? " fading" : ""));
        // The last argument is taken as the output path. The hook writes just the eight-byte PNG
        // signature there, in binary mode so that its line-end bytes stay as they are.
        std::ofstream(arguments.back(), std::ios::binary) << "\x89PNG\r\n\x1a\n";
    };
    captureWindow.showAndSettle();
    captureWindow.type("screenshot this error for the bug report");
    captureWindow.time().advance(0.3);
    ASSERT_TRUE(captureWindow.engine().parsedAction.get()->needsScreenshot);
    EXPECT_EQ(view.pillSymbolName.get(), "photo.on.rectangle");
    // Cleared after the pill has resized the window, so the list holds only what the save does to
    // the panel.
    captureWindow.panel().clearCalls();
    const auto start = captureWindow.time().now();

    view.saveAndClose();
    EXPECT_TRUE(logged("📸 Screenshot needed - hiding HUD first"));
    EXPECT_FALSE(view.showParsedPill.get());
    // This fade takes 0.15 s where a normal close takes 0.1 s, which lets other tests tell the two
    // apart by the recorded call.
    EXPECT_THAT(captureWindow.panel().calls(), ElementsAre("animateAlpha 0 0.15 easeIn"));
    // One millisecond before 0.15 + 0.2 = 0.35 s. A capture started at the end of the fade,
    // without the further delay, would already be in `events`.
    captureWindow.time().advance(0.349);
    EXPECT_TRUE(events.empty()) << "the fade (0.15 s) and the delay (0.2 s) come first";
    captureWindow.time().advance(0.001);
    EXPECT_THAT(events, ElementsAre("capture, panel alpha 0"));
    EXPECT_EQ(captureWindow.time().now() - start, seconds(0.35));
    EXPECT_EQ(captureWindow.notesSaved(), 1u);
    EXPECT_THAT(linesFrom("📸 Screenshot requested, capturing after HUD hide..."),
                testing::IsSupersetOf({"📝 Saving as note with screenshot...", "✅ Screenshot saved, closing HUD"}));
    // After the fade there is only its end and the hide: a successful save neither brings the
    // window back nor fades it a second time.
    EXPECT_THAT(captureWindow.panel().calls(), ElementsAre("animateAlpha 0 0.15 easeIn", "animationDone 0", "hide"));
    EXPECT_EQ(captureWindow.engine().transcript.get(), "");
    EXPECT_FALSE(view.saveInProgress.get());
}

// The text would become a reminder if it were parsed and saved, and both stores are checked for
// it. The same window is used for both rounds, so the second also shows that closing left it fit
// for use.
TEST_F(HUDViewTest, EscapeResetsAtOnceAndClosesWithoutSaving) {
    for (bool withPill : {false, true}) {
        SCOPED_TRACE(withPill ? "with the pill" : "before the parse");
        captureWindow.showAndSettle();
        captureWindow.type("remind me to water the plants tonight");
        if (withPill) captureWindow.time().advance(0.3);
        captureWindow.panel().clearCalls();

        view.closeCaptureWindow();
        EXPECT_EQ(captureWindow.engine().transcript.get(), "");
        EXPECT_FALSE(captureWindow.engine().parsedAction.get().has_value());
        EXPECT_FALSE(captureWindow.engine().speechEngine().isRecording.get());
        // The fade is the only call: the reset text and the vanished pill do not resize the window
        // on its way out.
        EXPECT_THAT(captureWindow.panel().calls(), ElementsAre("animateAlpha 0 0.1 easeIn"));
        captureWindow.time().advance(0.1);
        EXPECT_FALSE(captureWindow.panel().isVisible());
        // Outlasts the 300 ms parse and the 100 ms save wait, so a timer left behind by the close
        // would have run by now.
        captureWindow.time().advance(1);
        EXPECT_EQ(captureWindow.remindersSaved(), 0u);
        EXPECT_EQ(captureWindow.notesSaved(), 0u);
    }
}

// Once confirmed, a capture is no longer Escape's to discard. For the plain note the two presses
// fall at 50 ms, before the save at 100 ms, and at 200 ms, between the save and the close at 250
// ms.
TEST_F(HUDViewTest, EscapeAfterTheConfirmationDoesNotLoseTheCapture) {
    for (bool screenshot : {false, true}) {
        SCOPED_TRACE(screenshot ? "screenshot" : "plain note");
        CaptureWindowFixture fresh;
        fresh.showAndSettle();
        fresh.type(screenshot ? "screenshot the chart" : "call the plumber");
        fresh.view().handleSubmit();
        fresh.time().advance(0.05);
        fresh.view().closeCaptureWindow();
        fresh.time().advance(0.15);
        fresh.view().closeCaptureWindow();
        fresh.time().advance(2);
        EXPECT_EQ(fresh.notesSaved(), 1u);
        EXPECT_FALSE(fresh.panel().isVisible());
    }
}

// Hiding normally keeps unsaved text, but here it is already confirmed: it must be saved once and
// then be gone. The times lie before the 100 ms save wait ends (0 and 50 ms), just after it (120
// ms) and well after it (300 ms).
TEST_F(HUDViewTest, TheHotkeyClosingTheWindowDuringASaveDoesNotLoseTheCapture) {
    for (double after : {0.0, 0.05, 0.12, 0.3}) {
        SCOPED_TRACE(after);
        CaptureWindowFixture fresh;
        fresh.showAndSettle();
        fresh.type("screenshot the dashboard");
        fresh.view().handleSubmit();
        fresh.time().advance(after);
        fresh.controller->hide();
        fresh.time().advance(2);
        EXPECT_EQ(fresh.notesSaved(), 1u);
        EXPECT_FALSE(fresh.panel().isVisible());
        // Text left here would come back at the next show as if it had not been saved, and a
        // second Return would store it again.
        EXPECT_EQ(fresh.engine().transcript.get(), "");
        EXPECT_FALSE(fresh.view().saveInProgress.get());

        fresh.showAndSettle(); // the next capture starts clean
        EXPECT_TRUE(fresh.panel().isVisible());
        EXPECT_FALSE(fresh.engine().parsedAction.get().has_value());
    }
}

// A show while a save is waiting must not throw the text away or offer it again. The save is done
// inside the show call: the count is 1 before the clock has moved.
TEST_F(HUDViewTest, ShownAgainBeforeTheConfirmedSaveRanSavesFirst) {
    captureWindow.showAndSettle();
    captureWindow.type("call the dentist");
    view.handleSubmit();
    captureWindow.controller->show(); // the hotkey's show request, within the 0.1 s wait
    EXPECT_EQ(captureWindow.notesSaved(), 1u);
    EXPECT_FALSE(view.saveInProgress.get()) << "nothing left for a quit to wait for";
    EXPECT_EQ(captureWindow.engine().transcript.get(), "") << "the new appearance starts empty";
    // The steps queued by the Return would run in this time. They must neither save again nor
    // close the window that was just reopened.
    captureWindow.time().advance(2);
    EXPECT_EQ(captureWindow.notesSaved(), 1u);
    EXPECT_TRUE(captureWindow.panel().isVisible());
}

// Hiding the window (the hotkey, Flow Mode) keeps text that was not saved; the next show brings it
// back as it was, without a recording that would replace it. Escape and a save discard it.
TEST_F(HUDViewTest, TextThatWasNotSavedSurvivesHidingUntilEscapeOrASave) {
    // `notes` is the number of saved notes expected after the discard: none after Escape, one
    // after Return.
    struct Case {
        const char* name;
        bool spoken;
        std::function<void(CaptureWindowFixture&)> discard;
        std::size_t notes;
    } cases[] = {
        {"typed, then Escape", false, [](CaptureWindowFixture& h) { h.view().closeCaptureWindow(); }, 0},
        {"spoken, then Escape", true, [](CaptureWindowFixture& h) { h.view().closeCaptureWindow(); }, 0},
        {"typed, then Return", false, [](CaptureWindowFixture& h) { h.view().handleSubmit(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWindowFixture fresh;
        fresh.showAndSettle();
        if (c.spoken) {
            // Recognised speech arrives through the queue and needs a run to reach the transcript;
            // typed text is there as soon as the call returns.
            fresh.recognizer().partial("buy oat milk");
            fresh.time().runUntilIdle();
        } else {
            fresh.type("buy oat milk");
        }
        // Lets the parse settle before the hide, so that the action and its pill have to come back
        // too.
        fresh.time().advance(0.3);
        fresh.controller->hide();
        fresh.time().advance(1);
        ASSERT_FALSE(fresh.panel().isVisible());
        EXPECT_FALSE(fresh.engine().speechEngine().isRecording.get());
        EXPECT_EQ(fresh.engine().transcript.get(), "buy oat milk");
        EXPECT_TRUE(fresh.fx.f.log.contains("📝 Keeping the unsaved text for the next time the window opens"));

        // Settling goes past the moment at which an empty window starts to record, so the check
        // below that nothing records means the start was skipped and not just still to come.
        fresh.showAndSettle();
        EXPECT_EQ(fresh.engine().transcript.get(), "buy oat milk");
        ASSERT_TRUE(fresh.engine().parsedAction.get().has_value());
        EXPECT_TRUE(fresh.view().showParsedPill.get());
        EXPECT_FALSE(fresh.view().showHints.get());
        EXPECT_EQ(fresh.view().windowHeight.get(), 190);
        EXPECT_EQ(fresh.panel().frame().height, 190);
        EXPECT_TRUE(fresh.view().textFieldFocused.get());
        EXPECT_FALSE(fresh.engine().speechEngine().isRecording.get()) << "no recording over the text";
        EXPECT_TRUE(fresh.fx.f.log.contains("📝 Showing the text that was not saved"));

        c.discard(fresh);
        fresh.time().advance(1);
        EXPECT_FALSE(fresh.panel().isVisible());
        EXPECT_EQ(fresh.notesSaved(), c.notes);
        // With the text gone the window behaves like new again, automatic recording included. The
        // note count after it shows that the saved text is not stored a second time.
        fresh.showAndSettle();
        EXPECT_EQ(fresh.engine().transcript.get(), "") << "the next capture starts empty";
        EXPECT_TRUE(fresh.engine().speechEngine().isRecording.get());
        EXPECT_EQ(fresh.notesSaved(), c.notes);
    }
}

// A save that misses a place keeps the window open with the text and a line that says where it
// went and where not, and why; Return tries the missed places again, and closes once they took it.
TEST_F(HUDViewTest, AFailedSaveKeepsTheTextInTheWindowWithTheReason) {
    // `breakIt` makes the save fail and `mendIt` removes the cause. The notes folder needs no
    // mending: its one queued failure is used up by the first write, so the second goes through.
    struct Case {
        const char* name;
        const char* text;
        std::function<void(CaptureWindowFixture&)> breakIt;
        std::function<void(CaptureWindowFixture&)> mendIt;
        const char* line;
    } cases[] = {
        {"notes folder", "buy oat milk",
         [](CaptureWindowFixture& h) { h.fx.notesWriter.results.push_back(NoteWriteResult::failure("Not a directory")); }, {},
         "Saved in Jotwing, not in the notes folder: Not a directory"},
        {"reminder store", "remind me to call mom tomorrow",
         [](CaptureWindowFixture& h) { h.fx.reminders->reminderSaveError = "database is locked"; },
         [](CaptureWindowFixture& h) { h.fx.reminders->reminderSaveError.reset(); },
         "Not saved in Jotwing's reminders: database is locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWindowFixture fresh;
        fresh.showAndSettle();
        c.breakIt(fresh);
        fresh.type(c.text);
        fresh.view().handleSubmit();
        // Well past the 350 ms in which a successful save would have hidden the window.
        fresh.time().advance(2);

        EXPECT_TRUE(fresh.panel().isVisible()) << "the window stays";
        EXPECT_EQ(fresh.engine().transcript.get(), c.text);
        EXPECT_EQ(fresh.view().failureText.get(), c.line);
        EXPECT_TRUE(fresh.view().showParsedPill.get());
        // 190 for the pill and 30 more for the failure line.
        EXPECT_EQ(fresh.view().windowHeight.get(), 220);
        EXPECT_EQ(fresh.panel().frame().height, 220);
        EXPECT_FALSE(fresh.view().saveInProgress.get());
        EXPECT_TRUE(fresh.fx.f.log.hasWarning(std::string("Keeping the text in the capture window: ") + c.line));
        fresh.time().runUntilIdle();
        EXPECT_TRUE(fresh.fx.alerts.shown.empty()) << "the window says it; no alert takes its keyboard";

        // Hidden and shown again, it still says why.
        fresh.controller->hide();
        fresh.time().advance(1);
        fresh.showAndSettle();
        EXPECT_EQ(fresh.view().failureText.get(), c.line);

        // An empty function tests false, so the case without a mending step goes straight to the
        // retry.
        if (c.mendIt) c.mendIt(fresh);
        fresh.view().handleSubmit();
        fresh.time().advance(1);
        EXPECT_FALSE(fresh.panel().isVisible());
        EXPECT_EQ(fresh.view().failureText.get(), "");
        // In the folder case the note reached Jotwing at the first try, so the retry must write
        // only the missed place; storing it again would make this 2.
        EXPECT_EQ(fresh.notesSaved() + fresh.remindersSaved(), 1u) << "saved once";
    }
}

// The window is already hidden when the write fails, so it has to come back for the reason to be
// seen. Just one failure is queued, which lets the retry below succeed.
TEST_F(HUDViewTest, AScreenshotSaveThatFailsBringsTheWindowBackWithTheText) {
    captureWindow.fx.screenshotToolWorks(true);
    captureWindow.fx.notesWriter.results.push_back(NoteWriteResult::failure("Permission denied"));
    captureWindow.showAndSettle();
    captureWindow.type("screenshot the dashboard");
    captureWindow.time().advance(0.3);
    view.saveAndClose();
    captureWindow.time().advance(0.15 + 0.2);
    EXPECT_TRUE(captureWindow.panel().isVisible());
    EXPECT_EQ(captureWindow.panel().alphaValue(), 1) << "faded in again";
    EXPECT_EQ(captureWindow.engine().transcript.get(), "screenshot the dashboard");
    EXPECT_EQ(view.failureText.get(), "Saved in Jotwing, not in the notes folder: Permission denied");
    // A return after a failure focuses the field again after its short delay, so Return works
    // without a click.
    captureWindow.time().advance(0.1);
    EXPECT_TRUE(view.textFieldFocused.get());

    // Tried again at once, with the screenshot already taken: no second fade.
    captureWindow.panel().clearCalls();
    view.handleSubmit();
    // The 0.15 s fade clears the screen for a capture. Its absence means that the retry reuses the
    // picture; the usual 0.1 s closing fade may still follow.
    EXPECT_THAT(captureWindow.panel().calls(), Not(Contains("animateAlpha 0 0.15 easeIn")));
    captureWindow.time().advance(1);
    EXPECT_FALSE(captureWindow.panel().isVisible());
    EXPECT_EQ(captureWindow.notesSaved(), 1u);
    std::size_t attached = 0;
    // Adds 1 for each command with an attachment: one from the failed write and one from the
    // retry. A retry that lost the picture would leave this at 1.
    for (const auto& command : captureWindow.fx.notesWriter.commands) attached += command.attachmentPath.has_value();
    EXPECT_EQ(attached, 2u) << "the same screenshot both times";
}

// Misses in the note store and in the daily log are both called Jotwing when they come together,
// and the first one gives the reason. The daily log is named only when it alone was missed. A
// screenshot miss with no reason is passed over for the next miss.
TEST_F(HUDViewTest, TheFailureLineSaysWhereTheTextIsAndWhereNot) {
    const SaveMiss store{SavePlace::noteStore, "database or disk is full"};
    const SaveMiss daily{SavePlace::dailyLog, "database is locked"};
    const SaveMiss folder{SavePlace::notesFolder, "cannot create /home/ann/Notes/Jotwing: Not a directory"};
    const SaveMiss shot{SavePlace::screenshot, ""};
    const SaveMiss reminders{SavePlace::reminderStore, "the list \"Jotwing Inbox\" is not available"};
    struct Case {
        std::vector<SaveMiss> misses;
        std::vector<SavePlace> reached;
        const char* line;
    } cases[] = {
        {{store, daily}, {SavePlace::notesFolder}, "Saved in the notes folder, not in Jotwing: database or disk is full"},
        {{store, daily, folder}, {}, "Not saved in Jotwing or the notes folder: database or disk is full"},
        {{shot, folder}, {SavePlace::screenshot, SavePlace::noteStore, SavePlace::dailyLog},
         "Saved in Jotwing, not in the notes folder: cannot create ~/Notes/Jotwing: Not a directory"},
        {{daily}, {SavePlace::noteStore, SavePlace::notesFolder},
         "Saved in Jotwing and the notes folder, not in today's daily log: database is locked"},
        {{reminders}, {}, "Not saved in Jotwing's reminders: the list \"Jotwing Inbox\" is not available"},
    };
    for (const auto& c : cases) {
        SaveOutcome outcome;
        outcome.misses = c.misses;
        EXPECT_EQ(CaptureWindowView::failureLine(outcome, c.reached, "/home/ann"), c.line);
    }
    SaveOutcome outcome;
    // This path begins with the same characters as the home folder but goes on within the same
    // name. Plain prefix replacement would give "~a/Notes", so the match has to end at a folder
    // boundary.
    outcome.misses = {{SavePlace::notesFolder, "cannot create /home/anna/Notes: Permission denied"}};
    EXPECT_EQ(CaptureWindowView::failureLine(outcome, {}, "/home/ann"), "Not saved in the notes folder: cannot create "
                                                              "/home/anna/Notes: Permission denied")
        << "only the home folder itself is written ~";
}

// The focus change is logged whether or not something records; the stop line appears only when
// there was a recording to stop.
TEST_F(HUDViewTest, LosingTheFocusStopsARecording) {
    struct Case {
        bool recording;
        std::vector<std::string> lines;
    } cases[] = {
        {true, {"🔄 Focus changed - old: true, new: false", "🛑 Input unfocused - stopping recording"}},
        {false, {"🔄 Focus changed - old: true, new: false"}},
    };
    for (const auto& c : cases) {
        CaptureWindowFixture fresh;
        fresh.showAndSettle();
        if (!c.recording) {
            // The window starts recording by itself, so the second case first has to switch it
            // off.
            fresh.view().toggleRecording();
            fresh.time().runUntilIdle();
        }
        ASSERT_EQ(fresh.engine().isRecording.get(), c.recording);
        fresh.fx.f.log.clear();
        fresh.view().setTextFieldFocused(false);
        const auto lines = fresh.fx.f.log.lines();
        // Guards the range below, which would run past the end of a shorter log. Only the first
        // lines are compared, as stopping may log more.
        ASSERT_GE(lines.size(), c.lines.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(c.lines.size())), c.lines);
        EXPECT_FALSE(fresh.engine().speechEngine().isRecording.get());
        EXPECT_FALSE(fresh.view().textFieldFocused.get());

        fresh.fx.f.log.clear();
        fresh.view().setTextFieldFocused(false);
        EXPECT_TRUE(fresh.fx.f.log.lines().empty()) << "no change, no line";
    }
}

// Starts from the automatic recording, so the first press stops and the second starts. The queue
// is run after each, as the engine's flag and the meter are read only once it is empty.
TEST_F(HUDViewTest, TheMicrophoneButtonTogglesRecording) {
    captureWindow.showAndSettle();
    ASSERT_TRUE(captureWindow.engine().isRecording.get());
    view.toggleRecording();
    captureWindow.time().runUntilIdle();
    EXPECT_FALSE(captureWindow.engine().isRecording.get());
    EXPECT_FALSE(view.waveform.isAnimating());
    view.toggleRecording();
    captureWindow.time().runUntilIdle();
    EXPECT_TRUE(captureWindow.engine().isRecording.get());
    EXPECT_TRUE(view.waveform.isAnimating());
}

// A partial result is the whole text heard so far, so it takes the place of the field's content
// and is not appended to it.
TEST_F(HUDViewTest, SpeechReplacesWhatWasTypedWhileRecording) {
    captureWindow.showAndSettle();
    captureWindow.type("typed words");
    captureWindow.recognizer().partial("spoken words");
    captureWindow.time().runUntilIdle();
    EXPECT_EQ(captureWindow.engine().transcript.get(), "spoken words");
}

// Each case removes one of the two things that recording needs. The window must say which one is
// missing, log it as a warning and still save what is typed.
TEST_F(HUDViewTest, WithoutMicrophoneOrSpeechModelTheWindowTakesTyping) {
    struct Case {
        const char* name;
        PermissionStatus microphone;
        bool model;
        std::string_view status;
        const char* line;
    } cases[] = {
        {"no microphone", PermissionStatus::restricted, true, CaptureWindowView::noMicrophoneText, "⚠️ No microphone - typing only"},
        {"no speech model", PermissionStatus::granted, false, CaptureWindowView::noSpeechModelText, "⚠️ No speech model - typing only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The speech model is chosen when the fixture is built, the microphone's status just
        // after. Both have to be set before the show, which is when recording would start.
        CaptureWindowFixture fresh(CaptureWindowFixture::defaultScreen(), c.model);
        fresh.microphone.status = c.microphone;
        fresh.showAndSettle();
        EXPECT_FALSE(fresh.engine().speechEngine().isRecording.get());
        EXPECT_EQ(fresh.view().statusText.get(), c.status);
        EXPECT_TRUE(fresh.fx.f.log.contains(c.line));
        EXPECT_EQ(fresh.fx.f.log.levelOf(c.line), LogLevel::warning) << "typing still works";

        fresh.type("remind me to call mom tomorrow at 5 pm");
        fresh.view().handleSubmit();
        fresh.time().advance(1);
        EXPECT_EQ(fresh.remindersSaved(), 1u);
        EXPECT_FALSE(fresh.panel().isVisible());
    }
}

// The start itself fails here, not the permission check, and the user gets the same text as for a
// missing microphone.
TEST_F(HUDViewTest, AFailedMicrophoneStartSaysSo) {
    captureWindow.fx.audioEngines.engine->startError = "Connection refused";
    captureWindow.showAndSettle();
    EXPECT_FALSE(captureWindow.engine().speechEngine().isRecording.get());
    EXPECT_EQ(view.statusText.get(), CaptureWindowView::noMicrophoneText);
}

// The type is looked at before the screenshot flag, so a reminder keeps its bell even with a
// screenshot; the flag changes the symbol of notes only.
TEST_F(HUDViewTest, ThePillSymbolSaysWhatWillBeSaved) {
    struct Case {
        ActionType type;
        bool screenshot;
        std::string_view symbol;
    } cases[] = {
        {ActionType::reminder, false, "bell.fill"},
        {ActionType::reminder, true, "bell.fill"},
        {ActionType::note, true, "photo.on.rectangle"},
        {ActionType::note, false, "note.text"},
    };
    for (const auto& c : cases) {
        ParsedAction action;
        action.type = c.type;
        action.needsScreenshot = c.screenshot;
        EXPECT_EQ(CaptureWindowView::pillSymbol(action), c.symbol);
    }
}

TEST_F(HUDViewTest, TheHintsAreTheFourExamplePhrases) {
    EXPECT_EQ(hintsTitle, "Try saying...");
    // The rows are flattened into "icon text" strings, so the order is checked but not how the
    // chips are divided into rows.
    std::vector<std::string> chips;
    for (const auto& row : captureWindowHintRows)
        for (const auto& chip : row) chips.push_back(std::string(chip.icon) + " " + std::string(chip.text));
    EXPECT_THAT(chips, ElementsAre("note.text Quick meeting note", "photo.on.rectangle Screenshot this",
                                   "bell Remind me tomorrow", "clock Call John at 3pm"));
}

// Repeats the cycle so that a timer leaked at each close would add up. The 0.2 s outlasts the
// closing fade of 0.1 s.
TEST_F(HUDViewTest, ClosingStopsTheMeterAndLeavesNoTimers) {
    for (int i = 0; i < 20; ++i) {
        captureWindow.showAndSettle();
        ASSERT_TRUE(view.waveform.isAnimating());
        view.closeCaptureWindow();
        captureWindow.time().advance(0.2);
        ASSERT_FALSE(view.waveform.isAnimating());
    }
    // One-shot timers still waiting run out in this time, so whatever is pending afterwards would
    // be a timer that keeps renewing itself.
    captureWindow.time().advance(5);
    EXPECT_EQ(captureWindow.time().pendingCount(), 0u);
}

} // namespace
} // namespace jotwing
