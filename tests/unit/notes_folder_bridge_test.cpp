/*
 * Drives a bridge that turns a note's text and optional screenshot into one command for a writer,
 * logs the outcome and returns whether it succeeded. Results queued in the fake writer decide how
 * a write ends; with none queued it succeeds. A failure also posts an alert to the main queue, so
 * it appears only once the fake time has run until idle. Tests therefore queue results first, call
 * the bridge, then run the queue before they judge which alerts were shown.
 */
#include "stores/notes_folder_bridge.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_notes_writer.h"

#include <gtest/gtest.h>

#include <memory>

namespace jotwing {
namespace {

using test::FakeAlerts;
using test::FakeFoundation;
using test::FakeNotesWriter;

// A text and a path the bridge must pass on exactly as they are.
constexpr const char* kText = "Say \"hi\" \\ now\nsecond <b>line</b>";
constexpr const char* kPath = "/tmp/shot \"x\"\\y.png";

struct Bridge : ::testing::Test {
    FakeFoundation f;
    FakeNotesWriter writer;
    FakeAlerts alerts;
    // Declared last because its initializer uses the members above, which are constructed in
    // declaration order; destruction runs in reverse, so the bridge goes before the fakes it was
    // given. The pointer lets a test destroy it earlier.
    std::unique_ptr<NotesFolderBridge> bridge =
        std::make_unique<NotesFolderBridge>(writer, alerts, f.mainQueue(), f.calendar, f.clock(), f.log);
};

// Each operation hands the writer one command with the text and the screenshot untouched; a daily
// entry carries today's date in the user's zone (03:30 UTC on the 19th is still the 18th in New York).
TEST_F(Bridge, EachOperationWritesOneCommand) {
    struct Case {
        const char* name;
        bool daily;
        std::optional<std::string> screenshot;
        NoteCommand::Kind kind;
        // Empty for a plain note: only a daily entry carries a date.
        const char* date;
        const char* resultLine;
    } cases[] = {
        {"a new note", false, std::nullopt, NoteCommand::Kind::createNote, "", "📝 Notes folder create result: true"},
        {"a new note with a screenshot", false, kPath, NoteCommand::Kind::createNote, "",
         "📝 Notes folder create result: true"},
        {"a daily entry", true, std::nullopt, NoteCommand::Kind::appendToDailyNote, "2025-11-18",
         "📝 Notes folder daily log result: true"},
        {"a daily entry with a screenshot", true, kPath, NoteCommand::Kind::appendToDailyNote, "2025-11-18",
         "📝 Notes folder daily log result: true"},
    };
    // New York is five hours behind UTC in November, so a date taken in UTC would come out as
    // 2025-11-19 and fail the daily cases.
    f.time.setNow(test::localTime(f.calendar, 2025, 11, 18, 22, 30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one writer and one log; without clearing both, the second case would
        // find two commands and the first case's lines.
        writer.commands.clear();
        f.log.clear();
        EXPECT_TRUE(c.daily ? bridge->appendToDailyNote(kText, c.screenshot) : bridge->createNote(kText, c.screenshot));
        // Stops the test here if nothing was written, since the next line indexes the first
        // command.
        ASSERT_EQ(writer.commands.size(), 1u);
        const NoteCommand& command = writer.commands[0];
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.folderName, "Jotwing");
        EXPECT_EQ(command.text, kText);
        EXPECT_EQ(command.date, c.date);
        // Compares optionals, so a case without a screenshot passes only if the command has no
        // path at all, not an empty one.
        EXPECT_EQ(command.attachmentPath, c.screenshot);
        EXPECT_EQ(f.log.lines(), (std::vector<std::string>{"🔧 Writing to the notes folder...",
                                                           "✅ Notes folder written successfully", c.resultLine}));
    }
    // An alert posted by mistake would still be waiting in the queue; running it first gives the
    // empty check its meaning.
    f.time.runUntilIdle();
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(Bridge, FailureIsLoggedAndTheAlertNamesTheFolderAndTheReasonAfterTheCurrentWork) {
    NoteWriteResult failed = NoteWriteResult::failure("Not a directory");
    // The failure is built from the reason alone, so the folder is added separately; it feeds both
    // the "Command was" log line and the alert text.
    failed.destination = "/home/u/Notes/Jotwing";
    writer.results.push_back(failed);
    EXPECT_FALSE(bridge->createNote("hello", std::nullopt));
    EXPECT_EQ(f.log.lines(), (std::vector<std::string>{"🔧 Writing to the notes folder...",
                                                       "❌ Notes folder error: Not a directory",
                                                       "Command was: a new note in /home/u/Notes/Jotwing",
                                                       "📝 Notes folder create result: false"}));
    EXPECT_TRUE(alerts.shown.empty()) << "the alert never shows inside the call";

    f.time.runUntilIdle();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "Jotwing Cannot Write to the Notes Folder");
    // The folder stands on a line of its own and the reason gets a closing period: "Not a
    // directory" becomes ": Not a directory."
    EXPECT_EQ(alerts.shown[0].informativeText,
              "The note could not be written into the notes folder\n/home/u/Notes/Jotwing\n: Not a directory.\n\n"
              "Choose another notes folder in Jotwing's settings, or make this one a folder you can write to. What "
              "could be saved elsewhere stays saved.");
    EXPECT_EQ(alerts.shown[0].style, AlertStyle::warning);
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"OK"})) << "no button that would do nothing";
}

