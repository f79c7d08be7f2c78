/*
 * Runs a CaptureEngine on a hand-driven clock with faked services and follows a capture from text
 * to storage. Typed or recognised text lands in the transcript, is parsed into parsedAction 300 ms
 * after it settles, and a save carries that record to the note store, daily log and notes folder,
 * or to the reminder store. Tests therefore set the text, advance the clock by 0.3 s and then
 * save, or assign parsedAction directly to skip the wait. The later tests cover what a save
 * reports and logs, who keeps the engine alive, and how a failed save is retried.
 */
#include "support/fixtures/capture_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace jotwing {
namespace {

using test::CaptureFixture;
using test::localTime;

// Matches the raw JSON fragment, closing quote included, so a longer event name with the same
// beginning is not counted. It depends on the bodies having no space after the colon. Whole bodies
// are returned, so callers can count them and also search them for properties.
std::vector<std::string> eventsNamed(const CaptureFixture& fx, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& body : fx.analyticsBodies())
        if (body.find("\"event\":\"" + std::string(name) + "\"") != std::string::npos) out.push_back(body);
    return out;
}

// Fixes the clock at 10:30 on 4 March 2026, so that relative dates have known answers: "tomorrow"
// is 5 March.
class CaptureEngineTest : public ::testing::Test {
protected:
    CaptureEngineTest() {
        fx.f.time.setNow(localTime(fx.f.calendar, 2026, 3, 4, 10, 30));
        // Runs whatever is already queued, so that a test begins with a quiet main queue.
        fx.f.time.runUntilIdle();
    }
    CaptureFixture fx;
    // Bound to the object fx owns, so it must be declared after fx: members are initialised in
    // declaration order. Tests that drop the engine build their own fixture instead, as this
    // reference would dangle.
    CaptureEngine& engine = *fx.engine;
};

TEST_F(CaptureEngineTest, StartsIdle) {
    EXPECT_EQ(engine.transcript.get(), "");
    EXPECT_FALSE(engine.isRecording.get());
    EXPECT_FALSE(engine.parsedAction.get().has_value());
    EXPECT_EQ(engine.audioLevel.get(), 0.0f);
}

TEST_F(CaptureEngineTest, ParsesTheTranscript300MillisecondsAfterItSettles) {
    engine.transcript = "remind me to call mom";
    fx.f.time.advance(0.2);
    engine.transcript = "remind me to call mom tomorrow"; // typing on within 300 ms delays the parse
    // At the end of this step 499 ms have passed since the first text but 299 ms since the second,
    // so a timer that the second edit had failed to restart would have parsed already.
    fx.f.time.advance(0.299);
    EXPECT_FALSE(engine.parsedAction.get().has_value());

    fx.f.time.advance(0.001);
    ASSERT_TRUE(engine.parsedAction.get().has_value());
    const ParsedAction& action = *engine.parsedAction.get();
    EXPECT_EQ(action.type, ActionType::reminder);
    EXPECT_EQ(action.title, "call mom");
    EXPECT_EQ(action.datetime, localTime(fx.f.calendar, 2026, 3, 5));
    EXPECT_FALSE(action.hasTimeOfDay) << "a day, no time of day";

    // Saved as the day alone.
    engine.saveAction();
    ASSERT_EQ(fx.reminders->reminders.size(), 1u);
    ASSERT_TRUE(fx.reminders->reminders[0].dueDateComponents);
    // Holds a date and no hour, because the text named a day without a time.
    DueDateComponents day;
    day.year = 2026;
    day.month = 3;
    day.day = 5;
    EXPECT_EQ(*fx.reminders->reminders[0].dueDateComponents, day);
}

TEST_F(CaptureEngineTest, ClearingTheTextKeepsThePreviousRecord) {
    engine.transcript = "buy milk";
    fx.f.time.advance(0.3);
    ASSERT_TRUE(engine.parsedAction.get().has_value());
    engine.transcript = "";
    // Well past the 300 ms debounce, so the empty text has had its chance to replace the record
    // and did not.
    fx.f.time.advance(1.0);
    ASSERT_TRUE(engine.parsedAction.get().has_value());
    EXPECT_EQ(engine.parsedAction.get()->body, "buy milk");
}

