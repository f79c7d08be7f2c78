/*
 * Checks the notes bridge in two halves. The static script builders are compared character by
 * character with complete scripts, and the instance methods are run against a fake runner that
 * records each script together with its structured command. Because the builders' text is settled
 * by the first half, the second half can call them to obtain the script it expects. Failures are
 * logged at once, but their alerts wait on the main queue, so the tests run the fake clock before
 * looking for them.
 */
#include "stores/apple_notes_integration.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_script_runner.h"

#include <gtest/gtest.h>

#include <memory>

namespace jotwing {
namespace {

using test::FakeAlerts;
using test::FakeFoundation;
using test::FakeScriptRunner;
using test::FakeDesktop;

// A text and a path holding every character the escaping must handle.
constexpr const char* kText = "Say \"hi\" \\ now\nsecond <b>line</b>";
// The path itself is /tmp/shot "x"\y.png; in a script each quote and backslash gains one backslash
// in front.
constexpr const char* kPath = "/tmp/shot \"x\"\\y.png";

struct Bridge : ::testing::Test {
    FakeFoundation f;
    FakeScriptRunner runner;
    FakeAlerts alerts;
    // Held by pointer so that a test can destroy the bridge while the fakes live on. Being the
    // last member, it is also destroyed before the runner and alerts it was given.
    std::unique_ptr<AppleNotesIntegration> bridge = std::make_unique<AppleNotesIntegration>(
        runner, alerts, f.mainQueue(), f.calendar, f.clock(), f.log);
};

TEST(BridgeScripts, CreateNoteWithoutScreenshot) {
    // C++ processes no escapes in a raw literal, so each \" below is two characters of the script.
    // The line feed has become <br>, while the user's own <b> passes through as markup.
    EXPECT_EQ(AppleNotesIntegration::createNoteScript(kText, std::nullopt), R"S(tell application "Notes"
    activate
    if not (exists folder "Jotwing") then
        make new folder with properties {name:"Jotwing"}
    end if

    tell folder "Jotwing"
        make new note with properties {body:"Say \"hi\" \\ now<br>second <b>line</b>"}
    end tell
end tell)S");
}

TEST(BridgeScripts, CreateNoteWithScreenshot) {
    // The new note is kept in a variable here because the attachment has to be made inside that
    // note. The text goes through the text rules and the path through the path rules, which never
    // produce <br>.
    EXPECT_EQ(AppleNotesIntegration::createNoteScript(kText, kPath), R"S(tell application "Notes"
    activate
    if not (exists folder "Jotwing") then
        make new folder with properties {name:"Jotwing"}
    end if

    tell folder "Jotwing"
        set newNote to make new note with properties {body:"Say \"hi\" \\ now<br>second <b>line</b>"}

        -- Attach the image file to the note
        tell newNote
            make new attachment with data (POSIX file "/tmp/shot \"x\"\\y.png")
        end tell
    end tell
end tell)S");
}

TEST(BridgeScripts, DailyNoteWithoutScreenshot) {
    // The search stops at the first note whose name starts with the dated heading. Notes takes a
    // note's name from its first line, so the create branch opens the body with that heading; a
    // changed heading in one place would make each entry start another note.
    EXPECT_EQ(AppleNotesIntegration::dailyNoteScript(kText, "2025-11-18", std::nullopt), R"S(tell application "Notes"
    activate
    if not (exists folder "Jotwing") then
        make new folder with properties {name:"Jotwing"}
    end if

    set targetFolder to folder "Jotwing"
    set foundNote to missing value

    -- Try to find today's daily log
    repeat with aNote in notes of targetFolder
        if name of aNote starts with "Daily Log - 2025-11-18" then
            set foundNote to aNote
            exit repeat
        end if
    end repeat

    if foundNote is not missing value then
        -- Append to existing
        set body of foundNote to (body of foundNote) & "<div>• Say \"hi\" \\ now<br>second <b>line</b></div>"
    else
        -- Create new
        tell targetFolder
            make new note with properties {body:"<div><b>Daily Log - 2025-11-18</b></div><div><br></div><div>• Say \"hi\" \\ now<br>second <b>line</b></div>"}
        end tell
    end if
end tell)S");
}

TEST(BridgeScripts, DailyNoteWithScreenshot) {
    // Each branch attaches the picture itself, to foundNote when appending and to newNote when
    // creating, since just one of the two variables refers to a note in a given run.
    EXPECT_EQ(AppleNotesIntegration::dailyNoteScript(kText, "2025-11-18", kPath), R"S(tell application "Notes"
    activate
    if not (exists folder "Jotwing") then
        make new folder with properties {name:"Jotwing"}
    end if

    set targetFolder to folder "Jotwing"
    set foundNote to missing value

    -- Try to find today's daily log
    repeat with aNote in notes of targetFolder
        if name of aNote starts with "Daily Log - 2025-11-18" then
            set foundNote to aNote
            exit repeat
        end if
    end repeat

    if foundNote is not missing value then
        -- Append to existing
        set body of foundNote to (body of foundNote) & "<div>• Say \"hi\" \\ now<br>second <b>line</b></div>"
        -- Add screenshot attachment
        tell foundNote
            make new attachment with data (POSIX file "/tmp/shot \"x\"\\y.png")
        end tell
    else
        -- Create new with screenshot
        tell targetFolder
            set newNote to make new note with properties {body:"<div><b>Daily Log - 2025-11-18</b></div><div><br></div><div>• Say \"hi\" \\ now<br>second <b>line</b></div>"}
            tell newNote
                make new attachment with data (POSIX file "/tmp/shot \"x\"\\y.png")
            end tell
        end tell
    end if
end tell)S");
}

TEST(BridgeScripts, EscapingChangesOnlyBackslashQuoteAndLineFeed) {
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"a\\b", "a\\\\b"},
        {"\"", "\\\""},
        {"\\\"", "\\\\\\\""}, // the backslash first, so the quote's own backslash is not doubled
        {"one\ntwo\n", "one<br>two<br>"},
        {"cr\rstays", "cr\rstays"},
        {"<b>bold</b> & co", "<b>bold</b> & co"},
        {"emoji 🎉 é", "emoji 🎉 é"},
        {"", ""},
    };
    // Traced for the third case: \" becomes \\" when backslashes are doubled, then \\\" when the
    // quote is escaped. In the opposite order the result would be four backslashes and a bare
    // quote, which ends the script's literal.
    for (const auto& c : cases) EXPECT_EQ(AppleNotesIntegration::escapeText(c.text), c.escaped) << c.text;
    // A path never turns a line feed into markup; a quote cannot end the literal early.
    EXPECT_EQ(AppleNotesIntegration::escapePath("/a\"b\\c"), "/a\\\"b\\\\c");
}

