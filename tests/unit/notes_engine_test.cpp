/*
 * Runs NotesEngine against a real SQLite file in a fake home, with a fake writer in place of the
 * notes folder and a clock that the tests move by hand. One saveNote can reach three places: a
 * record of its own, the day's shared daily-log record, and the notes folder. The tests check
 * which of these are written, what happens when a save fails, and what a retry leaves out. Several
 * engines or contexts open the same file to show how changes made elsewhere are merged or
 * reported. Records with a tag are treated as daily logs and those without as captures.
 */
#include "stores/notes_engine.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_notes_writer.h"
#include "support/fakes/settable_calendar_settings.h"
#include "support/fixtures/file_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sqlite3.h>

namespace jotwing {
namespace {

using test::readFileBytes;

using namespace test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct NotesEngineTest : ::testing::Test {
    FakeFoundation f;
    FakeNotesWriter writer;
    FakeAlerts alerts;
    // The bridge is built from the members above it, so it must stay declared after them: members
    // are initialised in the order of declaration.
    NotesFolderBridge bridge{writer, alerts, f.mainQueue(), f.calendar, f.clock(), f.log};
    std::vector<std::string> fatal;

    // Each call opens the same store path again, so two engines from one fixture behave like two
    // users of one file. Fatal messages are collected in the fixture instead of ending the test.
    std::unique_ptr<NotesEngine> makeEngine() {
        return std::make_unique<NotesEngine>(f.files, f.preferences, f.calendar, f.clock(), f.log, bridge,
                                             [this](std::string_view m) { fatal.emplace_back(m); });
    }
    std::vector<Note> all(NotesEngine& engine) {
        NotesFetch fetched = engine.fetchAllNotes();
        // A failed fetch marks the test as failed but still returns what there is, so callers
        // should not read an empty result as an empty store.
        EXPECT_TRUE(fetched.ok) << fetched.error;
        return fetched.notes;
    }
    std::vector<Note> dailyLogs(NotesEngine& engine) {
        std::vector<Note> out;
        for (auto& n : all(engine))
            if (n.tags) out.push_back(n);
        return out;
    }
    std::vector<Note> captures(NotesEngine& engine) {
        std::vector<Note> out;
        for (auto& n : all(engine))
            if (!n.tags) out.push_back(n);
        return out;
    }
};

TEST_F(NotesEngineTest, LocalLocationStoresTheNoteAndSkipsTheNotesApplication) {
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    f.preferences.setBool(PreferenceKey::appendToDailyLog, false);
    auto engine = makeEngine();
    engine->saveNote("buy milk", "um buy milk", std::nullopt);

    // ElementsAre fixes the complete sequence, so a stray line about the notes folder would fail
    // the test too.
    EXPECT_THAT(f.log.lines(), ElementsAre("💾 Saving note: (8 characters)", "📍 Save location: local",
                                           "📅 Daily log: false", "✅ Saved to local database"));
    EXPECT_TRUE(writer.commands.empty());
    auto notes = all(*engine);
    ASSERT_EQ(notes.size(), 1u);
    const Note& n = notes[0];
    EXPECT_EQ(n.text, "buy milk");
    EXPECT_EQ(n.sourceTranscript, "um buy milk");
    EXPECT_EQ(n.tags, std::nullopt);
    // The fake clock stands still until a test advances it, which is why the times can be compared
    // exactly.
    EXPECT_EQ(n.dateCreated, f.time.now());
    EXPECT_EQ(n.dateModified, f.time.now());
    ASSERT_TRUE(n.id);
    // This is the form of a random (version 4) UUID in capitals: the third group begins with 4 and
    // the fourth with 8, 9, A or B.
    EXPECT_TRUE(std::regex_match(*n.id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << *n.id;
    EXPECT_GT(n.objectID, 0);
    EXPECT_EQ(NotesEngine::storePath(f.files), f.files.applicationSupportDirectory() / "QuillpadModel.sqlite");
}

TEST_F(NotesEngineTest, FreshPreferencesStoreAppendToTheDailyLogAndTheDailyNote) {
    // No preference is set, so this test pins the defaults: the notes folder is on and so is the
    // daily log.
    auto engine = makeEngine();
    engine->saveNote("call Bob", "call Bob", std::nullopt);

    EXPECT_THAT(f.log.lines(),
                ElementsAre("💾 Saving note: (8 characters)", "📍 Save location: apple-notes", "📅 Daily log: true",
                            "✅ Saved to local database", "🍎 Syncing to the notes folder...",
                            "🔧 Writing to the notes folder...", "✅ Notes folder written successfully",
                            "📝 Notes folder daily log result: true", "✅ Synced to the notes folder"));
    // With the daily log on, the notes folder gets one append and no separate note, although the
    // local store holds both a capture and a daily log.
    ASSERT_EQ(writer.commands.size(), 1u);
    EXPECT_EQ(writer.commands[0].kind, NoteCommand::Kind::appendToDailyNote);
    EXPECT_EQ(captures(*engine).size(), 1u);
    auto logs = dailyLogs(*engine);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].tags, "daily-log-2023-11-14");
    EXPECT_EQ(logs[0].text, "# 2023-11-14\n\n• call Bob");
    // The shared record gathers many captures, so it carries no transcript of its own.
    EXPECT_EQ(logs[0].sourceTranscript, std::nullopt);
}

TEST_F(NotesEngineTest, DailyLogOffSendsOneNoteOfItsOwnAndAFailedSyncIsLogged) {
    f.preferences.setBool(PreferenceKey::appendToDailyLog, false);
    // Queues the result for the coming write, so the local save succeeds and only the notes folder
    // fails.
    writer.results.push_back(NoteWriteResult::failure("Notes is not running"));
    auto engine = makeEngine();
    engine->saveNote("idea", "idea", std::string("/tmp/shot.png"));

    ASSERT_EQ(writer.commands.size(), 1u);
    EXPECT_EQ(writer.commands[0].kind, NoteCommand::Kind::createNote);
    EXPECT_EQ(writer.commands[0].attachmentPath, std::optional<std::string>("/tmp/shot.png"));
    const auto lines = f.log.lines();
    // Index 3 follows the three opening lines about the note, the location and the daily log.
    EXPECT_EQ(lines[3], "📸 Screenshot attached: /tmp/shot.png");
    EXPECT_EQ(lines.back(), "❌ Failed to sync to the notes folder");
    EXPECT_EQ(f.log.entries().back().level, LogLevel::error);
    EXPECT_TRUE(dailyLogs(*engine).empty());
    // The local record holds no trace of the screenshot.
    auto notes = all(*engine);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, "idea");
    // The alert is counted only after the waiting work has run, since the bridge was given the
    // main queue to work with.
    f.time.runUntilIdle();
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(NotesEngineTest, ThreeCapturesOfADayMakeOneDailyLogRecord) {
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    auto engine = makeEngine();
    engine->saveNote("first", "first", std::nullopt);
    // Keeps a copy from after the first capture, to show below that later captures extend this
    // record and do not replace it.
    const Note created = dailyLogs(*engine).at(0);
    f.time.advance(60);
    engine->saveNote("second\nwith two lines", "second", std::nullopt);
    f.time.advance(60);
    engine->saveNote("third", "third", std::string("/tmp/s.png"));

    auto logs = dailyLogs(*engine);
    ASSERT_EQ(logs.size(), 1u);
    // A further line of a capture stays inside its entry, indented.
    EXPECT_EQ(logs[0].text, "# 2023-11-14\n\n• first\n• second\n  with two lines\n• third");
    EXPECT_EQ(logs[0].objectID, created.objectID);
    EXPECT_EQ(logs[0].id, created.id);
    EXPECT_EQ(logs[0].dateCreated, created.dateCreated);
    // Only the modification time moves on, by the two minutes advanced above; id, object ID and
    // creation time stay those of the first capture.
    EXPECT_EQ(logs[0].dateModified, f.time.now());
    EXPECT_EQ(captures(*engine).size(), 3u);

    // The next day (in the user's zone) starts a record of its own.
    f.time.advance(24 * 3600);
    engine->saveNote("tomorrow", "tomorrow", std::nullopt);
    logs = dailyLogs(*engine);
    // The newest record comes first, so index 0 is the new day's.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].text, "# 2023-11-15\n\n• tomorrow");
    EXPECT_EQ(logs[0].tags, "daily-log-2023-11-15");
}

// The key that finds the day's record, and the daily note's name, are Gregorian with ASCII
// digits in every locale; only the heading inside is written the user's way. A change of locale
// on the same day therefore keeps extending the same record and the same note.
TEST_F(NotesEngineTest, DailyLogKeysAreGregorianWithAsciiDigitsInAnyLocale) {
    // The test keeps hold of the settings, because changing them later must show in the context
    // already built on them.
    auto settings = std::make_shared<SettableCalendarSettings>("Asia/Tehran", "fa_IR");
    const CalendarContext persian(settings);
    // The fixture's bridge was built with f.calendar, so a bridge on the Persian context is needed
    // for the whole path to use that calendar.
    NotesFolderBridge persianBridge{writer, alerts, f.mainQueue(), persian, f.clock(), f.log};
    NotesEngine engine(f.files, f.preferences, persian, f.clock(), f.log, persianBridge,
                       [this](std::string_view m) { fatal.emplace_back(m); });
    // 2023-11-14 22:13 UTC is 01:43 on 15 November in Tehran, 24 Aban 1402 in its calendar.
    engine.saveNote("first", "first", std::nullopt);
    auto logs = dailyLogs(engine);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].tags, "daily-log-2023-11-15");
    // The heading reads 1402-08-24 in Persian digits, Aban being the eighth month, while the tag
    // above keeps 2023-11-15.
    EXPECT_EQ(logs[0].text, "# \u06F1\u06F4\u06F0\u06F2-\u06F0\u06F8-\u06F2\u06F4\n\n• first");
    ASSERT_EQ(writer.commands.size(), 1u);
    EXPECT_EQ(writer.commands[0].date, "2023-11-15");