// The log says what could not be written, and where when the writer knows; the reason stays for the caller.
TEST_F(Bridge, AFailureLogsWhatCouldNotBeWrittenAndWhere) {
    struct Case {
        bool daily;
        // Empty when the writer does not know where it tried to write; the log line then ends
        // after "today's daily note", without " in ".
        const char* destination;
        std::vector<std::string> lines;
    } cases[] = {
        {false, "/n/Jotwing",
         {"🔧 Writing to the notes folder...", "❌ Notes folder error: e", "Command was: a new note in /n/Jotwing",
          "📝 Notes folder create result: false"}},
        {true, "/n/Jotwing",
         {"🔧 Writing to the notes folder...", "❌ Notes folder error: e",
          "Command was: today's daily note in /n/Jotwing", "📝 Notes folder daily log result: false"}},
        {true, "",
         {"🔧 Writing to the notes folder...", "❌ Notes folder error: e", "Command was: today's daily note",
          "📝 Notes folder daily log result: false"}},
    };
    // Has to come before the loop, because the bridge is shared by the cases and keeps the reason
    // of its latest failure.
    EXPECT_EQ(bridge->lastFailure(), "") << "no failure yet";
    for (const auto& c : cases) {
        // The third expected line is the "Command was" one, which differs in each case and so
        // identifies it.
        SCOPED_TRACE(c.lines[2]);
        f.log.clear();
        NoteWriteResult failed = NoteWriteResult::failure("e");
        failed.destination = c.destination;
        writer.results.push_back(failed);
        EXPECT_FALSE(c.daily ? bridge->appendToDailyNote("x", std::nullopt) : bridge->createNote("x", std::nullopt));
        EXPECT_EQ(f.log.lines(), c.lines);
        // The bare reason is kept, without the log prefix or the folder.
        EXPECT_EQ(bridge->lastFailure(), "e");
    }
}

// Where the caller tells the user itself, a failure is logged and brings up no alert.
TEST_F(Bridge, FailureAlertsCanBeLeftToTheCaller) {
    bridge->setFailureAlerts(false);
    writer.results.push_back(NoteWriteResult::failure("Permission denied"));
    EXPECT_FALSE(bridge->createNote("x", std::nullopt));
    f.time.runUntilIdle();
    EXPECT_TRUE(alerts.shown.empty());
    // Turning alerts off leaves the reason available, so the caller can show it.
    EXPECT_EQ(bridge->lastFailure(), "Permission denied");
}

TEST_F(Bridge, EachFailureAlertsOnce) {
    // Results are used up in order, one per write: the first two calls fail with e1 and e2, and
    // the third finds none left and succeeds.
    writer.results = {NoteWriteResult::failure("e1"), NoteWriteResult::failure("e2")};
    EXPECT_FALSE(bridge->appendToDailyNote("a", std::nullopt));
    EXPECT_FALSE(bridge->appendToDailyNote("b", std::nullopt));
    // Both failures are already pending here, so a later alert must neither replace nor merge with
    // an earlier one.
    f.time.runUntilIdle();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_NE(alerts.shown[0].informativeText.find(": e1."), std::string::npos);
    EXPECT_NE(alerts.shown[1].informativeText.find(": e2."), std::string::npos);
    // Still usable afterwards.
    EXPECT_TRUE(bridge->appendToDailyNote("c", std::nullopt));
}

// The alert waits in the queue and can outlive the bridge that posted it, so running it must not
// reach into the destroyed object.
TEST_F(Bridge, AlertPostedByAGoneBridgeDoesNothing) {
    writer.results.push_back(NoteWriteResult::failure("gone"));
    EXPECT_FALSE(bridge->createNote("x", std::nullopt));
    // Must fall between the failed write and the queue run; any later and the alert would already
    // have been shown.
    bridge.reset();
    f.time.runUntilIdle();
    EXPECT_TRUE(alerts.shown.empty());
}

} // namespace
} // namespace jotwing
