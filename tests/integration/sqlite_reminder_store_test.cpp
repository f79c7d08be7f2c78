/*
 * Tests the SQLite reminder store through its own interface and by looking into the file with a
 * separate SQLite connection. Several tests write with one store object and read with another, so
 * what they see has gone through the file. Others prepare the file by hand before opening it, to
 * cover duplicate lists, foreign content and newer schemas, or let several threads and processes
 * open it at once. A store that cannot be opened still answers calls, and the tests fix what it
 * answers and logs.
 */
#include "stores/reminder_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_reminder_store.h"
#include "support/fixtures/file_bytes.h"
#include "support/harness/forked_child.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace jotwing::test {
namespace {

using test::fileText;

// Expects the store to call back exactly once before fetchIncompleteReminders returns. A refused
// fetch comes out as an empty vector, so a test that must tell the two apart calls the store
// directly.
std::vector<Reminder> fetchIncomplete(ReminderStore& store, const ReminderList& list) {
    std::optional<std::vector<Reminder>> result;
    int calls = 0;
    store.fetchIncompleteReminders(list, [&](auto r) {
        ++calls;
        result = std::move(r);
    });
    EXPECT_EQ(calls, 1);
    return result.value_or(std::vector<Reminder>{});
}

std::vector<std::string> titlesOf(const std::vector<Reminder>& reminders) {
    std::vector<std::string> titles;
    for (const auto& r : reminders) titles.push_back(r.title.value_or("<none>"));
    return titles;
}

class SqliteReminderStoreTest : public ::testing::Test {
protected:
    FakeFoundation f;
    std::filesystem::path path() const { return SqliteReminderStore::defaultLocation(f.files); }