    settings->setLocale("en_US");
    f.time.advance(60);
    engine.saveNote("second", "second", std::nullopt);
    logs = dailyLogs(engine);
    ASSERT_EQ(logs.size(), 1u) << "the same day's record, whatever the locale";
    // The heading keeps the form in which it was first written. The switch to en_US adds an entry
    // but does not rewrite the text before it.
    EXPECT_EQ(logs[0].text, "# \u06F1\u06F4\u06F0\u06F2-\u06F0\u06F8-\u06F2\u06F4\n\n• first\n• second");
    ASSERT_EQ(writer.commands.size(), 2u);
    EXPECT_EQ(writer.commands[1].date, "2023-11-15");
}

// The day of the daily log is the day in the zone the user has now.
TEST_F(NotesEngineTest, TheDailyLogFollowsAChangeOfZone) {
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    auto settings = std::make_shared<SettableCalendarSettings>("America/New_York", "en_US");
    const CalendarContext followed(settings);
    NotesEngine engine(f.files, f.preferences, followed, f.clock(), f.log, bridge,
                       [this](std::string_view m) { fatal.emplace_back(m); });
    engine.saveNote("in New York", "t", std::nullopt); // 17:13 on 14 November
    settings->setZone("Asia/Tokyo");                  // 07:13 on 15 November
    engine.saveNote("in Tokyo", "t", std::nullopt);
    auto logs = dailyLogs(engine);
    ASSERT_EQ(logs.size(), 2u);
    // The clock did not move between the two saves, so both records have the same time, and the
    // one made later is listed first.
    EXPECT_EQ(logs[0].tags, "daily-log-2023-11-15");
    EXPECT_EQ(logs[0].text, "# 2023-11-15\n\n• in Tokyo");
    EXPECT_EQ(logs[1].tags, "daily-log-2023-11-14");
}

