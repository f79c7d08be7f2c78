// `jotwing capture` as a user runs it: the real program on real stores in a private home.

#include "backends/desktop/notes_folder_writer.h"
#include "backends/desktop/qsettings_preferences.h"
#include "capture/preference_keys.h"
#include "platform/clock.h"
#include "stores/notes_engine.h"
#include "stores/reminder_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/file_bytes.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/command_run.h"
#include "support/harness/xvfb_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace jotwing {
namespace {

using namespace test;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Starts the built command line program as a child process, each test in a home of its own, and
// checks exit status, both output streams and what is left on disk. CaptureHome joins the two
// sides: its options() points the child at the temporary folders, and its readers open the same
// files from the test process once the child has ended. Preferences and spoiled files have to be
// in place before a run, because a child gets its settings from disk when it starts. Later tests
// leave the helper's simple path to run several writers at once, to read the database raw, or to
// run the program under another user, mount or folder.
constexpr const char* kZone = "America/New_York";

// JOTWING_BINARY_DIR has to be set before the tests run, because a std::string cannot be made from
// a null pointer.
std::string program() { return std::string(std::getenv("JOTWING_BINARY_DIR")) + "/jotwing"; }

// A private home: XDG directories of its own, a fixed zone, no display unless the test has one.
struct CaptureHome {
    FakeFoundation f; // its temp file system holds data/, config/ and home/
    // The same zone as the TZ given to the child, so that a day worked out here and one worked out
    // there agree.
    CalendarContext calendar = fixedCalendar(kZone);
    SystemClock clock;
    CapturedLog log;
    // Read by options() at each call, so it has to be set before the capture it is meant for.
    bool withDisplay = false;

    fs::path dataDir() const { return f.files.applicationSupportDirectory(); }
    fs::path notesFolder() const { return f.files.homeDirectory() / "Notes" / "Jotwing"; }

    // The three folder variables lead the child into the temporary tree. LC_ALL outranks LANG and
    // the other LC_ variables, so the machine's own locale does not change the wording the tests
    // compare. DISPLAY is passed with no value at all, which is different from an empty one.
    CommandOptions options(std::string input = {}) const {
        CommandOptions o;
        o.environment = {{"HOME", f.files.homeDirectory().string()},
                         {"XDG_DATA_HOME", dataDir().string()},
                         {"XDG_CONFIG_HOME", f.files.configDirectory().string()},
                         {"TZ", kZone},
                         {"LC_ALL", "C.UTF-8"}};
        if (!withDisplay) o.environment.emplace_back("DISPLAY", std::nullopt);
        o.input = std::move(input);
        return o;
    }
    // Puts the program and the subcommand in front of the arguments: {"buy", "oat", "milk"}
    // becomes jotwing capture buy oat milk, three separate words that the program itself has to
    // join.
    CommandRun capture(std::vector<std::string> args, std::string input = {}) const {
        args.insert(args.begin(), {program(), "capture"});
        return runCommand(args, options(std::move(input)));
    }
    // The words "true" and "false" are stored as booleans and other values as strings, so a text
    // preference cannot be given either word through here. The preferences object lives only for
    // this call and is gone before the next child reads the file.
    void setPreference(std::string_view key, const std::string& value) {
        QSettingsPreferences preferences(QSettingsPreferences::defaultFile(f.files.configDirectory()), log);
        if (value == "true" || value == "false") preferences.setBool(key, value == "true");
        else preferences.setString(key, value);
    }