    // saveReminder fills in the identifier of the reminder it is given, so the returned copy can
    // be edited and saved again as the same reminder.
    Reminder saved(ReminderStore& store, const ReminderList& list, std::string title) {
        Reminder r;
        r.title = std::move(title);
        r.notes = "";
        r.listIdentifier = list.identifier;
        EXPECT_TRUE(store.saveReminder(r));
        return r;
    }
};

TEST_F(SqliteReminderStoreTest, ANewStoreGrantsAccessAndHasADefaultListInALocalSource) {
    SqliteReminderStore store(f.files, f.log);
    ASSERT_TRUE(store.isOpen());
    EXPECT_EQ(store.file(), f.files.applicationSupportDirectory() / "Jotwing" / "Reminders.sqlite");
    EXPECT_EQ(store.authorizationStatus(), ReminderAuthorization::fullAccess);

    const auto lists = store.reminderLists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].title, "Reminders");
    ASSERT_TRUE(lists[0].source);
    EXPECT_EQ(lists[0].source->title, "Local");
    EXPECT_EQ(store.defaultListForNewReminders(), lists[0]);

    int calls = 0;
    store.requestFullAccess([&](bool granted, std::optional<std::string> error) {
        ++calls;
        EXPECT_TRUE(granted);
        EXPECT_FALSE(error);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(f.log.lines().empty());

    // Reopening keeps the one default list.
    SqliteReminderStore again(f.files, f.log);
    EXPECT_EQ(again.reminderLists(), lists);
}

TEST_F(SqliteReminderStoreTest, TheFileIsDurableAndVersioned) {
    {
        SqliteReminderStore store(f.files, f.log);
        ASSERT_TRUE(store.isOpen());
        Reminder r;
        r.title = "t";
        r.listIdentifier = store.defaultListForNewReminders()->identifier;
        r.dueDateComponents = DueDateComponents{2025, 11, 18, 17, 0};
        ASSERT_TRUE(store.saveReminder(r));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Joins the columns of the first row with "|", and gives an empty string when there is no row.
    // A NULL column has no text to build a string from, so the queries here select columns that
    // are set.
    auto text = [&](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        std::string out;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                out += (i ? "|" : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
        sqlite3_finalize(stmt);
        return out;
    };
    EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(text("PRAGMA user_version"), "2");
    // Components, not an instant: the wall-clock time survives a change of the user's zone.
    EXPECT_EQ(text("SELECT due_year, due_month, due_day, due_hour, due_minute FROM reminders"), "2025|11|18|17|0");
    sqlite3_close(db);
}

// A reminder for a day has no hour and minute: NULL columns in the same schema, which versions
// before it read as that day's 00:00 (they read integer columns, and NULL reads as 0).
TEST_F(SqliteReminderStoreTest, ADayWithoutATimeKeepsNoHourAndEarlierVersionsReadItsMidnight) {
    // Set field by field so that hour and minute stay absent; the five-value form used for timed
    // would fill them in.
    DueDateComponents day;
    day.year = 2025;
    day.month = 11;
    day.day = 19;
    const DueDateComponents timed{2025, 11, 19, 17, 0};
    ReminderList list;
    {
        SqliteReminderStore store(f.files, f.log);
        list = *store.defaultListForNewReminders();
        // The first save creates the reminder and the second, with the identifier now set, updates
        // it, so two rows exist in the end.
        Reminder a = saved(store, list, "a day");
        a.dueDateComponents = day;
        ASSERT_TRUE(store.saveReminder(a));
        Reminder b = saved(store, list, "a time");
        b.dueDateComponents = timed;
        ASSERT_TRUE(store.saveReminder(b));
        ASSERT_TRUE(store.saveDueNotificationState(a.identifier, DueNotificationState{day, std::nullopt}));
    }
    SqliteReminderStore store(f.files, f.log);
    const auto read = fetchIncomplete(store, list);
    ASSERT_EQ(read.size(), 2u);
    // An absent hour and midnight are different values: a day read back as 00:00 would not be
    // equal to day.
    EXPECT_EQ(read[0].dueDateComponents, day);
    EXPECT_FALSE(read[0].dueDateComponents->hasTimeOfDay());
    EXPECT_EQ(read[1].dueDateComponents, timed);
    std::optional<std::vector<DueReminder>> due;
    store.fetchDueReminders(list, [&](auto r) { due = std::move(r); });
    ASSERT_TRUE(due);
    ASSERT_EQ(due->size(), 2u);
    EXPECT_EQ((*due)[0].dueDateComponents, day);
    EXPECT_EQ((*due)[0].notification.notifiedDueDate, day);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // The columns as the earlier versions' statement selects and reads them.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT due_year, due_month, due_day, due_hour, due_minute, due_hour IS NULL,"
                                 " (SELECT user_version FROM pragma_user_version) FROM reminders ORDER BY position",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        // sqlite3_column_int gives 0 for NULL, so the day reads 2025|11|19|0|0. The sixth column,
        // due_hour IS NULL, is 1 for it and 0 for the timed reminder, and the last one is the
        // schema version.
        for (int i = 0; i < 7; ++i) row += (i ? "|" : "") + std::to_string(sqlite3_column_int(stmt, i));
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(rows, (std::vector<std::string>{"2025|11|19|0|0|1|2", "2025|11|19|17|0|0|2"}))
        << "the schema version stays 2, so earlier versions open the file";
}

TEST_F(SqliteReminderStoreTest, AnotherStoreObjectSeesSavesCompletionsAndRemovalsAtOnce) {
    SqliteReminderStore first(f.files, f.log);
    // Both objects stay open on one file, so neither may answer from what it read earlier.
    SqliteReminderStore second(f.files, f.log);
    const auto list = *first.defaultListForNewReminders();

    Reminder a = saved(first, list, "a");
    Reminder b = saved(first, list, "b");
    // Saved through the other object, yet it comes third in both: the order is that of the saves
    // in the file.
    Reminder c = saved(second, list, "c");
    EXPECT_NE(a.identifier, b.identifier);
    EXPECT_EQ(titlesOf(fetchIncomplete(second, list)), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(titlesOf(fetchIncomplete(first, list)), (std::vector<std::string>{"a", "b", "c"}));

    a.isCompleted = true;
    ASSERT_TRUE(first.saveReminder(a));
    EXPECT_EQ(titlesOf(fetchIncomplete(second, list)), (std::vector<std::string>{"b", "c"}));

    ASSERT_TRUE(second.removeReminder(b));
    EXPECT_EQ(titlesOf(fetchIncomplete(first, list)), (std::vector<std::string>{"c"}));

    // The identifier is stable: an edit through the other object updates the same reminder.
    auto fetched = fetchIncomplete(first, list);
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].identifier, c.identifier);
    fetched[0].title = "c2";
    ASSERT_TRUE(first.saveReminder(fetched[0]));
    EXPECT_EQ(titlesOf(fetchIncomplete(second, list)), (std::vector<std::string>{"c2"}));

    // A removed reminder can be neither saved nor removed again.
    auto removedAgain = first.removeReminder(b);
    EXPECT_FALSE(removedAgain);
    EXPECT_EQ(removedAgain.errorDescription, "The reminder no longer exists.");
    // b still carries its identifier, so the save counts as an update. Finding no such reminder,
    // it fails and does not insert a new one.
    b.title = "back";
    EXPECT_EQ(first.saveReminder(b).errorDescription, "The reminder no longer exists.");
    EXPECT_EQ(titlesOf(fetchIncomplete(second, list)), (std::vector<std::string>{"c2"}));
}

TEST_F(SqliteReminderStoreTest, ListsKeepTheirOrderAndOnlyTheirOwnReminders) {
    SqliteReminderStore store(f.files, f.log);
    const auto defaultList = *store.defaultListForNewReminders();
    // An empty identifier marks a list that is not stored yet; saveList puts the new one into
    // inbox, which makes it comparable with lists[1] below.
    ReminderList inbox{"", "Jotwing Inbox", defaultList.source};
    ASSERT_TRUE(store.saveList(inbox));
    EXPECT_FALSE(inbox.identifier.empty());
    saved(store, inbox, "in inbox");
    saved(store, defaultList, "in default");

    SqliteReminderStore other(f.files, f.log);
    const auto lists = other.reminderLists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1], inbox);
    EXPECT_EQ(titlesOf(fetchIncomplete(other, inbox)), std::vector<std::string>{"in inbox"});
    EXPECT_TRUE(fetchIncomplete(other, ReminderList{"no-such-list", "x", std::nullopt}).empty());
}

