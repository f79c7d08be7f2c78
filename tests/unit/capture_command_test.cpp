/*
 * Checks how captured text is turned into JSON, a one-line summary or a stored note or reminder,
 * and how an alert is handled when nobody can answer it. The parsing tests share a fixture whose
 * clock is set before any text is parsed, since words such as "tomorrow" are resolved against it.
 * The saving test instead builds a fixture for each case, arranges failures, creates the engine,
 * and then compares exit code, output, errors and store contents. The alert test needs only a
 * captured log.
 */
#include "app/capture_command.h"
#include "backends/null/unattended_alerts.h"
#include "capture/preference_keys.h"
#include "support/fixtures/capture_fixture.h"

#include <gtest/gtest.h>

#include <utility>

namespace jotwing {
namespace {

using test::CaptureFixture;
using test::localTime;

// Wednesday 4 March 2026, 10:30 in New York (EST, -05:00); daylight saving starts on Sunday 8 March.
class CaptureCommandTest : public ::testing::Test {
protected:
    // Every expected date below depends on this instant: "in 2 hours" gives 12:30 and "tomorrow"
    // gives 5 March. Moving it means recomputing them.
    CaptureCommandTest() {
        fx.f.time.setNow(localTime(fx.f.calendar, 2026, 3, 4, 10, 30));
        fx.f.time.runUntilIdle();
    }
    // Passes the preferences on each call, so a test can change a setting between two calls and
    // see its effect. The same clock then serves to word displayText, for example "Today" or
    // "Tomorrow".
    std::string json(std::string_view text) {
        const ParsedAction action = CaptureEngine::parseTranscript(fx.engine->parserEngine(), fx.f.preferences, text);
        return parseAsJson(action, fx.f.calendar, fx.f.time.now());
    }
    // GoogleTest constructs the test class anew for each test, so a preference set in one does not
    // reach the next.
    CaptureFixture fx;
};

TEST_F(CaptureCommandTest, TheParseAsJson) {
    struct Case {
        const char* text;
        const char* json;
    } cases[] = {
        {"buy oat milk",
         R"({"type":"note","title":"buy oat milk","body":"buy oat milk","datetime":null,"hasTimeOfDay":false,"needsScreenshot":false,)"
         R"("confidence":0.5,"displayText":"Note"})"},
        {"remind me to call mom tomorrow at 5 pm",
         R"({"type":"reminder","title":"call mom at 5 pm","body":"call mom tomorrow at 5 pm",)"
         R"("datetime":"2026-03-05T17:00:00-05:00","hasTimeOfDay":true,"needsScreenshot":false,"confidence":1,)"
         R"("displayText":"Reminder: Tomorrow at 5:00 PM"})"},
        {"remind me in 2 hours to stretch",
         R"({"type":"reminder","title":"remind me to stretch","body":"remind me in 2 hours to stretch",)"
         R"("datetime":"2026-03-04T12:30:00-05:00","hasTimeOfDay":true,"needsScreenshot":false,"confidence":1,)"
         R"("displayText":"Reminder: Today at 12:30 PM"})"},
        {"gym friday at 9am",
         R"({"type":"reminder","title":"gym friday at 9am","body":"gym friday at 9am",)"
         R"("datetime":"2026-03-06T09:00:00-05:00","hasTimeOfDay":true,"needsScreenshot":false,"confidence":0.7,)"
         R"("displayText":"Reminder: Friday at 9:00 AM"})"},
        // After the change to daylight saving time the offset is that of the day itself.
        {"brunch sunday at 10 am",
         R"({"type":"reminder","title":"brunch sunday at 10 am","body":"brunch sunday at 10 am",)"
         R"("datetime":"2026-03-08T10:00:00-04:00","hasTimeOfDay":true,"needsScreenshot":false,"confidence":0.7,)"
         "\"displayText\":\"Reminder: Mar 8, 2026, 10:00\u202fAM\"}"},
        // A day without a time of day: the start of that day, and said so.
        {"remind me to renew the passport tomorrow",
         R"({"type":"reminder","title":"renew the passport","body":"renew the passport tomorrow",)"
         R"("datetime":"2026-03-05T00:00:00-05:00","hasTimeOfDay":false,"needsScreenshot":false,"confidence":1,)"
         R"("displayText":"Reminder: Tomorrow"})"},
        {"Take a screenshot of this error",
         R"({"type":"note","title":"Take a screenshot of this error","body":"Take a screenshot of this error",)"
         "\"datetime\":null,\"hasTimeOfDay\":false,\"needsScreenshot\":true,\"confidence\":0.5,\"displayText\":\"Note \U0001F4F8\"}"},
        {"note: say \"hi\"\tto \\ all\nsoon",
         R"({"type":"note","title":"say \"hi\"\tto \\ all\nsoon","body":"say \"hi\"\tto \\ all\nsoon",)"
         R"("datetime":null,"hasTimeOfDay":false,"needsScreenshot":false,"confidence":0.5,"displayText":"Note"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json(c.text), c.json);
    }
}

// The setting decides the type even against the text's own hints. With "reminder", plain text
// becomes a reminder with no date. With "note", "call mom tomorrow" stays a note and its datetime
// is null, though confidence is still 0.7 as for a text with a date.
TEST_F(CaptureCommandTest, TheParseFollowsTheDefaultActionSetting) {
    fx.f.preferences.setString(PreferenceKey::defaultAction, "reminder");
    EXPECT_EQ(json("buy oat milk"),
              R"({"type":"reminder","title":"buy oat milk","body":"buy oat milk","datetime":null,)"
              R"("hasTimeOfDay":false,"needsScreenshot":false,"confidence":0.5,"displayText":"Reminder"})");
    fx.f.preferences.setString(PreferenceKey::defaultAction, "note");
    EXPECT_EQ(json("call mom tomorrow"),
              R"({"type":"note","title":"call mom tomorrow","body":"call mom tomorrow","datetime":null,)"
              R"("hasTimeOfDay":false,"needsScreenshot":false,"confidence":0.7,"displayText":"Note"})");
}

TEST_F(CaptureCommandTest, OneLineSaysWhatTheCaptureBecame) {
    // One character to a reader, but two code points and three bytes in UTF-8. The long title is
    // thus 150 characters in 450 bytes, and a limit counted in bytes or code points would cut it
    // too early.
    const std::string combining = "e\u0301";
    std::string longTitle;
    for (int i = 0; i < 150; ++i) longTitle += combining;
    std::string cut;
    for (int i = 0; i < 100; ++i) cut += combining;
    // Each line break character becomes one space, so "\r\n" leaves two. With no title left, as in
    // "remind me to ", the dash is dropped as well. A title of exactly 100 characters gets no
    // ellipsis.
    struct Case {
        std::string text;
        std::string line;
    } cases[] = {
        {"remind me to call mom tomorrow at 5 pm", "Reminder: Tomorrow at 5:00 PM \u2014 call mom at 5 pm"},
        {"buy oat milk", "Note \u2014 buy oat milk"},
        {"first line\nsecond\r\nthird\u2028fourth", "Note \u2014 first line second  third fourth"},
        {"take a screenshot of this", "Note \U0001F4F8 \u2014 take a screenshot of this"},
        {"remind me to ", "Reminder"},
        // Cut after 100 characters as a reader counts them, never inside one.
        {longTitle, "Note \u2014 " + cut + "\u2026"},
        {cut, "Note \u2014 " + cut},
    };
    for (const auto& c : cases) {
        // Shortens only the label in failure messages; the full text is still parsed.
        SCOPED_TRACE(c.text.substr(0, 40));
        const ParsedAction action = fx.engine->parseTranscript(c.text);
        EXPECT_EQ(capturedLine(action, fx.f.calendar, fx.f.time.now()), c.line);
    }
}

TEST(CaptureCommandSave, StoresTheTextAndAnswersForIt) {
    struct Case {
        const char* name;
        const char* text;
        // May be empty, for a case that needs no preparation; the loop tests it before calling, as
        // calling an empty std::function throws.
        std::function<void(CaptureFixture&)> arrange;
        int exitCode;
        std::string out;
        std::string err;
        int notes;     // in the local store, the daily-log record included
        int reminders;
    } cases[] = {
        {"note", "buy oat milk", {}, 0, "Note \u2014 buy oat milk\n", "", 2, 0},
        {"reminder", "remind me to call mom", {}, 0, "Reminder \u2014 call mom\n", "", 0, 1},
        {"stored, but not everywhere", "buy oat milk",
         [](CaptureFixture& fx) { fx.notesWriter.results.push_back(NoteWriteResult::failure("No space left on device")); }, 0,
         "Note \u2014 buy oat milk\n", "jotwing: warning: not written to the notes folder: No space left on device\n", 2,
         0},
        {"nothing stored", "remind me to call mom",
         [](CaptureFixture& fx) { fx.reminders->reminderSaveError = "database is locked"; }, 1, "",
         "jotwing: not saved to the reminder store: database is locked\njotwing: nothing was saved\n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the case's failures are arranged first, and the engine is created
        // from the fixture's services afterwards, so it starts with them in place.
        CaptureFixture fx({}, false);
        if (c.arrange) c.arrange(fx);
        fx.engine = CaptureEngine::create(fx.services());
        const CommandResult result = saveCapture(*fx.engine, c.text, fx.f.calendar, fx.f.time);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        const auto notes = fx.engine->notesEngine().fetchAllNotes();
        // A failed fetch ends the whole test here, remaining cases included, so the list is not
        // examined after an error.
        ASSERT_TRUE(notes.ok);
        EXPECT_EQ(static_cast<int>(notes.notes.size()), c.notes);
        for (const auto& note : notes.notes) {
            // Tagged notes count towards the total above but are exempt from the transcript check.
            if (note.tags) continue;
            EXPECT_EQ(note.sourceTranscript, c.text) << "the text is the capture's transcript";
        }
        EXPECT_EQ(static_cast<int>(fx.reminders->reminders.size()), c.reminders);
        // Runs work still queued on the fixture's clock while the engine and stores exist; they
        // are destroyed at the end of this iteration.
        fx.f.time.runUntilIdle();
    }
}

TEST(UnattendedAlerts, LogTheAlertAndDismissIt) {
    test::CapturedLog log;
    UnattendedAlerts alerts(log);
    AlertRequest request;
    request.message = "Jotwing Cannot Write to the Notes Folder";
    request.informativeText = "Please grant access.\n\nThen try again.";
    request.buttons = {"Open Settings", "Cancel"};
    EXPECT_EQ(alerts.runModal(request), 1) << "the last button: the one that does nothing";
    // Without buttons the answer is 0, not the -1 that "last index" would give for an empty list.
    // The empty informative text also drops the colon from the logged line.
    request.buttons = {};
    request.informativeText.clear();
    EXPECT_EQ(alerts.runModal(request), 0);
    // Each newline becomes a space, so the blank line between the two sentences shows as two
    // spaces and the alert stays on one log line.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "⚠️ Jotwing Cannot Write to the Notes Folder: Please grant access.  Then try again.",
                               "⚠️ Jotwing Cannot Write to the Notes Folder"}));
    // The alert's style gives the line's level.
    const std::pair<AlertStyle, LogLevel> levels[] = {{AlertStyle::informational, LogLevel::info},
                                                      {AlertStyle::warning, LogLevel::warning},
                                                      {AlertStyle::critical, LogLevel::error}};
    for (const auto& [style, level] : levels) {
        // Emptied on each round so that the single entry expected below can only come from this
        // alert; the size is asserted before entry 0 is read.
        log.clear();
        request.style = style;
        alerts.runModal(request);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, level);
    }
}

} // namespace
} // namespace jotwing