    // The captures (not daily-log records) in the note store, by text.
    std::multiset<std::string> storedNotes() {
        // A multiset keeps duplicates, so a capture stored twice shows up as a difference. A home
        // without a store file gives an empty set and no failure, while a file that does not open
        // is reported and then read as empty.
        std::multiset<std::string> out;
        if (!fs::exists(NotesEngine::storePath(f.files))) return out;
        std::string error;
        auto context = NoteContext::open(NotesEngine::storePath(f.files), error);
        EXPECT_TRUE(context) << error;
        if (!context) return out;
        for (const auto& n : context->fetchAll().notes)
            if (!n.tags) out.insert(n.text.value_or("<none>"));
        return out;
    }
    // Every entry of every daily-log record.
    std::multiset<std::string> dailyLogEntries() {
        // Unlike storedNotes(), this records no failure when the store does not open and just
        // returns an empty set. Compare it with a set that is known to be filled, or call
        // storedNotes() as well.
        std::multiset<std::string> out;
        std::string error;
        auto context = NoteContext::open(NotesEngine::storePath(f.files), error);
        if (!context) return out;
        for (const auto& n : context->fetchAll().notes) {
            if (!n.tags) continue;
            std::istringstream lines(n.text.value_or(""));
            // One record holds many entries, one to a line. The bullet U+2022 takes three bytes in
            // UTF-8 and the space one, hence substr(4): "• buy oat milk" gives "buy oat milk".
            // Lines without the bullet, such as the later lines of a long note, are not counted.
            for (std::string line; std::getline(lines, line);)
                if (line.starts_with("\u2022 ")) out.insert(line.substr(4));
        }
        return out;
    }
    // Every entry of the daily notes in the notes folder.
    std::multiset<std::string> dailyNoteEntries() {
        // Entries of all daily files are pooled, so a test that runs over midnight and gets two
        // files still sees one complete set.
        std::multiset<std::string> out;
        if (!fs::exists(notesFolder())) return out;
        for (const auto& file : fs::directory_iterator(notesFolder())) {
            // Notes that have a file of their own lie in the same folder and are not log entries.
            if (!file.path().filename().string().starts_with("Daily Log - ")) continue;
            std::istringstream lines(fileText(file.path()));
            for (std::string line; std::getline(lines, line);)
                if (line.starts_with("\u2022 ")) out.insert(line.substr(4));
        }
        return out;
    }
    // Reads through the store's own code, which may repair what it opens; use rawInbox() where the
    // state left by the child matters. No inbox list gives an empty result, the same as an inbox
    // without open reminders.
    std::vector<Reminder> inboxReminders() {
        SqliteReminderStore store(f.files, log);
        const auto inbox = ReminderEngine::findInbox(store.reminderLists());
        if (!inbox) return {};
        std::vector<Reminder> out;
        // The callback writes to a local variable that is returned right after this call, so this
        // relies on the store answering before fetchIncompleteReminders returns.
        store.fetchIncompleteReminders(*inbox, [&](std::optional<std::vector<Reminder>> r) {
            EXPECT_TRUE(r.has_value());
            if (r) out = std::move(*r);
        });
        return out;
    }
    // The reminder store as it is on disk, read without the store's own code (which would mend
    // it): the lists titled "Jotwing Inbox", and the titles of the reminders in the first of them,
    // the one the scheduler and the browser use.
    struct RawInbox {
        int lists = 0;
        std::multiset<std::string> titles;
    };
    // Gives the default result, no lists and no titles, when the file cannot be opened, and
    // records a failure so that the zeros are not taken for an answer.
    RawInbox rawInbox() {
        RawInbox out;
        sqlite3* db = nullptr;
        const fs::path file = SqliteReminderStore::defaultLocation(f.files);
        // Without SQLITE_OPEN_CREATE a missing file is an error here and not a new, empty
        // database.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot read " << file;
            // SQLite hands out a handle even when opening fails, as a rule, and it has to be
            // closed too. Closing null does nothing.
            sqlite3_close(db);
            return out;
        }
        // Runs one statement and passes its rows to the callback. If preparing fails, s stays
        // null: the loop is then skipped and sqlite3_finalize accepts the null.
        auto each = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db);
            while (s && sqlite3_step(s) == SQLITE_ROW) row(s);
            sqlite3_finalize(s);
        };
        // More than one list here means that processes starting together each made an inbox.
        each("SELECT count(*) FROM lists WHERE title = 'Jotwing Inbox'", [&](sqlite3_stmt* s) { out.lists = sqlite3_column_int(s, 0); });
        // Only the first list by position is read. If reminders were split over two inboxes, those
        // in the second would be missing from titles, and the comparison in the test would fail.
        each("SELECT r.title FROM reminders r WHERE r.list_id ="
             " (SELECT id FROM lists WHERE title = 'Jotwing Inbox' ORDER BY position LIMIT 1)",
             [&](sqlite3_stmt* s) { out.titles.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))); });
        sqlite3_close(db);
        return out;
    }
    // Lists folders as well as files, so an empty result proves that not even a folder was made. A
    // test that expects exactly one entry therefore also relies on there being no subfolders. A
    // missing folder counts as empty.
    std::vector<std::string> filesUnder(const fs::path& dir) {
        std::vector<std::string> out;
        if (!fs::exists(dir)) return out;
        for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path().string());
        return out;
    }
};