TEST_F(SqliteReminderStoreTest, InvalidSavesFailWithADescriptionAndKeepNothing) {
    SqliteReminderStore store(f.files, f.log);
    const auto defaultList = *store.defaultListForNewReminders();

    // Each case builds its own object and returns the store's result. The cases share one store,
    // so the checks after the loop show that none of them left anything behind.
    struct Case {
        const char* name;
        std::function<ReminderStoreResult()> save;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"listWithoutSource",
         [&] {
             ReminderList l{"", "x", std::nullopt};
             return store.saveList(l);
         },
         "The reminder list has no source."},
        {"listInUnknownSource",
         [&] {
             ReminderList l{"", "x", ReminderSource{"elsewhere", "Elsewhere"}};
             return store.saveList(l);
         },
         "The reminder list's source does not exist."},
        {"reminderInMissingList",
         [&] {
             Reminder r;
             r.title = "x";
             r.listIdentifier = "gone";
             return store.saveReminder(r);
         },
         "The reminder list no longer exists."},
        {"impossibleDueDate",
         [&] {
             Reminder r;
             r.title = "x";
             r.listIdentifier = defaultList.identifier;
             r.dueDateComponents = DueDateComponents{2025, 13, 1, 25, 0};
             return store.saveReminder(r);
         },
         "The reminder's due date is not a valid date."},
        {"hourWithoutMinute",
         [&] {
             Reminder r;
             r.title = "x";
             r.listIdentifier = defaultList.identifier;
             DueDateComponents c{2025, 11, 19, 17, 0};
             // An hour without a minute is half a time and is refused, whereas a day with neither
             // is valid.
             c.minute.reset();
             r.dueDateComponents = c;
             return store.saveReminder(r);
         },
         "The reminder's due date is not a valid date."},
    };
    for (const auto& c : cases) {
        const auto result = c.save();
        EXPECT_FALSE(result) << c.name;
        EXPECT_EQ(result.errorDescription, c.expected) << c.name;
    }
    EXPECT_EQ(store.reminderLists().size(), 1u);
    EXPECT_TRUE(fetchIncomplete(store, defaultList).empty());
}