TEST_F(CaptureEngineTest, BlankTextIsNeverParsed) {
    // The last entry is a no-break space and an em space. In UTF-8 both take several bytes, so a
    // check that looks at single ASCII bytes would take them for text.
    for (const char* blank : {" ", "   ", "\t\n", "\u00a0\u2003"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(blank)));
        // A record survives a change to blank text, so without this reset one wrongly parsed entry
        // would make the later entries fail too.
        engine.reset();
        engine.transcript = blank;
        fx.f.time.advance(1.0);
        EXPECT_FALSE(engine.parsedAction.get().has_value());
    }
    // The control case: surrounding blanks do not stop a parse as long as something else is there.
    engine.transcript = " x ";
    fx.f.time.advance(0.3);
    EXPECT_TRUE(engine.parsedAction.get().has_value()) << "text with a letter is parsed";
}

TEST_F(CaptureEngineTest, MirrorsTheSpeechEngineOneTurnLater) {
    // The speech engine changes its own state at once, while the capture engine copies it in a
    // task posted to the main queue. Each runUntilIdle below gives that task its turn without
    // moving on to the parse.
    engine.speechEngine().startRecording();
    ASSERT_TRUE(engine.speechEngine().isRecording.get());
    EXPECT_FALSE(engine.isRecording.get()) << "not within the same turn";
    fx.f.time.runUntilIdle();
    EXPECT_TRUE(engine.isRecording.get());

    fx.recognizers.recognizer->partial("go forward");
    EXPECT_EQ(engine.transcript.get(), "") << "re-posted, not assigned in the callback";
    fx.f.time.runUntilIdle();
    EXPECT_EQ(engine.transcript.get(), "go forward");

    // A final result both replaces the partial text and ends the recording, which the mirrored
    // flag shows after the next turn.
    fx.recognizers.recognizer->final("go forward ten meters");
    fx.f.time.runUntilIdle();
    EXPECT_EQ(engine.transcript.get(), "go forward ten meters");
    EXPECT_FALSE(engine.isRecording.get());

    // Mirrored speech goes through the same debounce as typed text. Nothing in it asks for a
    // reminder, so it becomes a note.
    fx.f.time.advance(0.3);
    ASSERT_TRUE(engine.parsedAction.get().has_value());
    EXPECT_EQ(engine.parsedAction.get()->type, ActionType::note);
}

TEST_F(CaptureEngineTest, MirrorsTheAudioLevelAtOnce) {
    engine.speechEngine().startRecording();
    fx.f.time.runUntilIdle();
    // A full buffer of samples at 1.0 gives a level of 1.0. The second check ties the mirrored
    // value to its source.
    fx.audioEngines.engine->deliver(std::vector<float>(1024, 1.0f));
    fx.f.time.runUntilIdle();
    EXPECT_FLOAT_EQ(engine.audioLevel.get(), 1.0f);
    EXPECT_FLOAT_EQ(engine.audioLevel.get(), engine.speechEngine().audioLevel.get());
}

TEST_F(CaptureEngineTest, ResetWhileRecordingReturnsEverythingToIdle) {
    engine.speechEngine().startRecording();
    fx.f.time.runUntilIdle();
    fx.audioEngines.engine->deliver(std::vector<float>(1024, 0.5f));
    fx.recognizers.recognizer->partial("note to self");
    // Long enough for the posted partial text to reach the transcript and then for the 300 ms
    // debounce to run out, so the reset has a record to clear.
    fx.f.time.advance(0.3);
    ASSERT_TRUE(engine.parsedAction.get().has_value());
    // Emptied so that the first line found below is the reset's own and not one from the
    // recording.
    fx.f.log.clear();

    engine.reset();

    EXPECT_FALSE(engine.speechEngine().isRecording.get());
    EXPECT_EQ(engine.transcript.get(), "");
    EXPECT_FALSE(engine.isRecording.get());
    EXPECT_FALSE(engine.parsedAction.get().has_value());
    EXPECT_EQ(engine.audioLevel.get(), 0.0f);
    const auto lines = fx.f.log.lines();
    // Guards front() and back(), which are undefined on an empty vector, and makes sure that they
    // are two different lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "🔄 CaptureEngine reset called");
    EXPECT_EQ(lines.back(), "✅ CaptureEngine reset complete");

    fx.f.time.advance(1.0); // the empty transcript passes the debounce and is ignored
    EXPECT_FALSE(engine.parsedAction.get().has_value());
    // Updates left over from the stopped recording must not switch the mirrored flag on again.
    EXPECT_FALSE(engine.isRecording.get());
}

