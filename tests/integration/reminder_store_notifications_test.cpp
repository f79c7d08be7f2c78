// The reminder store's record of due notifications, and the upgrade that added it.
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_reminder_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <thread>

namespace jotwing::test {
namespace {

// Tables of a store file, row by row, each value as its type and its exact bytes; and the
// statements that made every table and index, by name.
struct Snapshot {
    // Keyed by table name; the strings are in rowid order, so a reordered table also counts as a
    // difference.
    std::map<std::string, std::vector<std::string>> rows;
    std::map<std::string, std::string> schema;
};

// Returns the first column of every result row as text. A statement that fails to prepare is
// reported and gives an empty list, since stepping a null statement yields no row and finalizing
// one does nothing.
std::vector<std::string> strings(sqlite3* db, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt, 0);
        // The text belongs to the statement and lasts only until the next step, so it is copied. A
        // NULL becomes "<null>" to keep it apart from an empty string.
        out.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
    }
    // An unfinalized statement would keep sqlite3_close from closing the connection.
    sqlite3_finalize(stmt);
    return out;
}

Snapshot snapshot(const std::filesystem::path& file, const std::vector<std::string>& tables) {
    sqlite3* db = nullptr;
    // Opened read-only, so that taking a snapshot cannot itself change the tables it compares.
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Snapshot s;
    for (const auto& table : tables) {
        // Builds one SQL expression that joins the columns of a row. The source ('local', 'Local')
        // becomes "|text:6C6F63616C|text:4C6F63616C". A NULL gives "null:" and an empty string
        // "text:", so the two stay distinct. Names go into the SQL unquoted and must be plain
        // identifiers.
        std::string row = "''";
        for (const auto& column : strings(db, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid"))
            row += " || '|' || typeof(" + column + ") || ':' || hex(" + column + ")";
        s.rows[table] = strings(db, "SELECT " + row + " FROM " + table + " ORDER BY rowid");
    }
    // Indexes that SQLite makes for PRIMARY KEY and UNIQUE have a NULL statement; without ifnull
    // the whole joined line would be NULL and the name lost. The line is split at its first '=',
    // so a statement may contain more of them but a name may not.
    for (const auto& line : strings(db, "SELECT name || '=' || ifnull(sql, '') FROM sqlite_master"))
        s.schema[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    sqlite3_close(db);
    return s;
}

// A store file as the first version of the store wrote it, with reminders of every kind.
void writeVersion1Store(const std::filesystem::path& file) {
    // SQLite creates a database file but not the folders above it.
    std::filesystem::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // WAL mode is set before BEGIN because it cannot be entered inside a transaction. The rows
    // cover a pending reminder with a due date (R1), text outside ASCII and no date (R2), a
    // completed one with a NULL title, empty notes and a leap day (R3), one in another list (R4),
    // and quotes, SQL text and a line break (R5).
    const char* sql =
        "PRAGMA journal_mode=WAL;"
        "BEGIN;"
        "CREATE TABLE sources ( id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL);"
        "CREATE TABLE lists ( position INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, title TEXT NOT NULL,"
        " source_id TEXT NOT NULL REFERENCES sources(id));"
        "CREATE TABLE reminders ( position INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE,"
        " list_id TEXT NOT NULL REFERENCES lists(id) ON DELETE CASCADE, title TEXT, notes TEXT,"
        " due_year INTEGER, due_month INTEGER, due_day INTEGER, due_hour INTEGER, due_minute INTEGER,"
        " completed INTEGER NOT NULL DEFAULT 0 CHECK (completed IN (0, 1)));"
        "CREATE INDEX reminders_by_list ON reminders (list_id, completed, position);"
        "CREATE TABLE store_info ( key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
        "INSERT INTO sources VALUES ('local', 'Local');"
        "INSERT INTO store_info VALUES ('defaultList', 'L-default');"
        "INSERT INTO lists (id, title, source_id) VALUES ('L-default', 'Reminders', 'local');"
        "INSERT INTO lists (id, title, source_id) VALUES ('L-inbox', 'Jotwing Inbox', 'local');"
        "INSERT INTO reminders (id, list_id, title, notes, due_year, due_month, due_day, due_hour, due_minute, completed)"
        " VALUES ('R1', 'L-inbox', 'call mom at 5 pm', 'remind me to call mom tomorrow at 5 pm', 2025, 11, 18, 17, 0, 0),"
        " ('R2', 'L-inbox', 'Zoë''s café ✓ 🎉 日本語', NULL, NULL, NULL, NULL, NULL, NULL, 0),"
        " ('R3', 'L-inbox', NULL, '', 2024, 2, 29, 0, 59, 1),"
        " ('R4', 'L-default', 'elsewhere', 'x', 2030, 12, 31, 23, 59, 0),"
        " ('R5', 'L-inbox', '''); DROP TABLE reminders; --', 'line one' || char(10) || 'line two', 2025, 1, 1, 9, 5, 0);"
        "PRAGMA user_version = 1;"
        "COMMIT;";
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(db);
}

// The table added by the upgrade is left out, because a version 1 file has no such table to query.
const std::vector<std::string> version1Tables = {"sources", "lists", "reminders", "store_info"};

// Every row of every earlier table, and every earlier table and index, exactly as they were.
void expectKept(const Snapshot& before, const Snapshot& after) {
    EXPECT_EQ(after.rows, before.rows);
    // Goes through the earlier names only, so the upgrade may add tables and indexes but may not
    // drop or alter one.
    for (const auto& [name, sql] : before.schema) {
        ASSERT_TRUE(after.schema.contains(name)) << name;
        EXPECT_EQ(after.schema.at(name), sql) << name;
    }
}

class ReminderStoreNotificationsTest : public ::testing::Test {
protected:
    // A new fixture is made for each test. Stores opened on `f.files` use the same file that
    // path() names, which lets a test read the database directly.
    FakeFoundation f;
    std::filesystem::path path() const { return SqliteReminderStore::defaultLocation(f.files); }

    static std::vector<DueReminder> fetchDue(ReminderStore& store, const std::string& listId) {
        // Stays empty if the callback never runs or delivers a failed read, and both are reported
        // below. The callback writes to this local variable, so it has to run before
        // fetchDueReminders returns.
        std::optional<std::vector<DueReminder>> result;
        store.fetchDueReminders(ReminderList{listId, "", std::nullopt}, [&](auto r) { result = std::move(r); });
        EXPECT_TRUE(result);
        return result.value_or(std::vector<DueReminder>{});
    }
    // Keeps the order of the fetch, so comparing the ids also checks how the reminders are sorted.
    static std::vector<std::string> idsOf(const std::vector<DueReminder>& due) {
        std::vector<std::string> ids;
        for (const auto& d : due) ids.push_back(d.identifier);
        return ids;
    }
};

TEST_F(ReminderStoreNotificationsTest, AVersion1StoreIsUpgradedWithEveryReminderKeptExactly) {
    writeVersion1Store(path());
    const Snapshot before = snapshot(path(), version1Tables);
    // A fatal failure inside writeVersion1Store returns only from that function. This stops the
    // test if the rows are not there, since comparing empty tables would prove nothing.
    ASSERT_EQ(before.rows.at("reminders").size(), 5u);

    // Several objects at once, as when the application and a browser start together.
    std::vector<std::unique_ptr<SqliteReminderStore>> stores(3);
    {
        std::vector<std::jthread> threads;
        // Each thread fills its own element of a vector that keeps its size, so the slots need no
        // lock. The jthreads join at the end of the block, before any slot is read.
        for (auto& s : stores) threads.emplace_back([&] { s = std::make_unique<SqliteReminderStore>(f.files, f.log); });
    }
    for (const auto& s : stores) ASSERT_TRUE(s->isOpen());
    // An opening that finds the upgrade under way or already done must not log anything about it.
    EXPECT_TRUE(f.log.lines().empty());
    stores.resize(1);
    SqliteReminderStore& store = *stores[0];

    expectKept(before, snapshot(path(), version1Tables));
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        EXPECT_EQ(strings(db, "PRAGMA user_version"), std::vector<std::string>{"2"});
        // Nothing is recorded for the old reminders: the upgrade does not mark past due dates as
        // already notified.
        EXPECT_EQ(strings(db, "SELECT count(*) FROM due_notifications"), std::vector<std::string>{"0"});
        sqlite3_close(db);
    }

    // The upgraded store reads the old reminders and keeps the new state beside them.
    const auto due = fetchDue(store, "L-inbox");
    // R2 has no due date, R3 is completed and R4 is in another list. R1 comes before R5 although
    // R5 is due earlier, in January against November, so the order is that of the list and not of
    // the dates.
    EXPECT_EQ(idsOf(due), (std::vector<std::string>{"R1", "R5"}));
    EXPECT_EQ(due[0].dueDateComponents, (DueDateComponents{2025, 11, 18, 17, 0}));
    EXPECT_EQ(due[1].dueDateComponents, (DueDateComponents{2025, 1, 1, 9, 5}));
    const auto r5 = store.reminderWithIdentifier("R5");
    ASSERT_TRUE(r5);
    EXPECT_EQ(r5->title, "'); DROP TABLE reminders; --");
    EXPECT_EQ(r5->notes, "line one\nline two");
    const auto r3 = store.reminderWithIdentifier("R3");
    ASSERT_TRUE(r3);
    EXPECT_TRUE(r3->isCompleted);
    // The NULL title comes back as no value, not as an empty string.
    EXPECT_EQ(r3->title, std::nullopt);
    EXPECT_EQ(r3->dueDateComponents, (DueDateComponents{2024, 2, 29, 0, 59}));
    // A reminder with no recorded state reads as a default one, so callers need no separate case
    // for it.
    EXPECT_EQ(due[0].notification, DueNotificationState{});
    ASSERT_TRUE(store.saveDueNotificationState("R1", {DueDateComponents{2025, 11, 18, 17, 0}, std::nullopt}));
    expectKept(before, snapshot(path(), version1Tables)); // the state lives beside the reminders

    // Opening again upgrades nothing more.
    SqliteReminderStore again(f.files, f.log);
    // Finding the saved date also shows that a second opening does not empty or rebuild the new
    // table.
    EXPECT_EQ(fetchDue(again, "L-inbox")[0].notification.notifiedDueDate, (DueDateComponents{2025, 11, 18, 17, 0}));
}

TEST_F(ReminderStoreNotificationsTest, TheStateIsSharedReplacedAndGoesWithItsReminder) {
    // Two connections to one file: what is written through one must be visible through the other
    // at its next read, with no reopening.
    SqliteReminderStore store(f.files, f.log);
    SqliteReminderStore other(f.files, f.log);
    const auto list = *store.defaultListForNewReminders();
    // Returns the reminder after the save, so that its identifier can be used to find it through
    // either store.
    auto save = [&](std::string title, std::optional<DueDateComponents> due, bool completed = false) {
        Reminder r;
        r.title = std::move(title);
        r.listIdentifier = list.identifier;
        r.dueDateComponents = due;
        r.isCompleted = completed;
        EXPECT_TRUE(store.saveReminder(r));
        return r;
    };
    const DueDateComponents due{2025, 11, 18, 17, 0};
    Reminder a = save("a", due);
    save("no due date", std::nullopt);
    save("done", due, true);
    Reminder b = save("b", DueDateComponents{2025, 11, 19, 8, 30});
    // The reminder without a date and the completed one are left out; the two others keep the
    // order in which they were saved.
    EXPECT_EQ(idsOf(fetchDue(other, list.identifier)), (std::vector<std::string>{a.identifier, b.identifier}));

    // The instant does not end in zeros, so the comparison below would show a value that was
    // rounded on its way through the database.
    const DueNotificationState snoozed{due, Instant(Duration(1'763'503'200'123))};
    ASSERT_TRUE(store.saveDueNotificationState(a.identifier, snoozed));
    EXPECT_EQ(fetchDue(other, list.identifier)[0].notification, snoozed);
    // Has no snooze time. Equality after this save shows that the whole state is replaced: the
    // earlier snooze is not merged in.
    const DueNotificationState told{due, std::nullopt};
    ASSERT_TRUE(other.saveDueNotificationState(a.identifier, told));
    EXPECT_EQ(fetchDue(store, list.identifier)[0].notification, told);
    EXPECT_EQ(fetchDue(store, list.identifier)[1].notification, DueNotificationState{});

    // The reminder as stored now, and none once it is gone; its state goes with it.
    auto fresh = other.reminderWithIdentifier(a.identifier);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, a);
    ASSERT_TRUE(store.removeReminder(a));
    EXPECT_FALSE(other.reminderWithIdentifier(a.identifier));
    // A state for a removed reminder is refused with a message, where a plain insert would leave a
    // row that belongs to nothing.
    const auto gone = other.saveDueNotificationState(a.identifier, told);
    EXPECT_FALSE(gone);
    EXPECT_EQ(gone.errorDescription, "The reminder no longer exists.");
    sqlite3* db = nullptr;
    sqlite3_open_v2(path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    EXPECT_EQ(strings(db, "SELECT count(*) FROM due_notifications"), std::vector<std::string>{"0"});
    sqlite3_close(db);

    // Neither 30 February nor hour 25 exists. The check further down shows that the refused state
    // was not stored; b is now at index 0 because a was removed.
    const auto invalid = store.saveDueNotificationState(b.identifier, {DueDateComponents{2025, 2, 30, 25, 0}, std::nullopt});
    EXPECT_FALSE(invalid);
    EXPECT_EQ(invalid.errorDescription, "The notified due date is not a valid date.");
    EXPECT_EQ(fetchDue(store, list.identifier)[0].notification, DueNotificationState{});
}

TEST_F(ReminderStoreNotificationsTest, AnUnusableStoreReadsNothingAndSavesNothing) {
    // A directory stands where the database file should be, so SQLite cannot open it.
    std::filesystem::create_directories(path());
    SqliteReminderStore store(path(), f.log);
    ASSERT_FALSE(store.isOpen());
    // The callback must run on failure too, or a caller would wait for an answer that never comes.
    // Without this flag the check inside it could be skipped unnoticed.
    bool delivered = false;
    store.fetchDueReminders(ReminderList{"x", "", std::nullopt}, [&](auto r) {
        delivered = true;
        EXPECT_FALSE(r);
    });
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(store.reminderWithIdentifier("x"));
    EXPECT_FALSE(store.saveDueNotificationState("x", {}));
}

} // namespace
} // namespace jotwing::test