TEST_F(SqliteReminderStoreTest, TextsRoundTripUnchanged) {
    // Covers non-ASCII text, characters with a meaning in SQL or format strings, line ends, an
    // embedded NUL, an empty text beside an absent one, and more than 100 KiB. The NUL text needs
    // its length, 3 + 1 + 6 = 10, since a plain literal would end at the NUL.
    const std::vector<std::optional<std::string>> texts = {
        std::string("Zoë's café ✓ 🎉 مرحبا שלום 日本語 e\u0301"),
        std::string("\"double\" 'single' `back` \\ %s %n ?1 :name"),
        std::string("'); DROP TABLE reminders; --"),
        std::string("line one\nline two\r\n\ttabbed"),
        std::string("nul\0inside", 10),
        std::string(),
        std::nullopt,
        std::string(100 * 1024, 'q') + "€",
    };
    std::vector<std::string> ids;
    {
        SqliteReminderStore store(f.files, f.log);
        const auto list = *store.defaultListForNewReminders();
        for (const auto& text : texts) {
            Reminder r;
            r.title = text;
            // Absent and empty are kept apart: no title goes with no notes, while the empty title
            // gets " (notes)".
            r.notes = text ? std::optional<std::string>(*text + " (notes)") : std::nullopt;
            r.listIdentifier = list.identifier;
            ASSERT_TRUE(store.saveReminder(r));
            ids.push_back(r.identifier);
        }
    }
    // A new object reads the texts from the file, and comparing by index relies on reminders
    // coming back in the order they were saved.
    SqliteReminderStore reopened(f.files, f.log);
    const auto back = fetchIncomplete(reopened, *reopened.defaultListForNewReminders());
    ASSERT_EQ(back.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(back[i].identifier, ids[i]);
        EXPECT_EQ(back[i].title, texts[i]) << i;
        EXPECT_EQ(back[i].notes, texts[i] ? std::optional<std::string>(*texts[i] + " (notes)") : std::nullopt) << i;
        EXPECT_FALSE(back[i].dueDateComponents);
    }
}