// Another engine (a notes browser) deletes today's record between this engine's lookup and its
// save: the update changes no row, so the entry must land in a new record, not vanish.
TEST_F(NotesEngineTest, ADailyLogDeletedBetweenLookupAndSaveIsMadeAgain) {
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    auto engine = makeEngine();
    // A second engine has its own connection, so its deletion reaches the first engine only
    // through the file.
    auto browser = makeEngine();
    engine->saveNote("first", "first", std::nullopt);
    const Note log = dailyLogs(*browser).at(0);

    // State for the C callback below. The armed flag lets the deletion happen once, even if the
    // engine has to begin another transaction.
    struct Hook {
        NotesEngine* browser;
        Note victim;
        bool armed = true;
    } hook{browser.get(), log};
    // SQLite calls this as a statement starts to run, so at BEGIN IMMEDIATE the write lock is not
    // yet held. The browser can therefore still commit its deletion; a moment later it would find
    // the database locked. The lambda captures nothing, as a C function pointer requires, and gets
    // its state through the context pointer.
    sqlite3_trace_v2(
        engine->viewContext()->connection(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            auto* h = static_cast<Hook*>(context);
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            if (h->armed && sql && std::string_view(sql) == "BEGIN IMMEDIATE") {
                // Disarmed before the deletion, so that nothing reached from it can set it off
                // again.
                h->armed = false;
                EXPECT_TRUE(h->browser->deleteNote(h->victim));
            }
            return 0;
        },
        &hook);
    f.log.clear();
    // Calls the daily-log step alone, so no separate capture is stored and no further lines appear
    // in the log.
    engine->appendToLocalDailyLog("second");
    // Takes the callback off while hook still exists. The engine was declared earlier and is
    // destroyed later, so a statement run on closing could otherwise reach a dead object.
    sqlite3_trace_v2(engine->viewContext()->connection(), 0, nullptr, nullptr);

    // Guards the test itself: if the engine stopped using this exact BEGIN statement, the deletion
    // would never run and the checks below would mean nothing.
    EXPECT_FALSE(hook.armed) << "the deletion happened inside the append";
    EXPECT_THAT(f.log.entries(), ElementsAre(CapturedLog::Entry{
                                     LogLevel::warning, "⚠️ Today's daily log was deleted meanwhile; starting it again"}));
    const auto logs = dailyLogs(*browser);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].text, "# 2023-11-14\n\n• second");
    EXPECT_EQ(logs[0].tags, "daily-log-2023-11-14");
    // A different id shows that a new record was created and the deleted one was not brought back.
    EXPECT_NE(logs[0].id, log.id);
}