// One row of the save table: the text and conditions going in, then the event, stored records and
// log lines that must come out.
struct SaveCase {
    const char* name;
    std::string text;
    bool screenshotWorks;
    // Chooses saveActionWithScreenshot with a 0.2 s delay over a plain saveAction.
    bool viaDelayedSave;
    // What must follow.
    const char* event;
    // A JSON fragment searched for in the event's body, so its spelling and spacing must match
    // exactly.
    const char* eventProperty;
    // A note row expects 2, the note itself and the daily-log record, and a reminder row expects
    // 0.
    int notesStored;    // in the local store, daily-log record included
    int remindersSaved; // in the reminder store
    // Whether a capture succeeded, which is not the same as has_screenshot in the event: with a
    // failing tool the event still says true, because the property follows the request and not the
    // result.
    bool screenshotTaken;
    std::vector<std::string> logLines;
};

// The character counts are title lengths, so they pin what the parser strips. "buy oat milk" stays
// whole at 12 characters; "remind me to call mom" leaves "call mom", 8; with "tomorrow at 5 pm"
// added the count is 16, which fits "call mom at 5 pm", the day removed and the time kept.
const SaveCase kSaveCases[] = {
    {"note", "buy oat milk", true, false, "Note Created", "\"has_screenshot\":false", 2, 0, false,
     {"💫 Saving action - Type: note, Title: (12 characters)", "📝 Saving as note..."}},
    {"reminder with date", "remind me to call mom tomorrow at 5 pm", true, false, "Reminder Created",
     "\"has_due_date\":true", 0, 1, false,
     {"💫 Saving action - Type: reminder, Title: (16 characters)", "🔔 Saving as reminder..."}},
    {"reminder without date", "remind me to call mom", true, false, "Reminder Created", "\"has_due_date\":false", 0, 1,
     false, {"💫 Saving action - Type: reminder, Title: (8 characters)", "🔔 Saving as reminder..."}},
    {"note with screenshot", "take a screenshot of this bug", true, false, "Note Created", "\"has_screenshot\":true", 2,
     0, true, {"📸 Screenshot requested, capturing...", "📝 Saving as note..."}},
    {"note whose screenshot fails", "take a screenshot of this bug", false, false, "Note Created",
     "\"has_screenshot\":true", 2, 0, false,
     {"📸 Screenshot requested, capturing...", "❌ Failed to capture screenshot", "📝 Saving as note..."}},
    {"reminder with screenshot keeps no image", "remind me to file this screenshot tomorrow", true, false,
     "Reminder Created", "\"has_due_date\":true", 0, 1, true, {"🔔 Saving as reminder..."}},
    {"delayed note with screenshot", "take a screenshot of this bug", true, true, "Note Created",
     "\"has_screenshot\":true", 2, 0, true,
     {"💫 Saving action with screenshot - Type: note, Title: (29 characters)",
      "📸 Screenshot requested, capturing after HUD hide...", "📝 Saving as note with screenshot..."}},
    {"delayed save without screenshot", "buy oat milk", true, true, "Note Created", "\"has_screenshot\":false", 2, 0,
     false, {"💫 Saving action with screenshot - Type: note, Title: (12 characters)", "📝 Saving as note..."}},
};