// A store written before lists were kept unique may hold several lists of one title (two
// processes that made "Jotwing Inbox" at once). Opening it merges each such set into its oldest
// list, in one transaction: every reminder is kept, with what has been notified of it.
TEST_F(SqliteReminderStoreTest, SeveralListsOfOneTitleAreMergedIntoTheOldestOnOpen) {
    std::string inbox, defaultList;
    {
        // Lets the store create the schema and its default list, then closes it so the rows can be
        // edited by hand.
        SqliteReminderStore store(f.files, f.log);
        ASSERT_TRUE(store.isOpen());
        defaultList = store.defaultListForNewReminders()->identifier;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    auto exec = [&](const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    };
    // As two earlier processes left it: three inboxes, each with reminders, one of them notified
    // and one snoozed; a second "Reminders" list that the store's default points at; a list whose
    // title differs only in case.
    exec("DROP INDEX IF EXISTS lists_by_title");
    exec("INSERT INTO lists (id, title, source_id) VALUES ('inbox-a', 'Jotwing Inbox', 'local'),"
         " ('other', 'jotwing inbox', 'local'), ('inbox-b', 'Jotwing Inbox', 'local'),"
         " ('reminders-b', 'Reminders', 'local'), ('inbox-c', 'Jotwing Inbox', 'local')");
    // Points at the newer "Reminders" list, which the merge removes, so the default has to move
    // back to the older one.
    exec("UPDATE store_info SET value = 'reminders-b' WHERE key = 'defaultList'");
    // r2, r3 and r4 sit in the two newer inboxes and have to move to inbox-a, which gives the 3 in
    // the log; r6 is the 1 moved to the first "Reminders" list. r1 is already in place, and r5
    // stays because its list's title differs in case.
    exec("INSERT INTO reminders (id, list_id, title, due_year, due_month, due_day, due_hour, due_minute) VALUES"
         " ('r1', 'inbox-a', 'first', 2025, 11, 18, 9, 0), ('r2', 'inbox-b', 'second', 2025, 11, 18, 10, 0),"
         " ('r3', 'inbox-c', 'third', 2025, 11, 18, 11, 0), ('r4', 'inbox-b', 'fourth', NULL, NULL, NULL, NULL, NULL),"
         " ('r5', 'other', 'elsewhere', NULL, NULL, NULL, NULL, NULL), ('r6', 'reminders-b', 'plain', NULL, NULL, NULL, NULL, NULL)");
    // r2 has been notified and r3 snoozed. These rows refer to reminders by identifier, so they
    // must still match after the move.
    exec("INSERT INTO due_notifications (reminder_id, notified_year, notified_month, notified_day, notified_hour,"
         " notified_minute, snoozed_until_ms) VALUES ('r2', 2025, 11, 18, 10, 0, NULL), ('r3', NULL, NULL, NULL, NULL, NULL, 1763485200000)");
    sqlite3_close(db);

    SqliteReminderStore store(f.files, f.log);
    ASSERT_TRUE(store.isOpen()) << ::testing::PrintToString(f.log.lines());
    std::vector<std::pair<std::string, std::string>> lists;
    for (const auto& l : store.reminderLists()) lists.emplace_back(l.identifier, l.title);
    // Six lists become three. The survivors keep their order, and each title keeps the identifier
    // of its oldest list.
    EXPECT_EQ(lists, (std::vector<std::pair<std::string, std::string>>{
                         {defaultList, "Reminders"}, {"inbox-a", "Jotwing Inbox"}, {"other", "jotwing inbox"}}));
    EXPECT_EQ(store.defaultListForNewReminders()->identifier, defaultList);
    const ReminderList merged{"inbox-a", "Jotwing Inbox", std::nullopt};
    EXPECT_EQ(titlesOf(fetchIncomplete(store, merged)), (std::vector<std::string>{"first", "second", "third", "fourth"}));
    EXPECT_EQ(titlesOf(fetchIncomplete(store, *store.defaultListForNewReminders())), std::vector<std::string>{"plain"});
    std::vector<DueReminder> due;
    store.fetchDueReminders(merged, [&](auto found) { due = found.value_or(std::vector<DueReminder>{}); });
    // Three of the four, as "fourth" has no due date. due[1] is r2 and due[2] is r3.
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[1].notification.notifiedDueDate, (DueDateComponents{2025, 11, 18, 10, 0}));
    EXPECT_EQ(due[2].notification.snoozedUntil, Instant(std::chrono::milliseconds(1763485200000)));
    EXPECT_EQ(f.log.lines(), (std::vector<std::string>{
                                 "🔄 Reminders store: 3 lists named \"Jotwing Inbox\" merged into the oldest, with 3 reminder(s) moved",
                                 "🔄 Reminders store: 2 lists named \"Reminders\" merged into the oldest, with 1 reminder(s) moved"}));

    // From now on a list of a title in use is that list, and the file stays readable by earlier
    // versions (same schema version) and sound.
    ReminderList again{"", "Jotwing Inbox", store.defaultListForNewReminders()->source};
    // The empty identifier asks for a new list, but the title is taken, so the existing inbox is
    // returned and no fourth list appears.
    ASSERT_TRUE(store.saveList(again));
    EXPECT_EQ(again.identifier, "inbox-a");
    EXPECT_EQ(store.reminderLists().size(), 3u);
    // This list has an identifier of its own, so the save is a rename. Taking another list's title
    // is refused, not treated as a merge.
    ReminderList renamed{"other", "Jotwing Inbox", std::nullopt};
    EXPECT_FALSE(store.saveList(renamed));
    sqlite3* check = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().c_str(), &check, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // foreign_key_check returns a row for each violation, so no row, and with it an empty string,
    // is the good outcome.
    for (const auto& [sql, expected] : {std::pair{"PRAGMA integrity_check", "ok"}, std::pair{"PRAGMA user_version", "2"},
                                        std::pair{"PRAGMA foreign_key_check", ""}}) {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(check, sql, -1, &s, nullptr), SQLITE_OK);
        std::string out;
        if (sqlite3_step(s) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        EXPECT_EQ(out, expected) << sql;
    }
    sqlite3_close(check);
    // Emptied so that the reopened store's lines are the ones checked: a second merge would log
    // again.
    f.log.clear();
    SqliteReminderStore reopened(f.files, f.log);
    EXPECT_TRUE(f.log.lines().empty()) << "mended once";
}