// Another engine (another capture process) appends to today's record between this engine's
// lookup and its save, or makes the day's record first: both entries land in one record.
TEST(NotesEngineConcurrency, AppendsOfTwoEnginesAtOnceAllArriveInOneDailyLog) {
    // The second pass covers the harder start: the first lookup finds no record, and one exists by
    // the time of the save.
    for (const bool recordExists : {true, false}) {
        SCOPED_TRACE(recordExists ? "the day's record exists" : "no record yet");
        // Everything is built anew in each pass, so the second starts without the first one's
        // records.
        FakeFoundation f;
        f.preferences.setString(PreferenceKey::saveNotesTo, "local");
        FakeNotesWriter writer;
        FakeAlerts alerts;
        NotesFolderBridge bridge{writer, alerts, f.mainQueue(), f.calendar, f.clock(), f.log};
        NotesEngine engine(f.files, f.preferences, f.calendar, f.clock(), f.log, bridge);
        NotesEngine other(f.files, f.preferences, f.calendar, f.clock(), f.log, bridge);
        if (recordExists) engine.appendToLocalDailyLog("first");

        struct Hook {
            NotesEngine* other;
            bool armed = true;
        } hook{&other};
        sqlite3_trace_v2(
            engine.viewContext()->connection(), SQLITE_TRACE_STMT,
            [](unsigned, void* context, void* statement, void*) {
                auto* h = static_cast<Hook*>(context);
                const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
                if (h->armed && sql && std::string_view(sql) == "BEGIN IMMEDIATE") {
                    h->armed = false;
                    // The other engine commits its whole append here, before the first engine
                    // holds the write lock.
                    EXPECT_TRUE(h->other->appendToLocalDailyLog("theirs").stored);
                }
                return 0;
            },
            &hook);
        f.log.clear();
        const SaveOutcome mine = engine.appendToLocalDailyLog("mine");
        sqlite3_trace_v2(engine.viewContext()->connection(), 0, nullptr, nullptr);

        EXPECT_FALSE(hook.armed) << "the other append happened inside this one";
        EXPECT_TRUE(mine.stored);
        EXPECT_TRUE(mine.misses.empty());
        // Joining with another engine's entry is normal work and is not logged, unlike the deleted
        // record in the test above.
        EXPECT_TRUE(f.log.lines().empty()) << ::testing::PrintToString(f.log.lines());
        std::vector<Note> logs;
        for (auto& n : other.fetchAllNotes().notes)
            if (n.tags) logs.push_back(n);
        ASSERT_EQ(logs.size(), 1u);
        // The other entry was committed first, so it stands before this one. Had the engine
        // written back the text from its first lookup, "theirs" would be lost.
        EXPECT_EQ(logs[0].text, recordExists ? "# 2023-11-14\n\n• first\n• theirs\n• mine"
                                             : "# 2023-11-14\n\n• theirs\n• mine");
    }
}