// Leaves the clock as the fixture starts it, since the rows ask whether there is a due date and
// not which one.
class SaveTable : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTable, CarriesTheRecordOut) {
    const SaveCase& c = GetParam();
    CaptureFixture fx;
    fx.f.preferences.setString("saveNotesTo", "local");
    fx.screenshotToolWorks(c.screenshotWorks);
    CaptureEngine& engine = *fx.engine;
    engine.transcript = c.text;
    fx.f.time.advance(0.3);
    ASSERT_TRUE(engine.parsedAction.get().has_value());

    // Counted rather than flagged, so that a completion run twice fails as surely as one that is
    // missing.
    int completions = 0;
    if (c.viaDelayedSave) {
        engine.saveActionWithScreenshot(0.2, [&] { ++completions; });
        fx.f.time.advance(0.2);
    } else {
        engine.saveAction([&] { ++completions; });
    }
    // Lets whatever the save queued finish before the results are counted.
    fx.f.time.runUntilIdle();

    EXPECT_EQ(completions, 1);
    const auto events = eventsNamed(fx, c.event);
    ASSERT_EQ(events.size(), 1u) << c.event;
    EXPECT_NE(events[0].find(c.eventProperty), std::string::npos) << events[0];
    // Searches all events, not just the expected one, for the complete text of the row.
    for (const auto& body : fx.analyticsBodies()) EXPECT_EQ(body.find(c.text), std::string::npos) << "no user text";

    const auto notes = engine.notesEngine().fetchAllNotes();
    ASSERT_TRUE(notes.ok);
    EXPECT_EQ(static_cast<int>(notes.notes.size()), c.notesStored);
    EXPECT_EQ(static_cast<int>(fx.reminders->reminders.size()), c.remindersSaved);

    const auto lines = fx.f.log.lines();
    // In this order, with other lines between them.
    auto from = lines.begin();
    // Each search starts just after the previous match, so the expected lines must appear as an
    // ordered subsequence.
    for (const auto& expected : c.logLines) {
        const auto at = std::find(from, lines.end(), expected);
        EXPECT_TRUE(at != lines.end()) << "missing, or out of order: " << expected << "\n"
                                       << ::testing::PrintToString(lines);
        // After a miss the position stays where it was, so one absent line does not make the
        // following ones count as missing too.
        if (at != lines.end()) from = at + 1;
    }

    // Matches the beginning of the line, since the file path after it differs from run to run.
    const bool hasShot = std::any_of(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.starts_with("✅ Screenshot captured: "); });
    EXPECT_EQ(hasShot, c.screenshotTaken);
    // Reminder rows are left out: a reminder may trigger a screenshot, but no note exists to
    // attach it to.
    if (c.screenshotTaken && c.notesStored > 0) {
        // The local record stays the same; the path reaches the note store's log and the notes bridge.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("📸 Screenshot attached: ") && l.find("screenshot_") != std::string::npos;
        }));
    }
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in SaveCase's namespace.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(CaptureEngine, SaveTable, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must be unique, so two rows may not differ in punctuation
                             // alone. "note with screenshot" becomes "note_with_screenshot".
                             std::string name = param.param.name;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can hold.
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// With nothing to save, a completion still runs, so a waiting caller is released. Two of the three
// calls pass one, hence 2 completions against 3 logged errors.
TEST_F(CaptureEngineTest, NoRecordSavesAndCountsNothing) {
    int completions = 0;
    engine.saveAction([&] { ++completions; });
    engine.saveActionWithScreenshot(0.2, [&] { ++completions; });
    engine.saveAction();
    fx.f.time.advance(1.0);
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(fx.analyticsBodies().empty() || eventsNamed(fx, "Note Created").empty());
    EXPECT_TRUE(eventsNamed(fx, "Reminder Created").empty());
    const auto lines = fx.f.log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "❌ No parsed action to save"), 3);
    EXPECT_EQ(fx.f.log.levelOf("No parsed action to save"), LogLevel::error);
}