// Processes that make the same new store and its "Jotwing Inbox" at once, as parallel captures do:
// each opens it (none finds it locked), and all their reminders go into one inbox.
TEST_F(SqliteReminderStoreTest, ProcessesMakingANewStoreAtOnceShareOneInbox) {
    constexpr int kRounds = 30;
    constexpr int kAtOnce = 8;
    // Stops after the first round with a failure. A race need not show in a single run, hence the
    // repeats with a new file each time.
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        const auto file = f.files.root() / ("round-" + std::to_string(round) + ".sqlite");
        // The children block on this pipe until the parent closes its writing end. The end of file
        // arrives when no process holds that end any more, which is why each child closes its own
        // copy first.
        int startPipe[2];
        ASSERT_EQ(::pipe(startPipe), 0);
        // Empties the stdio buffers before the fork, so no child starts with a copy of unwritten
        // output.
        std::fflush(nullptr);
        std::vector<pid_t> children;
        for (int i = 0; i < kAtOnce; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(startPipe[1]);
                char go;
                (void)::read(startPipe[0], &go, 1); // all start together, when the parent closes its end
                CapturedLog log;
                // Opened after the fork, because an SQLite connection must not be carried from one
                // process into another.
                SqliteReminderStore store(file, log);
                FakeAlerts alerts;
                FakeDesktop desktop;
                // The outcome goes back as the exit status. _exit leaves without running the test
                // framework's or the fixture's clean-up in the child, which could act on things
                // the parent still uses.
                ReminderEngine engine(store, f.calendar, f.time, log, alerts, desktop);
                ::_exit(engine.createReminder("reminder " + std::to_string(i), "", std::nullopt).stored ? 0 : 1);
            }
            children.push_back(pid);
        }
        ::close(startPipe[0]);
        ::close(startPipe[1]);
        int failed = 0;
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(failed, 0) << "round " << round;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        // The join repeats the inbox for each of its reminders, so the lists are counted with
        // DISTINCT: eight reminders in one inbox give 1 and 8. The left join keeps an empty inbox
        // in the count, with NULL for r.id, which count(r.id) passes over.
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT count(DISTINCT l.id), count(r.id) FROM lists l LEFT JOIN reminders r ON r.list_id = l.id"
                                     " WHERE l.title = 'Jotwing Inbox'",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(s, 0), 1) << "round " << round << ": one inbox";
        EXPECT_EQ(sqlite3_column_int(s, 1), kAtOnce - failed) << "round " << round;
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
}