// An append that could not be saved waits in the context like any change: fetches show it, and
// the next save adds it to the record as stored then.
TEST(NoteContextSave, APendingAppendShowsInFetchesAndLandsOnTheStoredRecord) {
    FakeFoundation f;
    const auto path = NotesEngine::storePath(f.files);
    std::string error;
    // These tests use NoteContext directly, which allows a fetch between a change and its save;
    // the engine's own calls save at once.
    auto mine = NoteContext::open(path, error);
    auto theirs = NoteContext::open(path, error);
    ASSERT_TRUE(mine && theirs) << error;
    auto record = [&](const std::string& text) {
        Note n;
        n.id = "day";
        n.text = text;
        n.dateCreated = n.dateModified = f.time.now();
        n.tags = "daily-log-x";
        return n;
    };
    const Instant later = f.time.now() + std::chrono::minutes(5);
    // Gives both forms of the change: "+mine" to add to a stored record, and a complete record to
    // create if none carries the tag. The time five minutes ahead makes it visible which
    // modification time wins.
    mine->appendToTagged("daily-log-x", "+mine", later, record("new:mine"), std::nullopt);
    auto fetched = mine->fetchAll();
    ASSERT_EQ(fetched.notes.size(), 1u);
    EXPECT_EQ(fetched.notes[0].text, "new:mine") << "no stored record yet: the one to create";
    EXPECT_EQ(mine->fetchFirstTagged("daily-log-x").note->text, "new:mine");

    theirs->insert(record("theirs"));
    ASSERT_TRUE(theirs->save());
    fetched = mine->fetchAll();
    ASSERT_EQ(fetched.notes.size(), 1u);
    // The pending append is worked out again from the record now stored, so the prepared
    // "new:mine" is no longer used.
    EXPECT_EQ(fetched.notes[0].text, "theirs+mine");
    EXPECT_EQ(fetched.notes[0].dateModified, later);

    const StoreResult saved = mine->save();
    ASSERT_TRUE(saved.ok) << saved.error;
    // Empty because the record was found and extended; none had to be started again.
    EXPECT_TRUE(saved.recreated.empty());
    EXPECT_FALSE(mine->hasChanges());
    fetched = theirs->fetchAll();
    ASSERT_EQ(fetched.notes.size(), 1u);
    EXPECT_EQ(fetched.notes[0].text, "theirs+mine");
}

TEST(NoteContextSave, AnUpdateOfARecordDeletedElsewhereIsReportedAndTheRestIsWritten) {
    FakeFoundation f;
    const auto path = NotesEngine::storePath(f.files);
    std::string error;
    auto mine = NoteContext::open(path, error);
    auto theirs = NoteContext::open(path, error);
    ASSERT_TRUE(mine && theirs) << error;
    Note note;
    note.id = "A";
    note.text = "original";
    note.dateCreated = note.dateModified = f.time.now();
    mine->insert(note);
    ASSERT_TRUE(mine->save());
    // Read back after the save so that the copy carries the object ID the store knows it by.
    Note stored = mine->fetchAll().notes.at(0);

    theirs->remove(stored);
    ASSERT_TRUE(theirs->save());
    stored.text = "edited";
    // The row is already gone from the file, but this context learns that only when it saves.
    mine->update(stored);
    note.id = "B";
    note.text = "new";
    mine->insert(note);
    const StoreResult saved = mine->save();
    // A missing row does not fail the save: the result is ok, the insert of "B" is written, and
    // the lost update is handed back.
    ASSERT_TRUE(saved.ok) << saved.error;
    ASSERT_EQ(saved.vanished.size(), 1u);
    EXPECT_EQ(saved.vanished[0].objectID, stored.objectID);
    // The caller gets the edited text, not the original, so the user's change can still be
    // rescued.
    EXPECT_EQ(saved.vanished[0].text, "edited");
    EXPECT_FALSE(mine->hasChanges()) << "a vanished update is dropped, not retried forever";
    const auto all = theirs->fetchAll();
    ASSERT_EQ(all.notes.size(), 1u);
    EXPECT_EQ(all.notes[0].text, "new");
}

TEST_F(NotesEngineTest, TextsArriveUnchanged) {
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    f.preferences.setBool(PreferenceKey::appendToDailyLog, false);
    auto engine = makeEngine();
    // Covers what storing or quoting text tends to alter: quotes, three kinds of line break,
    // markup, joined emoji, SQL fragments, and a text of 1048579 bytes whose "end" would reveal a
    // cut.
    const std::string texts[] = {
        "",
        "quotes \" and 'single' and backslash \\ and \\\"",
        "line one\nline two\r\nwindows\rold mac",
        "<b>bold</b> & <script>x</script>",
        "emoji 🎉👩‍👩‍👧 and é / ü",
        "'); DROP TABLE Note; --",
        std::string(1 << 20, 'x') + "end",
    };
    for (const auto& t : texts) {
        engine->saveNote(t, t, std::nullopt);
        // Gives each note a time of its own, so that the order of the fetch is certain.
        f.time.advance(1);
    }
    auto notes = all(*engine);
    ASSERT_EQ(notes.size(), std::size(texts));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        // The fetch runs from newest to oldest, so the index is mirrored: text 0 is found at the
        // last position.
        const Note& n = notes[std::size(texts) - 1 - i]; // newest first
        EXPECT_EQ(n.text, texts[i]) << i;
        EXPECT_EQ(n.sourceTranscript, texts[i]) << i;
    }
}