// Four captures go into one home, so the later checks also show that a new capture leaves the
// earlier ones in place.
TEST(JotwingCapture, ANoteAndAReminderReachTheRealStores) {
    CaptureHome home;
    CommandRun run = home.capture({"buy", "oat", "milk"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.out, "Note \u2014 buy oat milk\n");
    EXPECT_EQ(run.err, "");

    // The line break that ends the piped text is not part of the note: the stored text checked
    // further down has none.
    run = home.capture({"-"}, "idea: shorter stand-ups\n");
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.out, "Note \u2014 idea: shorter stand-ups\n");

    const DueDateComponents before = ReminderEngine::dueDateComponents(home.clock.now(), home.calendar);
    run = home.capture({"remind me to call mom tomorrow at 5 pm"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.out, "Reminder: Tomorrow at 5:00 PM \u2014 call mom at 5 pm\n");

    EXPECT_EQ(home.storedNotes(), (std::multiset<std::string>{"buy oat milk", "idea: shorter stand-ups"}));
    // With default settings one capture lands in three places, the note store, the daily log
    // record and the daily note, and the same set has to come out of each.
    EXPECT_EQ(home.dailyLogEntries(), home.storedNotes());
    EXPECT_EQ(home.dailyNoteEntries(), home.storedNotes()) << "the notes folder's daily note, by default";

    const auto reminders = home.inboxReminders();
    ASSERT_EQ(reminders.size(), 1u);
    // "tomorrow" has become the date and is gone from the title, while "at 5 pm" stays in it. The
    // notes field keeps the whole phrase after "remind me to".
    EXPECT_EQ(reminders[0].title, "call mom at 5 pm");
    EXPECT_EQ(reminders[0].notes, "call mom tomorrow at 5 pm");
    ASSERT_TRUE(reminders[0].dueDateComponents);
    const DueDateComponents& due = *reminders[0].dueDateComponents;
    EXPECT_EQ(due.hour, 17);
    EXPECT_EQ(due.minute, 0);
    // Tomorrow in the user's zone (the day after the one the run began in).
    const auto tomorrow = ReminderEngine::dueDateComponents(
        localTime(home.calendar, before.year, before.month, before.day, 12) + std::chrono::hours(24), home.calendar);
    // The expected day is noon plus 24 hours. If the clocks change in between, that gives 11:00 or
    // 13:00 of the next day, whereas midnight plus 24 hours would still be 23:00 of the same day
    // when an hour is repeated.
    EXPECT_EQ(std::tie(due.year, due.month, due.day), std::tie(tomorrow.year, tomorrow.month, tomorrow.day));

    // A day without a time of day is stored as the day alone.
    run = home.capture({"remind me to renew the passport tomorrow"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.out, "Reminder: Tomorrow \u2014 renew the passport\n");
    const auto both = home.inboxReminders();
    ASSERT_EQ(both.size(), 2u);
    // Taking the new reminder by its position relies on the store listing the earlier one first.
    ASSERT_TRUE(both[1].dueDateComponents);
    EXPECT_FALSE(both[1].dueDateComponents->hasTimeOfDay());
    EXPECT_EQ(std::tie(both[1].dueDateComponents->year, both[1].dueDateComponents->month, both[1].dueDateComponents->day),
              std::tie(tomorrow.year, tomorrow.month, tomorrow.day));
}

// Preferences change between captures in one home. Each capture is a new process, so a change
// takes effect at the next run without any signal.
TEST(JotwingCapture, TheSettingsOfTheUserApply) {
    CaptureHome home;
    home.setPreference(PreferenceKey::saveNotesTo, "local");
    home.setPreference(PreferenceKey::appendToDailyLog, "false");
    CommandRun run = home.capture({"buy oat milk"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    // Both the store and the log are checked: with the daily log switched off the note itself
    // still has to be saved.
    EXPECT_EQ(home.storedNotes(), std::multiset<std::string>{"buy oat milk"});
    EXPECT_TRUE(home.dailyLogEntries().empty());
    EXPECT_FALSE(fs::exists(home.notesFolder())) << "notes stay in the local store";

    // The same words as before, now with another default action: text that names neither kind
    // becomes a reminder without a date.
    home.setPreference(PreferenceKey::defaultAction, "reminder");
    run = home.capture({"buy oat milk"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.out, "Reminder \u2014 buy oat milk\n");
    EXPECT_EQ(home.inboxReminders().size(), 1u);

    // A chosen notes folder takes the notes.
    home.setPreference(PreferenceKey::defaultAction, "auto");
    // The daily log is still off from the start of the test, which is why the note below gets a
    // file of its own, named after its text, and not a line in a daily note.
    home.setPreference(PreferenceKey::saveNotesTo, "apple-notes");
    const fs::path vault = home.f.files.homeDirectory() / "Vault";
    fs::create_directories(vault);
    home.setPreference(PreferenceKey::notesFolderPath, vault.string());
    run = home.capture({"a note of its own"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(fileText(vault / "a note of its own.md"), "a note of its own\n");
}

// Status 1 stands for a text that was refused and status 2 for a command line that was used
// wrongly. Each case gets a new home, so a file found afterwards can only come from that case.
TEST(JotwingCapture, BadInputIsRefusedAndNothingIsWritten) {
    // Byte positions count from zero: "Stra" fills bytes 0 to 3, so the stray 0xdf is byte 4, and
    // the 0xe9 after "caf" is byte 3. The literal is split after \xdf because the "e" would
    // otherwise be read as another hex digit. The binary case gives its length, 6, since a plain
    // literal would end at the first NUL. The large input is 10 << 20 = 10485760 bytes, ten times
    // the limit.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string err; // a part of standard error
    } cases[] = {
        {"empty text", {""}, "", 1, "jotwing: the text is empty; nothing was saved\n"},
        {"blank text", {"  \t "}, "", 1, "jotwing: the text is blank; nothing was saved\n"},
        {"empty standard input", {"-"}, "", 1, "jotwing: the text is empty; nothing was saved\n"},
        {"line breaks only", {"-"}, "\n\r\n", 1, "jotwing: the text is empty; nothing was saved\n"},
        {"invalid UTF-8", {"-"}, "Stra\xdf" "e", 1, "jotwing: the text is not valid UTF-8 (at byte 4); nothing was saved\n"},
        {"invalid UTF-8 argument", {"caf\xe9"}, "", 1, "the text is not valid UTF-8 (at byte 3)"},
        {"binary data", {"-"}, std::string("PK\3\4\0\0", 6), 1, "the text holds a NUL character"},
        {"10 MB on standard input", {"-"}, std::string(10 << 20, 'a'), 1,
         "jotwing: the text is longer than 1 MiB (1048576 bytes); nothing was saved\n"},
        {"no text", {}, "", 2, "jotwing: capture needs a text, or '-' to read it from standard input\n"},
        {"unknown option", {"--later", "x"}, "", 2, "jotwing: unknown option '--later' for capture"},
        {"standard input and text", {"-", "x"}, "x", 2, "give no other text with it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureHome home;
        const CommandRun run = home.capture(c.args, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.describe();
        EXPECT_THAT(run.err, HasSubstr(c.err));
        EXPECT_EQ(run.out, "");
        // Only wrong usage points to the help; a refused text gets its reason alone.
        if (c.exitCode == 2) {
            EXPECT_THAT(run.err, HasSubstr("Try 'jotwing capture --help'"));
        }
        EXPECT_TRUE(home.filesUnder(home.dataDir()).empty()) << "no store was even opened";
        EXPECT_TRUE(home.filesUnder(home.f.files.homeDirectory()).empty());
    }
}

TEST(JotwingCapture, TheLargestTextIsStoredWhole) {
    CaptureHome home;
    // The first line is short and ends in a line break, so that the printed line and the daily
    // note can be checked against a text of more than one line.
    std::string text = "a long thought\n";
    while (text.size() < (1 << 20)) text += "and so on, caf\u00e9 \u2615 ";
    // Brings the text to exactly 1048576 bytes. After the 15 bytes of the first line come units of
    // 21 bytes; 49931 of them fit and 10 bytes remain, so the cut falls after "and so on,".
    text.resize(1 << 20);
    // Drops continuation bytes (10xxxxxx) and lead bytes (0xC0 and up) until an ASCII byte is
    // last. A text ending in E2 98, two thirds of the cup, would lose both; a complete é at the
    // end would go too, which does no harm. With the present wording the text ends in a comma and
    // nothing is dropped, but another wording can move the cut.
    while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back(); // no character cut in half
    // The child receives one byte more than 1 MiB and still accepts it, so the limit has to apply
    // to the text without its final line break.
    const CommandRun run = home.capture({"-"}, text + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    // The line break after "thought" is printed as a space, so the confirmation stays on one line.
    EXPECT_THAT(run.out, StartsWith("Note \u2014 a long thought and so on"));
    EXPECT_THAT(run.out, ::testing::EndsWith("\u2026\n")) << "one short line";
    EXPECT_EQ(home.storedNotes(), std::multiset<std::string>{text});
    // The line break inside the text must not make a second entry.
    EXPECT_EQ(home.dailyNoteEntries().size(), 1u);
}

TEST(JotwingCapture, HelpVersionAndExitStatuses) {
    CaptureHome home;
    // In the third case -h follows a text: the help has to win, and "x" must not be saved.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out; // a part of standard output
    } cases[] = {
        {{"--help"}, 0, "capture TEXT..."},
        {{"capture", "--help"}, 0, "Exit status: 0 when the capture was saved"},
        {{"capture", "x", "-h"}, 0, "Usage: jotwing capture"},
        {{"--version"}, 0, "Jotwing "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Built by hand because capture() would put the subcommand in front, and two of the cases
        // are options of the program itself.
        std::vector<std::string> argv{program()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandRun run = runCommand(argv, home.options());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.describe();
        EXPECT_THAT(run.out, HasSubstr(c.out));
    }
    EXPECT_TRUE(home.filesUnder(home.dataDir()).empty());
}

TEST(JotwingCapture, ADryRunPrintsTheParseAndSavesNothing) {
    CaptureHome home;
    // The "--" in the third case ends the options, so the "-" after it is plain text and not a
    // request to read standard input. Patterns leave only the date and the zone offset open: New
    // York is at -05:00 in winter and -04:00 in summer.
    struct Case {
        std::vector<std::string> args;
        std::string json; // whole, or as a pattern where it names a date
        bool pattern = false;
    } cases[] = {
        {{"--dry-run", "buy oat milk"},
         R"({"type":"note","title":"buy oat milk","body":"buy oat milk","datetime":null,"hasTimeOfDay":false,"needsScreenshot":false,)"
         R"("confidence":0.5,"displayText":"Note"})"},
        {{"-n", "remind me to call mom"},
         R"({"type":"reminder","title":"call mom","body":"call mom","datetime":null,"hasTimeOfDay":false,"needsScreenshot":false,)"
         R"("confidence":0.8,"displayText":"Reminder"})"},
        {{"--dry-run", "--", "-", "take a screenshot"},
         "{\"type\":\"note\",\"title\":\"- take a screenshot\",\"body\":\"- take a screenshot\",\"datetime\":null,"
         "\"hasTimeOfDay\":false,\"needsScreenshot\":true,\"confidence\":0.5,\"displayText\":\"Note \U0001F4F8\"}"},
        {{"--dry-run", "remind me to call mom tomorrow at 5 pm"},
         R"(\{"type":"reminder","title":"call mom at 5 pm","body":"call mom tomorrow at 5 pm",)"
         R"("datetime":"\d{4}-\d\d-\d\dT17:00:00-0[45]:00","hasTimeOfDay":true,"needsScreenshot":false,"confidence":1,)"
         R"("displayText":"Reminder: Tomorrow at 5:00 PM"\})",
         true},
        // A day without a time of day: the start of that day, and said so.
        {{"--dry-run", "remind me to renew the passport tomorrow"},
         R"(\{"type":"reminder","title":"renew the passport","body":"renew the passport tomorrow",)"
         R"("datetime":"\d{4}-\d\d-\d\dT00:00:00-0[45]:00","hasTimeOfDay":false,"needsScreenshot":false,)"
         R"("confidence":1,"displayText":"Reminder: Tomorrow"\})",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandRun run = home.capture(c.args);
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        EXPECT_EQ(run.err, "");
        // The output has to be one object and one line break; the break is cut off so that the
        // comparison covers the whole of the rest.
        ASSERT_TRUE(run.out.ends_with("}\n")) << run.out;
        const std::string json = run.out.substr(0, run.out.size() - 1);
        // std::regex_match has to match the complete string, so a pattern case is as strict as an
        // exact one outside its digits.
        if (c.pattern) {
            EXPECT_TRUE(std::regex_match(json, std::regex(c.json))) << json;
        } else {
            EXPECT_EQ(json, c.json);
        }
    }
    // Standard input goes through the same parse: the "note:" in front is taken as the kind and is
    // missing from the title.
    const CommandRun piped = home.capture({"--dry-run", "-"}, "note: from a pipe\n");
    EXPECT_THAT(piped.out, HasSubstr(R"("title":"from a pipe")"));
    EXPECT_TRUE(home.filesUnder(home.dataDir()).empty()) << "nothing saved, no store opened";
    EXPECT_TRUE(home.filesUnder(home.f.files.homeDirectory()).empty());
}

TEST(JotwingCapture, ANoteStoreThatCannotBeOpenedSavesNothing) {
    CaptureHome home;
    const fs::path store = NotesEngine::storePath(home.f.files);
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the child opens it.
    std::ofstream(store, std::ios::binary) << "these are my own notes, not a database\n";
    const CommandRun run = home.capture({"buy oat milk"});
    EXPECT_EQ(run.exitCode, 1) << run.describe();
    EXPECT_THAT(run.err, StartsWith("jotwing: cannot open the note store: Note store failed: "));
    EXPECT_THAT(run.err, HasSubstr("nothing was saved\n"));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(fileText(store), "these are my own notes, not a database\n") << "the file is left as it was";
    // The store is the first thing to fail, and the notes folder must not receive a note that the
    // store does not have.
    EXPECT_FALSE(fs::exists(home.notesFolder()));
}

// A capture that asks for a screenshot takes one, as the window does (scrot needs no window of
// ours); without a display the note is kept and a warning says the picture is missing.
TEST(JotwingCapture, AScreenshotIsTakenWhereThereIsAScreen) {
    {
        // withDisplay is false here, so the child has no screen whatever the machine offers. The
        // missing picture costs a warning and not the exit status.
        CaptureHome home;
        const CommandRun run = home.capture({"take a screenshot of this bug"});
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        EXPECT_EQ(run.out, "Note \U0001F4F8 \u2014 take a screenshot of this bug\n");
        EXPECT_THAT(run.err, HasSubstr("jotwing: warning: the screenshot could not be taken\n"));
        EXPECT_EQ(home.storedNotes().size(), 1u);
    }
    // Placed after the first half, so that the case without a display is checked even on machines
    // without Xvfb.
    if (!XvfbSession::available()) GTEST_SKIP() << "Xvfb is not installed";
    XvfbSession x;
    ASSERT_TRUE(x.started()) << x.error();
    CaptureHome home;
    // Keeps options() from taking DISPLAY away, so that the child can reach the X server started
    // above.
    home.withDisplay = true;
    const CommandRun run = home.capture({"take a screenshot of this bug"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Note \U0001F4F8 \u2014 take a screenshot of this bug\n");
    const auto shots = home.filesUnder(home.dataDir() / "Quillpad" / "Screenshots");
    ASSERT_EQ(shots.size(), 1u);
    // The first four bytes of the PNG signature; an empty or half-made file would not have them.
    EXPECT_EQ(fileText(shots[0]).substr(0, 4), "\x89PNG");
    // The daily note links the copy beside it.
    bool linked = false;
    // Looks for a Markdown link whose target starts with the file name and has no folder in front:
    // that works only while the picture lies beside the note.
    for (const auto& file : home.filesUnder(home.notesFolder()))
        if (file.ends_with(".md")) linked = linked || fileText(file).find("](screenshot_") != std::string::npos;
    EXPECT_TRUE(linked);
}

// Two capture processes and the application's own note engine write at once: every capture is
// stored exactly once, in the note store, its daily log, the notes folder and the reminder store.
TEST(JotwingCapture, WritersAtOnceStoreEveryCaptureExactlyOnce) {
    CaptureHome home;
    // i % 3 == 2 holds for items 2, 5 and 8, so each process thread saves 7 notes and 3 reminders.
    // With the 15 of the application that makes 29 notes and 6 reminders in all.
    constexpr int kPerProcess = 10;
    constexpr int kInProcess = 15;
    std::multiset<std::string> expectedNotes, expectedReminders;
    // One list for each thread, so no lock is needed; they are read only after the threads have
    // been joined.
    std::vector<std::string> failures[2];
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kPerProcess; ++i) {
            const std::string id = "process " + std::to_string(w) + " item " + std::to_string(i);
            if (i % 3 == 2) expectedReminders.insert("remind me to ask " + id);
            else expectedNotes.insert("note about " + id);
        }
        // w is captured by value because the loop goes on changing it. The thread builds its texts
        // again from w and i and leaves the expected sets alone, since the main thread is still
        // adding to them. Both places must use the same wording.
        writers.emplace_back([&home, w, &failures] {
            for (int i = 0; i < kPerProcess; ++i) {
                const std::string id = "process " + std::to_string(w) + " item " + std::to_string(i);
                const std::string text = i % 3 == 2 ? "remind me to ask " + id : "note about " + id;
                const CommandRun run = home.capture({text});
                if (run.exitCode != 0 || !run.err.empty()) failures[w].push_back(text + ": " + run.describe());
            }
        });
    }
    // The application's side: its notes engine over the same files, with the real notes folder.
    {
        // Each object is built on the one before it: the bridge on the writer, the engine on the
        // bridge. Leaving the block destroys them in reverse, so the engine goes first.
        NotesFolderWriter writer(home.f.files, home.log, NotesFolderWriter::defaultBaseFolder(home.f.files));
        FakeAlerts alerts;
        NotesFolderBridge bridge(writer, alerts, home.f.mainQueue(), home.calendar, home.clock, home.log);
        NotesEngine app(home.f.files, home.f.preferences, home.calendar, home.clock, home.log, bridge);
        for (int i = 0; i < kInProcess; ++i) {
            const std::string text = "note about the application item " + std::to_string(i);
            expectedNotes.insert(text);
            const SaveOutcome saved = app.saveNote(text, text, std::nullopt);
            // stored alone is not enough: a note that is in the store but failed to reach another
            // place is listed in misses.
            EXPECT_TRUE(saved.stored && saved.misses.empty()) << ::testing::PrintToString(saved.failures());
        }
    }
    // The stores are read only once all writers have finished; an earlier read could miss captures
    // that are still on their way.
    for (auto& t : writers) t.join();
    for (const auto& list : failures)
        for (const auto& f : list) ADD_FAILURE() << f;

    EXPECT_EQ(home.storedNotes(), expectedNotes);
    // This is the sharpest check of the three: the entries share a record, so one writer
    // overwriting another's change would lose a line here while both notes are still in the store.
    EXPECT_EQ(home.dailyLogEntries(), expectedNotes);
    EXPECT_EQ(home.dailyNoteEntries(), expectedNotes);
    std::multiset<std::string> reminders;
    // The stored title is "ask process 0 item 2", without the words that made it a reminder; they
    // are put back to compare with the text that was sent.
    for (const auto& r : home.inboxReminders()) reminders.insert("remind me to " + r.title.value_or(""));
    EXPECT_EQ(reminders, expectedReminders);
}

// Eight captures started at once on a new store, round after round, as a script that fires them
// in parallel would: every one is saved, each capture is stored once, and every reminder lands in
// the one "Jotwing Inbox" that is notified and listed. The processes wait on their standard input,
// so that they all go on together once their texts arrive.
TEST(JotwingCapture, ParallelFirstCapturesOnANewStoreAllSucceed) {
    // About one round in ten went wrong before: enough rounds to see it, few enough to stay quick.
    constexpr int kRounds = 20;
    // Odd items are reminders, so each round sends four notes and four reminders.
    constexpr int kAtOnce = 8;
    // Stops after the first round that fails, so that its report is not buried under those of
    // later rounds.
    for (int round = 0; round < kRounds && !::testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A new home for each round, because the race is over who creates the stores, and that
        // happens once in a home.
        CaptureHome home;
        std::multiset<std::string> notes, reminders;
        std::vector<std::unique_ptr<StartedCommand>> commands;
        for (int i = 0; i < kAtOnce; ++i) {
            const std::string id = "item " + std::to_string(round) + "-" + std::to_string(i);
            const bool reminder = i % 2 == 1;
            (reminder ? reminders : notes).insert(reminder ? "ask about " + id : "note about " + id);
            const std::string text = reminder ? "remind me to ask about " + id : "note about " + id;
            commands.push_back(std::make_unique<StartedCommand>(std::vector<std::string>{program(), "capture", "-"},
                                                                home.options(text + "\n")));
        }
        // Sized before the threads start: each writes to its own element, and the vector must not
        // grow meanwhile.
        std::vector<CommandRun> runs(kAtOnce);
        {
            std::vector<std::thread> release;
            for (int i = 0; i < kAtOnce; ++i) release.emplace_back([&, i] { runs[i] = commands[i]->finish(); });
            for (auto& t : release) t.join();
        }
        for (const auto& run : runs) {
            EXPECT_EQ(run.exitCode, 0) << run.describe();
            EXPECT_EQ(run.err, "");
        }
        // Read raw, because opening the store by its own code could merge a second inbox and hide
        // what is checked here.
        const auto inbox = home.rawInbox();
        EXPECT_EQ(inbox.lists, 1) << "one inbox list";
        EXPECT_EQ(inbox.titles, reminders) << "every reminder in the inbox that is notified";
        EXPECT_EQ(home.storedNotes(), notes);
    }
}

// A reminder store that cannot take the capture says why in the one line the command prints: the
// cause and the file, not only that the list is missing.
TEST(JotwingCapture, AnUnusableReminderStoreIsNamedWithItsCause) {
    const bool root = ::geteuid() == 0;
    if (root && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to give up root";
    // Root writes to a read-only file all the same: the capture then runs as "nobody".
    auto asUser = [&](CaptureHome& home, const std::string& text) {
        // The chown comes after the spoiling and covers the whole temporary tree, so that the new
        // user can work in it and only the spoiled file stands in the way. setpriv then runs the
        // program in its own place, which keeps the exit status and the output those of the
        // capture.
        std::vector<std::string> argv{program(), "capture", text};
        if (root) {
            for (const auto& e : fs::recursive_directory_iterator(home.f.files.root()))
                EXPECT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
            // The recursive iterator does not yield the folder it starts from, so the root is
            // handed over separately.
            EXPECT_EQ(::lchown(home.f.files.root().c_str(), 65534, 65534), 0);
            argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        return runCommand(argv, home.options());
    };
    // spoil changes a store that already exists, and cause is the end of the expected message. The
    // number given to user_version, 9, has to come back in the text as "schema 9".
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        std::string cause;
    } cases[] = {
        {"read-only", [](const fs::path& file) { fs::permissions(file, fs::perms::owner_read | fs::perms::group_read); },
         "the store file is read-only"},
        {"made by a newer version",
         [](const fs::path& file) {
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "the file was made by a newer version of Jotwing (schema 9)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureHome home;
        // Creates the store file with valid contents; without it there would be nothing to spoil.
        ASSERT_EQ(home.capture({"remind me to water the plants"}).exitCode, 0);
        const fs::path file = SqliteReminderStore::defaultLocation(home.f.files);
        c.spoil(file);
        const CommandRun run = asUser(home, "remind me to call mom");
        EXPECT_EQ(run.exitCode, 1) << run.describe();
        // Compared as a whole, so an extra line of log output would fail as well.
        EXPECT_EQ(run.err, "jotwing: not saved to the reminder store: cannot open " + file.string() + ": " + c.cause +
                               "\njotwing: nothing was saved\n");
    }

    // A full disk, on a small file system of its own over the store's folder.
    if (!root || ::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "a full disk needs root and unshare";
    CaptureHome home;
    const fs::path folder = SqliteReminderStore::defaultLocation(home.f.files).parent_path();
    // The folder has to exist before the script can mount something on it.
    fs::create_directories(folder);
    // "$1" is the store's folder and "$2" the program; the "sh" in front of them becomes "$0". The
    // first capture creates the store while there is room. dd then fills the 1 MiB until it fails,
    // which is intended and not checked, and truncate gives back 36 KiB. SQLite's index takes 32
    // KiB of that, which leaves 4 KiB. Status 77 means the mount was refused, and 78 that the
    // first capture failed.
    const std::string script = "mount -t tmpfs -o size=1m tmpfs \"$1\" || exit 77\n"
                               "\"$2\" capture 'remind me to water the plants' >/dev/null || exit 78\n"
                               "dd if=/dev/zero of=\"$1/filler\" bs=4k 2>/dev/null\n"
                               // room for the shared-memory index, none for the log of a write
                               "truncate -s -36K \"$1/filler\"\n"
                               "exec \"$2\" capture 'remind me to call mom'\n";
    // unshare -m gives the script mounts of its own, so the small file system is not seen outside
    // and goes away with the processes. Nothing has to be unmounted here.
    const CommandRun run =
        runCommand({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", folder.string(), program()}, home.options());
    // Has to come before the check of the exit status, which would report a refused mount as a
    // failure.
    if (run.exitCode == 77) GTEST_SKIP() << "cannot mount a file system here: " << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.describe();
    EXPECT_EQ(run.err, "jotwing: not saved to the reminder store: cannot write " +
                           SqliteReminderStore::defaultLocation(home.f.files).string() +
                           ": database or disk is full\njotwing: nothing was saved\n");
}

// Whatever a capture holds, nothing in it reaches the terminal as a control character: not in
// the line the command prints, not in its log; the Markdown files get visible symbols; the note
// store keeps the text as it was typed.
TEST(JotwingCapture, ControlCharactersNeverReachTheTerminal) {
    CaptureHome home;
    // With the log off the note gets a file of its own, the single file compared below.
    home.setPreference(PreferenceKey::appendToDailyLog, "false");
    const std::string text = "hello\x1b]0;owned\x07\x1b[2J\u009b31m done";
    const CommandRun run = home.capture({"--verbose", "--", text});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.out, "Note \u2014 hello\\e]0;owned\\x07\\e[2J\\u009b31m done\n");
    EXPECT_THAT(run.err, HasSubstr("💾 Saving note: hello\\e]0;owned\\x07\\e[2J\\u009b31m done\n"))
        << "--verbose shows the text, escaped";
    for (const std::string* output : {&run.out, &run.err}) {
        for (const char c : *output) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_TRUE(b >= 0x20 || b == '\n') << "control byte " << static_cast<int>(b);
        }
        // The byte loop cannot catch this one: U+009B is C2 9B in UTF-8, and both bytes are above
        // 0x20.
        EXPECT_EQ(output->find("\xc2\x9b"), std::string::npos);
    }
    EXPECT_EQ(home.storedNotes(), std::multiset<std::string>{text});
    const auto files = home.filesUnder(home.notesFolder());
    ASSERT_EQ(files.size(), 1u);
    // ESC and BEL have symbols of their own, U+241B and U+2407. U+009B has none and becomes the
    // replacement character.
    EXPECT_EQ(fileText(files[0]), "hello\u241b]0;owned\u2407\u241b[2J\uFFFD31m done\n");
    // The parse, printed as JSON, escapes them as well.
    const CommandRun dry = home.capture({"--dry-run", "--", text});
    EXPECT_THAT(dry.out, HasSubstr(R"("title":"hello\u001b]0;owned\u0007\u001b[2J\u009b31m done")"));
}

// A capture from the command line leaves nothing of analytics in the settings (they are off
// there); a settings file that is not valid INI is kept aside before a fresh one is written.
TEST(JotwingCapture, TheSettingsHoldOnlyWhatTheUserChose) {
    CaptureHome home;
    const fs::path conf = QSettingsPreferences::defaultFile(home.f.files.configDirectory());
    home.setPreference(PreferenceKey::saveNotesTo, "local");
    // One note and one reminder, so that both paths have had the chance to write a setting before
    // the whole file is compared.
    ASSERT_EQ(home.capture({"buy oat milk"}).exitCode, 0);
    ASSERT_EQ(home.capture({"remind me to call mom"}).exitCode, 0);
    // Where reminders go is decided at the first reminder and kept, so that it never changes by itself.
    EXPECT_EQ(fileText(conf), "[General]\nsaveNotesTo=local\nsaveRemindersTo=jotwing\n");

    // The section header lacks its closing bracket. Writing through a new stream replaces the
    // settings from the first half completely.
    const std::string broken = "[General\nsaveNotesTo=local\nmy own notes about these settings\n";
    std::ofstream(conf) << broken;
    const CommandRun run = home.capture({"--verbose", "buy bread"});
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(conf.parent_path()))
        if (e.path().filename().string().starts_with("Jotwing.conf.bad-")) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(std::regex_match(kept[0].filename().string(), std::regex(R"(Jotwing\.conf\.bad-\d{4}-\d\d-\d\d)")))
        << kept[0].filename() << ": the date of the day in the user's zone";
    // The copy has to match byte for byte, including the line that is no setting at all.
    EXPECT_EQ(fileText(kept[0]), broken);
    EXPECT_THAT(run.err, HasSubstr("⚠️ The settings file " + conf.string() + " could not be read: it is kept as " +
                                   kept[0].filename().string() + ", and Jotwing starts with fresh settings\n"));
}

// The desktop's task lists module (Evolution Data Server's libraries) is loaded only by a capture
// that saves a reminder there, as the dynamic loader itself reports (LD_DEBUG). Without the module
// (the command alone in a folder of its own), the reminder is kept in Jotwing's own list and the
// command says why.
TEST(JotwingCapture, OnlyAReminderLoadsTheDesktopsTaskListsModule) {
    CaptureHome home;
    home.setPreference(PreferenceKey::saveRemindersTo, "desktop");
    const std::string module = std::string(std::getenv("JOTWING_BINARY_DIR")) + "/jotwing-eds.so";
    // Only the last case both parses to a reminder and saves it; the dry run with the same text
    // shows that parsing alone does not load the module.
    struct Case {
        std::vector<std::string> args;
        bool loads;
    } cases[] = {
        {{"--version"}, false},
        {{"capture", "--dry-run", "remind me to call mom at 5 pm"}, false},
        {{"capture", "buy oat milk"}, false},
        {{"capture", "remind me to call mom at 5 pm"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> argv{program()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandOptions options = home.options();
        // With LD_DEBUG=files the loader reports on standard error, so the output is searched for
        // the module and not expected to be empty.
        options.environment.emplace_back("LD_DEBUG", "files");
        const CommandRun run = runCommand(argv, options);
        ASSERT_EQ(run.exitCode, 0) << run.describe();
        // Compares two booleans, so a module that is loaded without need fails just like one that
        // is not loaded.
        EXPECT_EQ(run.err.find("file=" + module) != std::string::npos, c.loads) << run.err;
    }

    TempDir elsewhere;
    // The folder name matters: the module is then looked for under libexec beside bin, as the
    // message below spells out.
    const fs::path alone = elsewhere.path() / "bin" / "jotwing";
    fs::create_directories(alone.parent_path());
    fs::copy_file(program(), alone);
    // Runs with the same home, so the choice of the desktop's lists made above still applies to
    // the copied program.
    const CommandRun run =
        runCommand({alone.string(), "capture", "--verbose", "remind me to water the plants"}, home.options());
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_THAT(run.err, HasSubstr("error: ❌ The desktop's task lists cannot be used: their module " +
                                   (elsewhere.path() / "libexec" / "jotwing" / "jotwing-eds.so").string() +
                                   " could not be loaded: no such file"));
    EXPECT_THAT(run.err, HasSubstr("jotwing: the reminder is kept in Jotwing's own list"));
    std::multiset<std::string> titles;
    for (const auto& r : home.inboxReminders()) titles.insert(r.title.value_or(""));
    // "call mom at 5 pm" comes from the last case of the loop: although the module was loaded
    // there, that reminder is in Jotwing's own list as well. The dry run with the same text has
    // added no second one.
    EXPECT_EQ(titles, (std::multiset<std::string>{"call mom at 5 pm", "water the plants"}));
}

} // namespace
} // namespace jotwing