TEST_F(SqliteReminderStoreTest, ObjectsOpeningANewFileTogetherMakeOneDefaultList) {
    std::vector<std::unique_ptr<SqliteReminderStore>> stores(4);
    {
        // The inner block ends by joining the threads, as std::jthread does on destruction, so
        // stores is complete before it is read. Each thread fills its own element.
        std::vector<std::jthread> threads;
        for (auto& s : stores) threads.emplace_back([&] { s = std::make_unique<SqliteReminderStore>(f.files, f.log); });
    }
    for (auto& s : stores) {
        ASSERT_TRUE(s->isOpen());
        EXPECT_EQ(s->reminderLists().size(), 1u);
        EXPECT_EQ(s->defaultListForNewReminders(), stores[0]->defaultListForNewReminders());
    }
}

// A file the store cannot use is reported once, left as it was, and reads as access denied.
struct UnopenableCase {
    const char* name;
    std::function<void(const std::filesystem::path& file)> prepare;
    std::string reason; // the end of the log line
};

class UnopenableStore : public ::testing::TestWithParam<UnopenableCase> {};

TEST_P(UnopenableStore, IsLoggedLeftAloneAndReportsDenied) {
    FakeFoundation f;
    const auto file = SqliteReminderStore::defaultLocation(f.files);
    std::filesystem::create_directories(file.parent_path());
    GetParam().prepare(file);
    const bool isFile = std::filesystem::is_regular_file(file);
    const std::string before = isFile ? fileText(file) : "";

    {
        // This constructor takes the path as it is and does not make the folder, which the
        // missingFolder case depends on.
        SqliteReminderStore store(file, f.log);
        EXPECT_FALSE(store.isOpen());
        ASSERT_EQ(f.log.lines().size(), 1u);
        EXPECT_EQ(f.log.lines()[0], "❌ Reminders store unavailable: could not open " + file.string() + ": " + GetParam().reason);
        EXPECT_EQ(f.log.entries()[0].level, LogLevel::error);

        EXPECT_EQ(store.authorizationStatus(), ReminderAuthorization::denied);
        EXPECT_TRUE(store.reminderLists().empty());
        EXPECT_FALSE(store.defaultListForNewReminders());
        ReminderList list{"", "Jotwing Inbox", ReminderSource{"local", "Local"}};
        const auto listResult = store.saveList(list);
        EXPECT_FALSE(listResult);
        const std::string cause = "cannot open " + file.string() + ": " + GetParam().reason;
        EXPECT_EQ(listResult.errorDescription, "The reminders store is not available: " + cause);
        EXPECT_EQ(store.unavailableReason(), cause);
        Reminder r;
        r.title = "x";
        r.listIdentifier = "any";
        EXPECT_FALSE(store.saveReminder(r));
        EXPECT_FALSE(store.removeReminder(r));
        // The callback must still run, with nothing in it and not with an empty list, so a caller
        // can tell a refusal from having no reminders.
        bool delivered = false;
        store.fetchIncompleteReminders(list, [&](auto reminders) {
            delivered = true;
            EXPECT_FALSE(reminders);
        });
        EXPECT_TRUE(delivered);
        std::optional<bool> granted;
        store.requestFullAccess([&](bool g, auto error) {
            granted = g;
            EXPECT_TRUE(error);
        });
        EXPECT_EQ(granted, false);

        // The engine on top of it behaves as without permission.
        FakeAlerts alerts;
        FakeDesktop desktop;
        // Drops the opening error, so the log checks below see just what is written from here on.
        f.log.clear();
        ReminderEngine engine(store, f.calendar, f.time, f.log, alerts, desktop);
        const SaveOutcome outcome = engine.createReminder("x", "", std::nullopt);
        EXPECT_EQ(outcome.failures(), std::vector<std::string>{"not saved to the reminder store: " + cause})
            << "the cause and the file, for the command's one line";
        // The outcome is known at once, but the status line, the error and the alert are looked
        // for after the queue has run.
        f.time.runUntilIdle();
        // The 2 is the denied status asserted above.
        EXPECT_TRUE(f.log.contains("📋 Reminders authorization status: 2"));
        EXPECT_TRUE(f.log.hasError("Jotwing calendar not available - permission not granted"));
        EXPECT_EQ(alerts.shown.size(), 1u);
    }
    if (isFile) {
        EXPECT_EQ(fileText(file), before) << "the file must not be changed";
    }
}