TEST_F(NotesEngineTest, FetchIsNewestFirstAndDeleteRemovesOne) {
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    f.preferences.setBool(PreferenceKey::appendToDailyLog, false);
    auto engine = makeEngine();
    for (const char* t : {"a", "b", "c"}) {
        engine->saveNote(t, t, std::nullopt);
        // Without this step the three notes would share one time, and the order would rest on the
        // rule for ties.
        f.time.advance(5);
    }
    auto notes = all(*engine);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].text, "c");
    EXPECT_EQ(notes[2].text, "a");
    // Index 1 is "b", the middle one, so a deletion that hit a neighbour would show in the two
    // texts below.
    EXPECT_TRUE(engine->deleteNote(notes[1]));
    notes = all(*engine);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, "c");
    EXPECT_EQ(notes[1].text, "a");
}

TEST_F(NotesEngineTest, TwoEnginesSeeEachOthersSavedRecords) {
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    auto capture = makeEngine();
    auto browser = makeEngine();
    capture->saveNote("from capture", "t", std::nullopt);
    // The browser was opened before this note was saved and still finds it without being opened
    // again.
    EXPECT_EQ(captures(*browser).size(), 1u);

    // The browser's own save extends the same daily-log record, not a second one.
    f.time.advance(1);
    browser->saveNote("from browser engine", "t", std::nullopt);
    auto logs = dailyLogs(*capture);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].text, "# 2023-11-14\n\n• from capture\n• from browser engine");

    // back() is the oldest capture, "from capture", because the list begins with the newest.
    const Note victim = captures(*browser).back();
    EXPECT_TRUE(browser->deleteNote(victim));
    ASSERT_EQ(captures(*capture).size(), 1u);
    EXPECT_EQ(captures(*capture)[0].text, "from browser engine");
    EXPECT_TRUE(fatal.empty());
}

TEST_F(NotesEngineTest, DailyLogLookupMatchesATagThatContainsTheDay) {
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    auto engine = makeEngine();
    Note foreign;
    foreign.id = "X";
    foreign.text = "# kept";
    foreign.dateCreated = foreign.dateModified = f.time.now();
    // The day's tag is one part of a longer tag text here, so a lookup by equality would miss the
    // record and start a second one.
    foreign.tags = "pinned,daily-log-2023-11-14";
    Note otherDay = foreign;
    // Has the same heading but belongs to the day before, so it must come through the append
    // unchanged.
    otherDay.tags = "daily-log-2023-11-13";
    engine->viewContext()->insert(otherDay);
    engine->viewContext()->insert(foreign);
    ASSERT_TRUE(engine->viewContext()->save());

    engine->appendToLocalDailyLog("entry");
    auto logs = dailyLogs(*engine);
    ASSERT_EQ(logs.size(), 2u);
    for (const auto& n : logs) {
        // The entry is joined to the existing text with one line break; the blank line after a
        // heading is written only when a record is started.
        if (n.tags == "pinned,daily-log-2023-11-14") EXPECT_EQ(n.text, "# kept\n• entry");
        else EXPECT_EQ(n.text, "# kept");
    }
}