// What a save achieved, for a caller that must answer for it: stored wherever one place took the
// capture, with each failed step named.
TEST(CaptureEngineOutcome, SaysWhetherTheCaptureWasStoredAndWhatFailed) {
    struct Case {
        const char* name;
        std::string text; // empty: nothing parsed
        // Runs before the engine exists and may be empty, in which case every service works.
        std::function<void(CaptureFixture&)> arrange;
        bool stored;
        // Compared whole and in order. A save can be stored and still list a failure, as when the
        // notes folder is full but the note store took the text.
        std::vector<std::string> failures;
    } cases[] = {
        {"note everywhere", "buy oat milk", {}, true, {}},
        {"reminder", "remind me to call mom tomorrow", {}, true, {}},
        {"notes folder fails", "buy oat milk",
         [](CaptureFixture& fx) { fx.notesWriter.results.push_back(NoteWriteResult::failure("No space left on device")); },
         true, {"not written to the notes folder: No space left on device"}},
        {"screenshot fails", "take a screenshot of this bug",
         [](CaptureFixture& fx) { fx.screenshotToolWorks(false); }, true, {"the screenshot could not be taken"}},
        {"reminder store fails", "remind me to call mom",
         [](CaptureFixture& fx) { fx.reminders->reminderSaveError = "database is locked"; }, false,
         {"not saved to the reminder store: database is locked"}},
        {"no inbox list", "remind me to call mom",
         [](CaptureFixture& fx) {
             // Both settings are needed: access is refused now, and asking for it will not change
             // that.
             fx.reminders->status = ReminderAuthorization::denied;
             fx.reminders->grantOnRequest = false;
         },
         false, {"not saved to the reminder store: the list \"Jotwing Inbox\" is not available"}},
        {"nothing parsed", "", {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture fx({}, false);
        if (c.arrange) c.arrange(fx);
        // Created after arrange, so the engine meets the arranged state, such as denied reminder
        // access, from its first moment.
        fx.engine = CaptureEngine::create(fx.services());
        // Sets the record directly and so avoids the debounce. For the empty text it stays unset,
        // which yields a save that is not stored and yet names no failure.
        if (!c.text.empty()) fx.engine->parsedAction = fx.engine->parseTranscript(c.text);
        const SaveOutcome outcome = fx.engine->saveAction();
        EXPECT_EQ(outcome.stored, c.stored);
        EXPECT_EQ(outcome.failures(), c.failures);
        fx.f.time.runUntilIdle();
    }
}

// The application's log goes to the journal: by default it tells what happened (lengths and
// outcomes) and none of what the user wrote, also when the notes folder fails; the texts appear
// only in a log that asks for them (`jotwing capture --verbose`, or the debugging setting).
TEST(CaptureEngineLog, CarriesTheUsersTextsOnlyWhereAskedFor) {
    const std::string note = "my diagnosis is private";
    const std::string reminder = "remind me to call Dr. Smith about the biopsy tomorrow at 9 am";
    // The run with texts shown is the control: it proves that the searched words would be found,
    // which gives their absence in the default run its meaning.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "texts asked for" : "default");
        CaptureFixture fx;
        fx.f.log.showUserText = shown;
        // Makes the first folder write fail, because an error line quoting the failed command is a
        // likely place for the text to slip through.
        fx.notesWriter.results.push_back(NoteWriteResult::failure("No space left on device"));
        for (const std::string& text : {note, reminder}) {
            fx.engine->parsedAction = fx.engine->parseTranscript(text);
            fx.engine->transcript = text;
            fx.engine->saveAction();
        }
        fx.f.time.runUntilIdle();
        const auto lines = fx.f.log.lines();
        auto anyLineHas = [&](const std::string& part) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
        };
        EXPECT_EQ(anyLineHas("diagnosis"), shown) << ::testing::PrintToString(lines);
        EXPECT_EQ(anyLineHas("Smith"), shown) << ::testing::PrintToString(lines);
        if (!shown) {
            // 23 is the length of the whole note. The 39 below is a title length and fits "call
            // Dr. Smith about the biopsy at 9 am", without the opening words and the day.
            EXPECT_TRUE(fx.f.log.contains("💾 Saving note: (23 characters)"));
            EXPECT_TRUE(fx.f.log.contains("✅ Reminder created: (39 characters)"));
            EXPECT_TRUE(anyLineHas("Command was: today's daily note")) << "the failed write, without the text";
        }
    }
}