// Each case pairs a way to spoil the file with the end of the expected message. 8192 bytes of 'J'
// carry no SQLite header, while a directory and a path in a missing folder cannot be opened at
// all.
INSTANTIATE_TEST_SUITE_P(
    Files, UnopenableStore,
    ::testing::Values(
        UnopenableCase{"notADatabase",
                       [](const auto& file) { std::ofstream(file, std::ios::binary) << std::string(8192, 'J'); },
                       "file is not a database"},
        UnopenableCase{"aDirectory", [](const auto& file) { std::filesystem::create_directories(file); },
                       "unable to open database file"},
        UnopenableCase{"missingFolder",
                       [](const auto& file) { std::filesystem::remove_all(file.parent_path()); },
                       "unable to open database file"},
        UnopenableCase{"newerSchema",
                       [](const auto& file) {
                           // The table and the version make this a real database, so the refusal
                           // comes from version 7 being above the store's own 2.
                           sqlite3* db = nullptr;
                           sqlite3_open(file.c_str(), &db);
                           sqlite3_exec(db, "CREATE TABLE t(x); PRAGMA user_version=7", nullptr,
                                        nullptr, nullptr);
                           sqlite3_close(db);
                       },
                       "the file was made by a newer version of Jotwing (schema 7)"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SqliteReminderStoreFile, AWriteProtectedFileIsRefusedAndLeftAlone) {
    FakeFoundation f;
    const auto file = SqliteReminderStore::defaultLocation(f.files);
    {
        SqliteReminderStore store(f.files, f.log);
        ASSERT_TRUE(store.isOpen());
    }
    const std::string before = fileText(file);
    const auto report = f.files.root() / "child-report";

    std::fflush(nullptr);
    // The next part runs in a child because giving up privileges would affect the whole test
    // process. Without that step a run as root would ignore the file mode and could open the file
    // for writing.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Exit code 3 means the privileges could not be given up and 4 that the report was not
        // written, so neither is taken for a result of the store.
        if (!becomeUnprivileged(f.files.root())) ::_exit(3);
        std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        CapturedLog log;
        SqliteReminderStore store(file, log);
        // The child's memory is its own, so what the parent checks goes through a file.
        std::ofstream out(report);
        out << store.authorizationStatus() << '\n';
        for (const auto& line : log.lines()) out << line << '\n';
        // Closing first writes out the buffer, so a failed write still shows in the stream state
        // tested next.
        out.close();
        ::_exit(out ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // The first line is the denied status as a number, the second the one log line.
    EXPECT_EQ(fileText(report), "2\n❌ Reminders store unavailable: could not open " + file.string() +
                                     ": the store file is read-only\n");
    EXPECT_EQ(fileText(file), before);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SqliteReminderStoreFolder, AFolderThatCannotBeMadeIsLogged) {
    FakeFoundation f;
    // Set before the store is made, since its constructor already does the writing that has to
    // fail.
    f.files.failWrites("No space left on device");
    SqliteReminderStore store(f.files, f.log);
    EXPECT_FALSE(store.isOpen());
    EXPECT_EQ(store.authorizationStatus(), ReminderAuthorization::denied);
    EXPECT_EQ(f.log.lines(),
              std::vector<std::string>{"❌ Reminders store unavailable: could not open " +
                                       SqliteReminderStore::defaultLocation(f.files).string() + ": No space left on device"});
}

} // namespace
} // namespace jotwing::test