// A save that fails leaves nothing of its note pending: the capture is reported as not stored,
// and a later save (this note tried again, or the next one) never writes it a second time. A record
// without its required attributes stands in for any failure of the store.
TEST_F(NotesEngineTest, AFailedSaveLeavesNothingOfItsNoteForALaterSave) {
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    auto engine = makeEngine();
    auto observer = makeEngine();
    Note incomplete;
    incomplete.id = "broken";
    incomplete.dateCreated = incomplete.dateModified = f.time.now();
    // Nothing is saved yet. The broken record stays pending and makes every save of this context
    // fail until it is removed by this ID.
    const std::int64_t brokenID = engine->viewContext()->insert(incomplete);

    for (const char* text : {"one", "two"}) {
        const SaveOutcome outcome = engine->saveNote(text, text, std::nullopt);
        EXPECT_FALSE(outcome.stored) << text;
        const std::string store = NotesEngine::storePath(f.files).string();
        // The capture and the daily log go through the same context, so both fail with the same
        // reason, and each is reported as a miss of its own.
        EXPECT_EQ(outcome.misses,
                  (std::vector<SaveMiss>{{SavePlace::noteStore, "Note: the required attribute \"text\" is missing", store},
                                         {SavePlace::dailyLog, "Note: the required attribute \"text\" is missing", store}}));
        f.time.advance(1);
    }
    EXPECT_TRUE(all(*observer).empty());
    // Fetches include pending changes, so this shows that "one" and "two" were taken back and only
    // the record inserted by hand remains.
    const auto pending = captures(*engine);
    ASSERT_EQ(pending.size(), 1u) << "inside the engine, only the broken record is pending";
    EXPECT_EQ(pending[0].id, "broken");

    Note broken;
    // The object ID is enough to name the record to remove.
    broken.objectID = brokenID;
    engine->viewContext()->remove(broken);
    f.log.clear();
    // The first of them tried again, and the next capture.
    for (const char* text : {"one", "three"}) EXPECT_TRUE(engine->saveNote(text, text, std::nullopt).misses.empty());
    std::vector<std::string> texts;
    for (const Note& n : captures(*observer)) texts.push_back(n.text.value_or(""));
    EXPECT_THAT(texts, ::testing::UnorderedElementsAre("one", "three"));
    auto logs = dailyLogs(*observer);
    ASSERT_EQ(logs.size(), 1u);
    // "one" appears once although it was saved twice: the entry of its failed attempt did not wait
    // for this save.
    EXPECT_EQ(logs[0].text, "# 2023-11-14\n\n• one\n• three");
}

// A home of its own for each case of a table.
struct FreshHome final : NotesEngineTest {
    // GoogleTest declares TestBody pure virtual, so it needs a body before the fixture can be
    // created by hand. SetUp and TearDown are not called this way, and the fixture does not use
    // them.
    void TestBody() override {}
};