TEST_F(Bridge, CreateNoteRunsTheScriptWithItsCommand) {
    // No result was queued, and the fake runner then reports success.
    EXPECT_TRUE(bridge->createNote(kText, kPath));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].script, AppleNotesIntegration::createNoteScript(kText, kPath));
    const NotesCommand& c = runner.calls[0].command;
    EXPECT_EQ(c.kind, NotesCommand::Kind::createNote);
    EXPECT_EQ(c.folderName, "Jotwing");
    // The command carries the text as the user wrote it; escaping belongs to the script alone.
    EXPECT_EQ(c.text, kText);
    EXPECT_EQ(c.attachmentPath, std::optional<std::string>(kPath));
    // The whole log is compared, so an additional line fails the test as well.
    EXPECT_EQ(f.log.lines(), (std::vector<std::string>{"🔧 Writing to the notes folder...",
                                                       "✅ Notes folder written successfully",
                                                       "📝 Notes folder create result: true"}));
}

TEST_F(Bridge, DailyNoteUsesTodaysDateInTheUsersZone) {
    // 03:30 UTC on the 19th is still the 18th in New York.
    f.time.setNow(test::localTime(f.calendar, 2025, 11, 18, 22, 30));
    EXPECT_TRUE(bridge->appendToDailyNote("x", std::nullopt));
    ASSERT_EQ(runner.calls.size(), 1u);
    // A date taken in UTC would be 2025-11-19. The local day has to reach the script and the
    // command alike.
    EXPECT_EQ(runner.calls[0].script, AppleNotesIntegration::dailyNoteScript("x", "2025-11-18", std::nullopt));
    EXPECT_EQ(runner.calls[0].command.kind, NotesCommand::Kind::appendToDailyNote);
    EXPECT_EQ(runner.calls[0].command.date, "2025-11-18");
    EXPECT_EQ(runner.calls[0].command.text, "x");
    EXPECT_EQ(f.log.lines().back(), "📝 Notes folder daily log result: true");
}