TEST_F(CaptureEngineTest, DelayedScreenshotStartsNoEarlierThanTheDelay) {
    engine.transcript = "take a screenshot of this dialog";
    fx.f.time.advance(0.3);
    const Instant called = fx.f.time.now();
    Instant toolStarted{};
    bool savedBeforeCompletion = false;
    // Stands in for the screenshot tool. The last argument is the output path, and writing a file
    // there makes the capture look like a successful one.
    fx.processes.onRun = [&](const std::string&, const std::vector<std::string>& args) {
        toolStarted = fx.f.time.now();
        std::ofstream(args.back()) << "png";
    };
    engine.saveActionWithScreenshot(0.2, [&] {
        // Read inside the completion, so it shows that the note and its daily-log record, 2 in
        // all, were stored before the caller was told.
        savedBeforeCompletion = engine.notesEngine().fetchAllNotes().notes.size() == 2;
    });
    // One millisecond short of the delay, no process at all may have been started.
    fx.f.time.advance(0.199);
    EXPECT_TRUE(fx.processes.calls.empty());
    fx.f.time.advance(0.001);
    ASSERT_EQ(fx.processes.calls.size(), 1u);
    EXPECT_GE(toolStarted - called, Duration(200));
    EXPECT_TRUE(savedBeforeCompletion);
}

TEST(CaptureEngineLifetime, DelayedSaveOutlivesItsOwnerAndCallbacksOutliveTheEngine) {
    CaptureFixture fx;
    fx.f.preferences.setString("saveNotesTo", "local");
    // Watches the engine without owning it, so expired() tells exactly when the last owner lets
    // go.
    std::weak_ptr<CaptureEngine> weak = fx.engine;
    fx.engine->transcript = "take a screenshot please";
    fx.f.time.advance(0.3);
    bool completed = false;
    fx.engine->saveActionWithScreenshot(0.2, [&] { completed = true; });
    // Resets the shared pointer, not the engine: the owner goes away while the save is still
    // waiting for its 0.2 s.
    fx.engine.reset();
    EXPECT_FALSE(weak.expired()) << "the scheduled work holds the engine";
    fx.f.time.advance(0.2);
    EXPECT_TRUE(completed);
    // Once the scheduled work has run it must release the engine, or each delayed save would leak
    // one.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(eventsNamed(fx, "Note Created").size(), 1u);
}

// Recognition results re-posted to the main queue hold the engine weakly: once the engine is
// gone they find nothing to update. The same updates reach a living engine (the control case).
TEST(CaptureEngineLifetime, PostedUpdatesForAGoneEngineDoNothing) {
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "engine gone" : "engine alive");
        CaptureFixture fx;
        fx.f.preferences.setString("saveNotesTo", "local");
        fx.engine->speechEngine().startRecording();
        fx.f.time.runUntilIdle();
        const std::weak_ptr<CaptureEngine> weak = fx.engine;
        fx.recognizers.recognizer->partial("late words");
        fx.recognizers.recognizer->final("late words, final");
        // Without this check the test could pass with nothing queued, and would then prove nothing
        // about late updates.
        ASSERT_GE(fx.f.time.pendingCount(), 2u) << "the updates wait on the main queue";
        fx.f.log.clear();
        if (gone) {
            fx.engine.reset();
            EXPECT_TRUE(weak.expired()) << "a queued update must not keep the engine alive";
        }
        fx.f.time.advance(1.0); // the posts, then the parse debounce
        EXPECT_EQ(fx.f.time.pendingCount(), 0u);
        if (gone) {
            EXPECT_TRUE(fx.f.log.lines().empty()) << ::testing::PrintToString(fx.f.log.lines());
        } else {
            // Both queued updates ran in the order they were posted, so the final text replaced
            // the partial one.
            EXPECT_EQ(fx.engine->transcript.get(), "late words, final");
            EXPECT_FALSE(fx.engine->isRecording.get());
            ASSERT_TRUE(fx.engine->parsedAction.get().has_value());
            EXPECT_EQ(fx.engine->parsedAction.get()->body, "late words, final");
        }
    }
}

} // namespace
} // namespace jotwing