// A second try names the places the first one reached: only the others are written.
TEST(NotesEngineRetry, ASaveLeavesOutThePlacesAlreadyReached) {
    struct Case {
        const char* name;
        std::vector<SavePlace> done;
        std::size_t captures;
        bool dailyEntry;
        std::size_t notesWrites;
    } cases[] = {
        {"nothing yet", {}, 1, true, 1},
        {"the store", {SavePlace::noteStore}, 0, true, 1},
        {"store and daily log", {SavePlace::noteStore, SavePlace::dailyLog}, 0, false, 1},
        {"the notes folder", {SavePlace::notesFolder}, 1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHome fresh;
        auto engine = fresh.makeEngine();
        const SaveOutcome outcome = engine->saveNote("buy oat milk", "buy oat milk", std::nullopt, c.done);
        EXPECT_TRUE(outcome.misses.empty());
        // The outcome speaks of this call alone: a place that was left out is neither a miss nor
        // reached.
        for (SavePlace place : c.done) EXPECT_FALSE(outcome.reachedPlace(place));
        EXPECT_EQ(fresh.captures(*engine).size(), c.captures);
        EXPECT_EQ(fresh.dailyLogs(*engine).size(), c.dailyEntry ? 1u : 0u);
        EXPECT_EQ(fresh.writer.commands.size(), c.notesWrites);
    }
}

TEST_F(NotesEngineTest, AFailedDeleteStaysMarkedAndIsCommittedByTheNextSave) {
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    f.preferences.setBool(PreferenceKey::appendToDailyLog, false);
    auto browser = makeEngine();
    auto capture = makeEngine();
    capture->saveNote("keep me?", "t", std::nullopt);
    const Note victim = all(*browser).at(0);

    Note incomplete;
    // The id is missing, so the deletion below has to share its save with a record the store
    // refuses.
    incomplete.text = "no id";
    const std::int64_t brokenID = browser->viewContext()->insert(incomplete);
    const StoreResult failed = browser->deleteNote(victim);
    EXPECT_FALSE(failed.ok);
    EXPECT_THAT(failed.error, HasSubstr("\"id\""));
    // The other engine still sees the note, so the deletion was not written ahead of the record
    // that failed.
    EXPECT_EQ(all(*capture).size(), 1u) << "nothing was committed";

    Note broken;
    broken.objectID = brokenID;
    browser->viewContext()->remove(broken);
    // No second deletion is asked for: the mark from the failed attempt is still pending and goes
    // out with this save. A failed capture, by contrast, is taken back.
    EXPECT_TRUE(browser->viewContext()->save());
    EXPECT_TRUE(all(*capture).empty());
}

TEST_F(NotesEngineTest, AStoreThatCannotBeLoadedIsFatalAndLeftAsItIs) {
    const auto path = NotesEngine::storePath(f.files);
    struct Case {
        const char* name;
        // Writes the unusable file. It runs inside the loop, after the file of the case before has
        // been removed.
        std::function<void()> prepare;
        const char* reason;
    } cases[] = {
        {"not a database",
         [&] { std::ofstream(path, std::ios::binary) << std::string(8192, 'j') << "my precious notes"; },
         "file is not a database"},
        {"newer schema",
         [&] {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             // Schema 7 lies above the 1 that this engine writes, and the engine must refuse the
             // file without touching its table.
             sqlite3_exec(db, "CREATE TABLE Note(x); INSERT INTO Note VALUES (42); PRAGMA user_version = 7;", nullptr,
                          nullptr, nullptr);
             sqlite3_close(db);
         },
         "newer version of Jotwing (schema 7)"},
        {"foreign table of the same name",
         [&] {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             // No user_version is set, so it stays 0 and the version does not give the file away.
             // The failure comes from the table, which lacks the expected columns.
             sqlite3_exec(db, "CREATE TABLE Note(x); INSERT INTO Note VALUES (42);", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "no such column"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        c.prepare();
        const auto before = readFileBytes(path);
        // The list is shared by all the cases, so it is emptied to let the count of one below
        // speak for this case alone.
        fatal.clear();
        auto engine = makeEngine();
        // The constructor returns after reporting the failure, because the handler given here
        // merely records the message. The engine must therefore remain usable as an object.
        ASSERT_EQ(fatal.size(), 1u);
        EXPECT_THAT(fatal[0], StartsWith("Note store failed: "));
        EXPECT_THAT(fatal[0], HasSubstr(c.reason));
        EXPECT_THAT(fatal[0], HasSubstr(path.string()));
        EXPECT_TRUE(readFileBytes(path) == before) << "the file must stay as it was";

        // Even then the engine fails politely instead of crashing.
        f.log.clear();
        f.preferences.setString(PreferenceKey::saveNotesTo, "local");
        engine->saveNote("x", "x", std::nullopt);
        EXPECT_TRUE(f.log.hasError("Failed to save to local database: the note store is not loaded"));
        // The fetch reports a failure instead of an empty list, which could be mistaken for a
        // store without notes.
        EXPECT_FALSE(engine->fetchAllNotes().ok);
    }
}

TEST_F(NotesEngineTest, ADataDirectoryThatIsAFileIsFatal) {
    const auto dir = f.files.applicationSupportDirectory();
    std::filesystem::remove_all(dir);
    // A plain file now sits where the directory should be, so the store cannot be created inside
    // it.
    std::ofstream(dir) << "not a directory";
    auto engine = makeEngine();
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_THAT(fatal[0], StartsWith("Note store failed: unable to open database file"));
    // The file in the way is kept with its contents; the engine does not clear it to make room.
    EXPECT_TRUE(readFileBytes(dir) == std::optional<std::string>("not a directory"));
}

TEST_F(NotesEngineTest, TheStoreIsInWalModeWithItsSchemaVersion) {
    auto engine = makeEngine();
    sqlite3* db = nullptr;
    // Opens the file with plain SQLite, beside the engine, to see what is really stored in it.
    ASSERT_EQ(sqlite3_open(NotesEngine::storePath(f.files).c_str(), &db), SQLITE_OK);
    // Returns the first column of the first row as text. The value is copied into a string before
    // the statement is finalized, since SQLite's own text pointer ends with it.
    auto pragma = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        std::string v = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
        sqlite3_finalize(s);
        return v;
    };
    // WAL mode is recorded in the database file, so this separate connection sees the mode the
    // engine chose.
    EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(pragma("PRAGMA user_version"), "1");
    // NOT NULL on the required attributes: the file refuses them even from outside the engine.
    EXPECT_NE(sqlite3_exec(db, "INSERT INTO Note(id, dateCreated, dateModified) VALUES ('x', 1, 1)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

} // namespace
} // namespace jotwing