TEST_F(Bridge, FailureIsLoggedAndTheAlertNamesTheFolderAndTheReasonAfterTheCurrentWork) {
    ScriptResult failed = ScriptResult::failure("Not a directory");
    // The destination is a separate part of the result; both the log and the alert use it to name
    // the folder.
    failed.destination = "/home/u/Notes/Jotwing";
    // Queued results are used up one per run, in order.
    runner.results.push_back(failed);
    EXPECT_FALSE(bridge->createNote("hello", std::nullopt));
    // The reason comes first, then what was being written and where, and last the outcome that is
    // also returned.
    EXPECT_EQ(f.log.lines(), (std::vector<std::string>{"🔧 Writing to the notes folder...",
                                                       "❌ Notes folder error: Not a directory",
                                                       "Command was: a new note in /home/u/Notes/Jotwing",
                                                       "📝 Notes folder create result: false"}));
    EXPECT_TRUE(alerts.shown.empty()) << "the alert never shows inside the call";

    // The alert was posted to the main queue, so it appears once that queue runs.
    f.time.runUntilIdle();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "Jotwing Cannot Write to the Notes Folder");
    // The folder stands on its own line and the reason follows the colon, with a full stop added
    // after it.
    EXPECT_EQ(alerts.shown[0].informativeText,
              "The note could not be written into the notes folder\n/home/u/Notes/Jotwing\n: Not a directory.\n\n"
              "Choose another notes folder in Jotwing's settings, or make this one a folder you can write to. What "
              "could be saved elsewhere stays saved.");
    EXPECT_EQ(alerts.shown[0].style, AlertStyle::warning);
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"OK"})) << "no button that would do nothing";
}

TEST_F(Bridge, EachFailureAlertsOnce) {
    // Both failures happen before the queue runs, so two alerts wait at the same time and must not
    // be merged.
    runner.results = {ScriptResult::failure("e1"), ScriptResult::failure("e2")};
    EXPECT_FALSE(bridge->appendToDailyNote("a", std::nullopt));
    EXPECT_FALSE(bridge->appendToDailyNote("b", std::nullopt));
    f.time.runUntilIdle();
    ASSERT_EQ(alerts.shown.size(), 2u);
    // The alerts keep the order of the failures, each with its own reason.
    EXPECT_NE(alerts.shown[0].informativeText.find(": e1."), std::string::npos);
    EXPECT_NE(alerts.shown[1].informativeText.find(": e2."), std::string::npos);
    // Still usable afterwards.
    EXPECT_TRUE(bridge->appendToDailyNote("c", std::nullopt));
}

TEST_F(Bridge, AlertPostedByAGoneBridgeDoesNothing) {
    runner.results.push_back(ScriptResult::failure("gone"));
    EXPECT_FALSE(bridge->createNote("x", std::nullopt));
    // The alert is still queued at this point. When its turn comes it must notice that the bridge
    // is gone instead of using it.
    bridge.reset();
    f.time.runUntilIdle();
    EXPECT_TRUE(alerts.shown.empty());
}

} // namespace
} // namespace jotwing