namespace jotwing {
namespace {

// The captured notes of the store, and the entries of today's daily log.
std::vector<std::string> storedTexts(CaptureEngine& engine) {
    std::vector<std::string> out;
    // Tags tell the two kinds of record apart: the daily log carries them and a captured note does
    // not.
    for (const auto& note : engine.notesEngine().fetchAllNotes().notes)
        if (!note.tags) out.push_back(note.text.value_or(""));
    return out;
}
// Returns the first tagged record's text. A missing log and a log without text both come back as
// an empty string.
std::string dailyLogText(CaptureEngine& engine) {
    for (const auto& note : engine.notesEngine().fetchAllNotes().notes)
        if (note.tags) return note.text.value_or("");
    return {};
}

// A save that missed a place goes, at the next try of the same record, only to the places it
// missed: a place that holds the text already never gets it twice, and the capture is counted once.
TEST(CaptureEngineRetry, ASecondTryGoesOnlyWhereTheFirstFailed) {
    struct Case {
        const char* name;
        // Applied after the text is parsed and before the first save.
        std::function<void(CaptureFixture&)> breakIt;
        // Left empty for the folder, whose failure is a single queued result that the first write
        // uses up. The store's fault stays until it is removed.
        std::function<void(CaptureFixture&)> mendIt;
        std::vector<SavePlace> missed;
        std::vector<SavePlace> reached;
    };
    // The store refuses every save while a record without its text is pending in it.
    auto brokenID = std::make_shared<std::int64_t>(0);
    const Case cases[] = {
        {"the notes folder is a file",
         [](CaptureFixture& fx) { fx.notesWriter.results.push_back(NoteWriteResult::failure("Not a directory")); }, {},
         {SavePlace::notesFolder}, {SavePlace::noteStore, SavePlace::dailyLog}},
        {"the note store fails",
         [brokenID](CaptureFixture& fx) {
             // Has an id but no text, and remains pending in the store's context until mendIt
             // takes it out.
             Note incomplete;
             incomplete.id = "broken";
             *brokenID = fx.engine->notesEngine().viewContext()->insert(incomplete);
         },
         [brokenID](CaptureFixture& fx) {
             // The object ID recorded by breakIt is enough to identify the record. Both lambdas
             // hold the same shared value, which is how the ID gets from one to the other.
             Note broken;
             broken.objectID = *brokenID;
             fx.engine->notesEngine().viewContext()->remove(broken);
         },
         {SavePlace::noteStore, SavePlace::dailyLog}, {SavePlace::notesFolder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture fx;
        // Fixes the date that heads the daily log checked below.
        fx.f.time.setNow(localTime(fx.f.calendar, 2026, 3, 4, 10, 30));
        CaptureEngine& engine = *fx.engine;
        engine.transcript = "buy oat milk";
        fx.f.time.advance(0.3);
        c.breakIt(fx);

        const SaveOutcome first = engine.saveAction();
        std::vector<SavePlace> missed;
        for (const auto& m : first.misses) missed.push_back(m.place);
        EXPECT_EQ(missed, c.missed);
        EXPECT_EQ(first.reached, c.reached);
        // While something is missed, the engine remembers the places that already hold the record,
        // and this memory is what the next save skips.
        EXPECT_EQ(engine.unfinishedSave(), c.reached);

        if (c.mendIt) c.mendIt(fx);
        // The record has not changed since the first try, so this call counts as a retry and not
        // as a new capture.
        const SaveOutcome second = engine.saveAction();
        EXPECT_TRUE(second.misses.empty()) << ::testing::PrintToString(second.failures());
        EXPECT_EQ(second.reached, c.missed) << "only where the first try failed";
        EXPECT_FALSE(engine.unfinishedSave());
        EXPECT_TRUE(fx.f.log.contains("🔁 Saving again, only where the last try failed"));

        EXPECT_EQ(storedTexts(engine), std::vector<std::string>{"buy oat milk"});
        // One heading and one bullet. A retry that wrote to the log again would show as a second
        // bullet.
        EXPECT_EQ(dailyLogText(engine), "# 2026-03-04\n\n• buy oat milk");
        std::size_t written = 0;
        // Adds 1 for each matching command. Comparing the exact text leaves out the commands
        // written for the daily note.
        for (const auto& command : fx.notesWriter.commands) written += command.text == "buy oat milk";
        EXPECT_EQ(written, c.missed.front() == SavePlace::notesFolder ? 2u : 1u) << "the folder's writes, failed ones too";
        EXPECT_EQ(eventsNamed(fx, "Note Created").size(), 1u) << "one capture";

        // Saved everywhere: a third press is a new capture of the same text.
        engine.saveAction();
        EXPECT_EQ(storedTexts(engine).size(), 2u);
    }
}

TEST(CaptureEngineRetry, ATextChangedAfterAFailureIsANewCapture) {
    CaptureFixture fx;
    CaptureEngine& engine = *fx.engine;
    fx.notesWriter.results.push_back(NoteWriteResult::failure("Not a directory"));
    engine.transcript = "buy oat milk";
    fx.f.time.advance(0.3);
    engine.saveAction();
    ASSERT_TRUE(engine.unfinishedSave());

    // A new text gives a new record after the debounce, so the memory of the half-finished save no
    // longer applies and all three places are written.
    engine.transcript = "buy oat milk and eggs";
    fx.f.time.advance(0.3);
    const SaveOutcome outcome = engine.saveAction();
    EXPECT_TRUE(outcome.misses.empty());
    EXPECT_EQ(outcome.reached, (std::vector<SavePlace>{SavePlace::noteStore, SavePlace::dailyLog, SavePlace::notesFolder}));
    // The later capture comes first in the fetched list. The earlier one is still there, since the
    // note store took it before the folder failed.
    EXPECT_EQ(storedTexts(engine), (std::vector<std::string>{"buy oat milk and eggs", "buy oat milk"}));
    EXPECT_EQ(eventsNamed(fx, "Note Created").size(), 2u);

    // And a reset forgets a failed save.
    fx.notesWriter.results.push_back(NoteWriteResult::failure("Not a directory"));
    // The previous save reached every place, so this one starts afresh and then misses the folder
    // again.
    engine.saveAction();
    ASSERT_TRUE(engine.unfinishedSave());
    engine.reset();
    EXPECT_FALSE(engine.unfinishedSave());
}

TEST(CaptureEngineRetry, AReminderTheStoreRefusedIsCreatedOnceItTakesIt) {
    CaptureFixture fx;
    CaptureEngine& engine = *fx.engine;
    // Unlike a queued folder result, this error stays in force for every save until it is cleared.
    fx.reminders->reminderSaveError = "database is locked";
    engine.transcript = "remind me to call mom";
    fx.f.time.advance(0.3);
    const SaveOutcome first = engine.saveAction();
    EXPECT_EQ(first.failures(), std::vector<std::string>{"not saved to the reminder store: database is locked"});
    EXPECT_TRUE(fx.reminders->reminders.empty());

    fx.reminders->reminderSaveError.reset();
    EXPECT_TRUE(engine.saveAction().misses.empty());
    ASSERT_EQ(fx.reminders->reminders.size(), 1u);
    EXPECT_EQ(fx.reminders->reminders[0].title, "call mom");
    // The refused try sent no event of its own, or there would be two here.
    EXPECT_EQ(eventsNamed(fx, "Reminder Created").size(), 1u);
}

} // namespace
} // namespace jotwing
