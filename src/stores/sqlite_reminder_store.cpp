/*
 * Keeps reminder lists, reminders and what has been notified of them in one SQLite file. Opening
 * runs in a fixed order: the file, foreign keys, migration, then the prepared statements; a
 * failure at a step closes the connection and leaves a store that answers its calls with the
 * stored reason. After that the methods share one connection and one set of cached statements, so
 * each takes the mutex, binds and steps its statement, and lets Use reset it. Fetch results are
 * gathered under the mutex and handed to the completion after it is released.
 */
#include "stores/sqlite_reminder_store.h"

#include "base/uuid.h"
#include "stores/sqlite_store_file.h"

#include <sqlite3.h>

#include <string_view>

namespace jotwing {

namespace {

constexpr std::string_view localSourceId = "local";
constexpr std::string_view localSourceTitle = "Local";
constexpr std::string_view defaultListTitle = "Reminders";
constexpr std::string_view defaultListKey = "defaultList";

// Run in order by migrate on an empty file. Each position is SQLite's row number, which the
// inserts leave out, so a new row gets one above the highest and ordering by position gives the
// oldest first. Files that already have a version skip these statements, so a change made here
// would reach new files only; a change to the schema needs a step of its own, like schemaV2.
const char* const schemaV1[] = {
    "CREATE TABLE sources ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " title TEXT NOT NULL)",
    "CREATE TABLE lists ("
    " position INTEGER PRIMARY KEY,"
    " id TEXT NOT NULL UNIQUE,"
    " title TEXT NOT NULL,"
    " source_id TEXT NOT NULL REFERENCES sources(id))",
    // Due dates are kept as wall-clock components, never as instants.
    "CREATE TABLE reminders ("
    " position INTEGER PRIMARY KEY,"
    " id TEXT NOT NULL UNIQUE,"
    " list_id TEXT NOT NULL REFERENCES lists(id) ON DELETE CASCADE,"
    " title TEXT,"
    " notes TEXT,"
    " due_year INTEGER, due_month INTEGER, due_day INTEGER, due_hour INTEGER, due_minute INTEGER,"
    " completed INTEGER NOT NULL DEFAULT 0 CHECK (completed IN (0, 1)))",
    "CREATE INDEX reminders_by_list ON reminders (list_id, completed, position)",
    "CREATE TABLE store_info ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " value TEXT NOT NULL)",
};

// What has been notified of a due reminder. A table of its own, so that the upgrade leaves every
// stored reminder exactly as it was; it goes with its reminder.
const char* const schemaV2[] = {
    "CREATE TABLE due_notifications ("
    " reminder_id TEXT PRIMARY KEY NOT NULL REFERENCES reminders(id) ON DELETE CASCADE,"
    " notified_year INTEGER, notified_month INTEGER, notified_day INTEGER, notified_hour INTEGER,"
    " notified_minute INTEGER,"
    " snoozed_until_ms INTEGER)",
    // The scheduler reads every due reminder of a list at start and after each change: from this
    // index alone, without the reminders' texts.
    "CREATE INDEX reminders_due ON reminders (list_id, completed, position, id, due_year, due_month, due_day,"
    " due_hour, due_minute) WHERE due_year IS NOT NULL",
};

// Resets a statement and its bindings when the scope ends, so a cached statement is never left
// holding a read transaction open.
class Use {
public:
    explicit Use(sqlite3_stmt* stmt) : stmt_(stmt) {}
    // Methods declare their lock before their Use, so this runs while the mutex is still held and
    // no other thread sees the statement half reset.
    ~Use() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* operator*() const { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

bool bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so callers may pass a temporary such
    // as a fresh UUID.
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

bool bindOptionalText(sqlite3_stmt* stmt, int index, const std::optional<std::string>& text) {
    if (!text) return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    return bindText(stmt, index, *text);
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    // The pointer is fetched before the size, the order SQLite asks for. Building the string from
    // both keeps text with a zero byte inside whole, and a null pointer becomes an empty string.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

std::optional<std::string> columnOptionalText(sqlite3_stmt* stmt, int column) {
    // NULL and empty text stay distinct: a reminder without notes reads back as none, one with
    // empty notes as an empty string.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
    return columnText(stmt, column);
}

// Five columns from `first` on; none when the first is NULL. A day without a time of day has a
// NULL hour and minute: earlier versions, which always wrote both, read it as that day's 00:00.
std::optional<DueDateComponents> columnComponents(sqlite3_stmt* stmt, int first) {
    if (sqlite3_column_type(stmt, first) == SQLITE_NULL) return std::nullopt;
    DueDateComponents c;
    c.year = sqlite3_column_int(stmt, first);
    c.month = sqlite3_column_int(stmt, first + 1);
    c.day = sqlite3_column_int(stmt, first + 2);
    // The hour alone decides whether there is a time of day; the minute is read only beside it.
    if (sqlite3_column_type(stmt, first + 3) != SQLITE_NULL) {
        c.hour = sqlite3_column_int(stmt, first + 3);
        c.minute = sqlite3_column_int(stmt, first + 4);
    }
    return c;
}

// Five parameters from `first` on; left unbound (NULL) for none, and for the hour and minute of a
// day without a time of day.
void bindComponents(sqlite3_stmt* stmt, int first, const std::optional<DueDateComponents>& c) {
    // Leaving parameters unbound gives NULL only because Use cleared the bindings of the previous
    // run; otherwise the last reminder's date would be written again.
    if (!c) return;
    sqlite3_bind_int(stmt, first, c->year);
    sqlite3_bind_int(stmt, first + 1, c->month);
    sqlite3_bind_int(stmt, first + 2, c->day);
    if (!c->hour) return;
    sqlite3_bind_int(stmt, first + 3, *c->hour);
    // An hour without a minute is stored as the full hour, so 9 with no minute becomes 9:00.
    sqlite3_bind_int(stmt, first + 4, c->minute.value_or(0));
}

// The reminder columns every read selects, in this order.
constexpr std::string_view selectReminder = "SELECT r.id, r.list_id, r.title, r.notes, r.due_year, r.due_month,"
                                            " r.due_day, r.due_hour, r.due_minute, r.completed";

// The column numbers follow selectReminder: 4 to 8 are the due date and 9 is the completed flag,
// so both must change together.
Reminder readReminder(sqlite3_stmt* stmt) {
    Reminder r;
    r.identifier = columnText(stmt, 0);
    r.listIdentifier = columnText(stmt, 1);
    r.title = columnOptionalText(stmt, 2);
    r.notes = columnOptionalText(stmt, 3);
    r.dueDateComponents = columnComponents(stmt, 4);
    r.isCompleted = sqlite3_column_int(stmt, 9) != 0;
    return r;
}

} // namespace

// The statements prepared once by prepareStatements and reused by the methods. They belong to the
// connection and must be finalized before it is closed.
struct SqliteReminderStore::Statements {
    sqlite3_stmt* lists = nullptr;
    sqlite3_stmt* defaultList = nullptr;
    sqlite3_stmt* listExists = nullptr;
    sqlite3_stmt* sourceExists = nullptr;
    sqlite3_stmt* insertList = nullptr;
    sqlite3_stmt* renameList = nullptr;
    sqlite3_stmt* insertReminder = nullptr;
    sqlite3_stmt* updateReminder = nullptr;
    sqlite3_stmt* deleteReminder = nullptr;
    sqlite3_stmt* incomplete = nullptr;
    sqlite3_stmt* reminderById = nullptr;
    sqlite3_stmt* due = nullptr;
    sqlite3_stmt* saveNotification = nullptr;

    ~Statements() {
        // Finalizing a null pointer does nothing, so a set left half filled by a failed prepare is
        // cleaned up the same way. A new statement must be added to this list too.
        for (sqlite3_stmt* s : {lists, defaultList, listExists, sourceExists, insertList, renameList, insertReminder,
                                updateReminder, deleteReminder, incomplete, reminderById, due, saveNotification})
            sqlite3_finalize(s);
    }
};

SqliteReminderStore::SqliteReminderStore(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) {
    open();
}

// When the folder cannot be made, the file is not tried: the object exists but is closed, and its
// methods answer with the reason.
SqliteReminderStore::SqliteReminderStore(FileSystem& files, Log& log) : file_(defaultLocation(files)), log_(log) {
    if (auto made = files.createDirectories(file_.parent_path()); !made) {
        fail(made.error);
        return;
    }
    open();
}

SqliteReminderStore::~SqliteReminderStore() {
    // Statements go first, since sqlite3_close_v2 keeps a connection alive until its last
    // statement is finalized.
    statements_.reset();
    if (db_) sqlite3_close_v2(db_);
}

std::filesystem::path SqliteReminderStore::defaultLocation(const FileSystem& files) {
    return files.applicationSupportDirectory() / "Jotwing" / "Reminders.sqlite";
}

// With a connection this is the message of its latest failed call, so it has to be read before
// another call on the connection replaces it.
std::string SqliteReminderStore::lastError() const { return db_ ? sqlite3_errmsg(db_) : openError_; }

// Turns a failed opening into the closed state. The reason is kept in openError_ for unavailable
// and unavailableReason, and db_ becomes null so that nothing is closed twice.
void SqliteReminderStore::fail(const std::string& why) {
    openError_ = "cannot open " + file_.string() + ": " + why;
    statements_.reset();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    log_.error("❌ Reminders store unavailable: could not open " + file_.string() + ": " + why);
}

ReminderStoreResult SqliteReminderStore::unavailable() const {
    return ReminderStoreResult::failure("The reminders store is not available: " + openError_);
}

std::optional<std::string> SqliteReminderStore::unavailableReason() const {
    if (isOpen()) return std::nullopt;
    return openError_;
}

ReminderStoreResult SqliteReminderStore::writeFailure() const {
    return ReminderStoreResult::failure("cannot write " + file_.string() + ": " + lastError());
}

void SqliteReminderStore::open() {
    std::string error;
    int version = 0;
    // The store's own mutex serialises every use of the connection, so SQLite's is not needed.
    db_ = openStoreFile(file_, SQLITE_OPEN_NOMUTEX, schemaVersion, version, error);
    if (!db_ || !execSql(db_, "PRAGMA foreign_keys=ON", error) || !migrate(error) || !prepareStatements(error))
        fail(error);
}

// Brings the file to the current schema within one transaction: the tables, the first rows, the
// version number and the merging of lists either all take effect or none do.
bool SqliteReminderStore::migrate(std::string& error) {
    // Another store object may be making the same new file right now: decide inside the lock.
    if (!execSql(db_, "BEGIN IMMEDIATE", error)) return false;
    auto rollback = [&] {
        // A separate string, so that the message of the rollback does not replace the error that
        // caused it.
        std::string ignored;
        execSql(db_, "ROLLBACK", ignored);
        return false;
    };
    // Read again now that the write lock is held: another process may have finished the migration
    // while this one waited, and then the steps below are skipped.
    const auto version = queryInt(db_, "PRAGMA user_version", error);
    if (!version) return rollback();
    if (*version > schemaVersion) {
        error = newerSchemaError(*version);
        return rollback();
    }
    // A new file has version 0 and goes through both steps, since the local version stays 0 and is
    // also below 2. A file at version 1 skips this block and gets only the second step.
    if (*version == 0) {
        for (const char* sql : schemaV1)
            if (!execSql(db_, sql, error)) return rollback();

        // Inserts one row with the values bound to ?1, ?2 and so on in their order. Once a step
        // fails the rest are skipped, and the message is taken before the statement is finalized.
        auto insert = [&](const char* sql, std::initializer_list<std::string_view> values) {
            sqlite3_stmt* stmt = nullptr;
            bool ok = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK;
            int index = 1;
            for (const std::string_view value : values) ok = ok && bindText(stmt, index++, value);
            ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
            if (!ok) error = sqlite3_errmsg(db_);
            sqlite3_finalize(stmt);
            return ok;
        };
        const std::string listId = newUUIDString();
        // The source goes in before the list that refers to it, as the foreign key demands. The
        // default list is recorded by its identifier, so renaming it later leaves it the default.
        if (!insert("INSERT INTO sources (id, title) VALUES (?1, ?2)", {localSourceId, localSourceTitle}) ||
            !insert("INSERT INTO store_info (key, value) VALUES (?1, ?2)", {defaultListKey, listId}) ||
            !insert("INSERT INTO lists (id, title, source_id) VALUES (?1, ?2, ?3)",
                    {listId, defaultListTitle, localSourceId}) ||
            !execSql(db_, "PRAGMA user_version = 1", error))
            return rollback();
    }
    if (*version < 2) {
        for (const char* sql : schemaV2)
            if (!execSql(db_, sql, error)) return rollback();
        if (!execSql(db_, "PRAGMA user_version = 2", error)) return rollback();
    }
    // Runs whatever the version, since a file can be at the current version and still lack the
    // title index.
    if (!uniqueListTitles(error)) return rollback();
    // A commit can fail too, for example on a full disk; the rollback then ends the transaction so
    // that it does not stay open.
    if (!execSql(db_, "COMMIT", error)) return rollback();
    return true;
}

// One list per title. Stores written before the rule may hold several lists of one title (two
// processes that made "Jotwing Inbox" at once): each such set becomes its oldest list, which
// takes the reminders of the others with their notification states. Then an index keeps it so;
// the schema version stays, so that earlier versions of the application still open the file.
bool SqliteReminderStore::uniqueListTitles(std::string& error) {
    const auto indexed =
        queryInt(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'lists_by_title'", error);
    if (!indexed) return false;
    // The index itself is the mark that the merge was done, and while it exists no two lists can
    // share a title.
    if (*indexed > 0) return true;

    // One title held by several lists: keep is the identifier of the list that stays, and lists
    // counts them all, that one included.
    struct Merge {
        std::string title;
        std::string keep;
        int lists = 0;
    };
    std::vector<Merge> merges;
    {
        // The oldest list is the one with the lowest position. With three lists of one title at
        // positions 2, 5 and 7, the row holds the identifier of the one at 2 and a count of 3.
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_,
                               "SELECT title, (SELECT id FROM lists o WHERE o.title = l.title ORDER BY position LIMIT 1),"
                               " count(*) FROM lists l GROUP BY title HAVING count(*) > 1",
                               -1, &stmt, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            merges.push_back({columnText(stmt, 0), columnText(stmt, 1), sqlite3_column_int(stmt, 2)});
        sqlite3_finalize(stmt);
        // The loop also ends on an error, so only SQLITE_DONE proves that all duplicates were
        // seen.
        if (rc != SQLITE_DONE) {
            error = sqlite3_errmsg(db_);
            return false;
        }
    }
    // Each title takes three steps: its reminders move to the kept list, the default list setting
    // follows if it named one of the others, and the others are deleted. The second step must also
    // come before the deletion, because it finds the old identifiers through the lists table.
    for (const Merge& merge : merges) {
        // The reminders first: removing a list removes the reminders still in it.
        const char* const steps[] = {
            "UPDATE reminders SET list_id = ?2 WHERE list_id IN (SELECT id FROM lists WHERE title = ?1 AND id <> ?2)",
            ("UPDATE store_info SET value = ?2 WHERE key = 'defaultList'"
             " AND value IN (SELECT id FROM lists WHERE title = ?1 AND id <> ?2)"),
            "DELETE FROM lists WHERE title = ?1 AND id <> ?2",
        };
        int moved = 0;
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            sqlite3_stmt* stmt = nullptr;
            bool ok = sqlite3_prepare_v2(db_, steps[i], -1, &stmt, nullptr) == SQLITE_OK &&
                      bindText(stmt, 1, merge.title) && bindText(stmt, 2, merge.keep) && sqlite3_step(stmt) == SQLITE_DONE;
            // Taken right after the first step, before the next ones overwrite the connection's
            // change count.
            if (ok && i == 0) moved = sqlite3_changes(db_);
            if (!ok) error = sqlite3_errmsg(db_);
            sqlite3_finalize(stmt);
            if (!ok) return false;
        }
        log_.info("🔄 Reminders store: " + std::to_string(merge.lists) + " lists named \"" + merge.title +
                  "\" merged into the oldest, with " + std::to_string(moved) + " reminder(s) moved");
    }
    // Possible only now, since SQLite refuses a unique index over duplicate titles. A failure here
    // makes migrate roll back the merges as well.
    return execSql(db_, "CREATE UNIQUE INDEX lists_by_title ON lists (title)", error);
}

// Compiles every cached statement and stops at the first that fails, leaving its message in error;
// open then closes the store.
bool SqliteReminderStore::prepareStatements(std::string& error) {
    statements_ = std::make_unique<Statements>();
    auto prepare = [&](sqlite3_stmt*& stmt, const std::string& sql) {
        // The persistent flag tells SQLite that the statement will be kept and reused for a long
        // time.
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) == SQLITE_OK)
            return true;
        error = sqlite3_errmsg(db_);
        return false;
    };
    auto& s = *statements_;
    // The list insert sets an existing title to itself on a conflict, because RETURNING gives no
    // row for DO NOTHING and saveList needs the identifier of the list that is there. The due
    // query uses a LEFT JOIN so that reminders without a notification row still appear, with NULL
    // in those columns.
    return prepare(s.lists, "SELECT l.id, l.title, s.id, s.title FROM lists l JOIN sources s ON s.id = l.source_id"
                            " ORDER BY l.position") &&
           prepare(s.defaultList, "SELECT l.id, l.title, s.id, s.title FROM lists l JOIN sources s ON s.id = l.source_id"
                                  " WHERE l.id = (SELECT value FROM store_info WHERE key = ?1)") &&
           prepare(s.listExists, "SELECT 1 FROM lists WHERE id = ?1") &&
           prepare(s.sourceExists, "SELECT 1 FROM sources WHERE id = ?1") &&
           prepare(s.insertList, "INSERT INTO lists (id, title, source_id) VALUES (?1, ?2, ?3)"
                                 " ON CONFLICT (title) DO UPDATE SET title = excluded.title RETURNING id") &&
           prepare(s.renameList, "UPDATE lists SET title = ?2 WHERE id = ?1") &&
           prepare(s.insertReminder, "INSERT INTO reminders (id, list_id, title, notes, due_year, due_month, due_day,"
                                     " due_hour, due_minute, completed) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)") &&
           prepare(s.updateReminder, "UPDATE reminders SET list_id = ?2, title = ?3, notes = ?4, due_year = ?5,"
                                     " due_month = ?6, due_day = ?7, due_hour = ?8, due_minute = ?9, completed = ?10"
                                     " WHERE id = ?1") &&
           prepare(s.deleteReminder, "DELETE FROM reminders WHERE id = ?1") &&
           prepare(s.incomplete, "SELECT id, title, notes, due_year, due_month, due_day, due_hour, due_minute"
                                 " FROM reminders WHERE list_id = ?1 AND completed = 0 ORDER BY position") &&
           prepare(s.reminderById, std::string(selectReminder) + " FROM reminders r WHERE r.id = ?1") &&
           prepare(s.due, "SELECT r.id, r.due_year, r.due_month, r.due_day, r.due_hour, r.due_minute,"
                          " n.notified_year, n.notified_month, n.notified_day, n.notified_hour, n.notified_minute,"
                          " n.snoozed_until_ms"
                          " FROM reminders r LEFT JOIN due_notifications n ON n.reminder_id = r.id"
                          " WHERE r.list_id = ?1 AND r.completed = 0 AND r.due_year IS NOT NULL ORDER BY r.position") &&
           prepare(s.saveNotification,
                   "INSERT INTO due_notifications (reminder_id, notified_year, notified_month, notified_day,"
                   " notified_hour, notified_minute, snoozed_until_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                   " ON CONFLICT (reminder_id) DO UPDATE SET notified_year = excluded.notified_year,"
                   " notified_month = excluded.notified_month, notified_day = excluded.notified_day,"
                   " notified_hour = excluded.notified_hour, notified_minute = excluded.notified_minute,"
                   " snoozed_until_ms = excluded.snoozed_until_ms");
}

// There is no permission to ask for: access is full when the file opened and denied when it did
// not.
int SqliteReminderStore::authorizationStatus() const {
    return isOpen() ? ReminderAuthorization::fullAccess : ReminderAuthorization::denied;
}

void SqliteReminderStore::requestFullAccess(AccessCompletion completion) {
    if (!completion) return;
    // The completion runs before this returns, with the reason for the closed store as its error.
    if (isOpen()) completion(true, std::nullopt);
    else completion(false, unavailable().errorDescription);
}

namespace {

// Expects the list's identifier and title, then its source's identifier and title, the order both
// list queries select.
ReminderList readList(sqlite3_stmt* stmt) {
    return ReminderList{columnText(stmt, 0), columnText(stmt, 1), ReminderSource{columnText(stmt, 2), columnText(stmt, 3)}};
}

} // namespace

// In order of creation, which makes the first match in ReminderEngine::findInbox the oldest. A
// closed store gives an empty vector, the same as a store without lists.
std::vector<ReminderList> SqliteReminderStore::reminderLists() const {
    std::vector<ReminderList> lists;
    if (!isOpen()) return lists;
    std::lock_guard lock(mutex_);
    Use use(statements_->lists);
    int rc;
    while ((rc = sqlite3_step(*use)) == SQLITE_ROW) lists.push_back(readList(*use));
    if (rc != SQLITE_DONE) log_.error("❌ Reminders store: could not read the lists: " + lastError());
    return lists;
}

std::optional<ReminderList> SqliteReminderStore::defaultListForNewReminders() const {
    if (!isOpen()) return std::nullopt;
    std::lock_guard lock(mutex_);
    Use use(statements_->defaultList);
    bindText(*use, 1, defaultListKey);
    const int rc = sqlite3_step(*use);
    // No row means that the setting is missing or names a list that was deleted; that gives none
    // without an error line in the log.
    if (rc == SQLITE_ROW) return readList(*use);
    if (rc != SQLITE_DONE) log_.error("❌ Reminders store: could not read the default list: " + lastError());
    return std::nullopt;
}

// The caller must hold the mutex. False with an empty error means that the list is not there;
// false with a message means that the lookup failed.
bool SqliteReminderStore::listExists(const std::string& identifier, std::string& error) const {
    Use use(statements_->listExists);
    bindText(*use, 1, identifier);
    const int rc = sqlite3_step(*use);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) error = lastError();
    return rc == SQLITE_ROW;
}

// Renames the list when it has an identifier, otherwise adds one and writes the identifier back
// into it. Adding a title that already exists succeeds and gives the identifier of the existing
// list, while renaming to a taken title is refused.
ReminderStoreResult SqliteReminderStore::saveList(ReminderList& list) {
    if (!isOpen()) return unavailable();
    std::lock_guard lock(mutex_);
    if (!list.identifier.empty()) {
        Use use(statements_->renameList);
        bindText(*use, 1, list.identifier);
        bindText(*use, 2, list.title);
        const int rc = sqlite3_step(*use);
        // sqlite3_step gives this specific code only on a connection with extended result codes
        // turned on; with plain codes it would be SQLITE_CONSTRAINT.
        if (rc == SQLITE_CONSTRAINT_UNIQUE)
            return ReminderStoreResult::failure("A reminder list titled \"" + list.title + "\" exists already.");
        if (rc != SQLITE_DONE) return writeFailure();
        // An UPDATE that matches no row still succeeds, so the change count is what shows that the
        // list is gone.
        if (sqlite3_changes(db_) == 0) return ReminderStoreResult::failure("The reminder list no longer exists.");
        return ReminderStoreResult::success();
    }
    if (!list.source) return ReminderStoreResult::failure("The reminder list has no source.");
    {
        // Asked beforehand so that an unknown source gets its own message instead of a general
        // write failure. The inner scope resets this statement before the insert begins.
        Use use(statements_->sourceExists);
        bindText(*use, 1, list.source->identifier);
        const int rc = sqlite3_step(*use);
        if (rc == SQLITE_DONE) return ReminderStoreResult::failure("The reminder list's source does not exist.");
        if (rc != SQLITE_ROW) return ReminderStoreResult::failure(lastError());
    }
    Use use(statements_->insertList);
    bindText(*use, 1, newUUIDString());
    bindText(*use, 2, list.title);
    bindText(*use, 3, list.source->identifier);
    // One statement, so a list of that title made meanwhile by another process is the one given.
    if (sqlite3_step(*use) != SQLITE_ROW) return writeFailure();
    // Copied out before the next step, which invalidates the column's memory. On a title conflict
    // this is the identifier of the existing list, not the UUID bound above.
    std::string identifier = columnText(*use, 0);
    // The insert is committed only when the statement has run to its end, so the caller's list
    // gets its identifier after this step and stays unchanged on failure.
    if (sqlite3_step(*use) != SQLITE_DONE) return writeFailure();
    list.identifier = std::move(identifier);
    return ReminderStoreResult::success();
}

// Adds the reminder when its identifier is empty and otherwise overwrites the stored one in full,
// its list included, so a changed listIdentifier moves it. An identifier that is not stored is
// refused, not inserted.
ReminderStoreResult SqliteReminderStore::saveReminder(Reminder& reminder) {
    if (!isOpen()) return unavailable();
    if (reminder.dueDateComponents && !reminder.dueDateComponents->valid())
        return ReminderStoreResult::failure("The reminder's due date is not a valid date.");
    std::lock_guard lock(mutex_);
    std::string error;
    // Gives a clear message for a missing list. Should another process delete the list right after
    // this, the foreign key still rejects the write.
    if (!listExists(reminder.listIdentifier, error))
        return ReminderStoreResult::failure(error.empty() ? "The reminder list no longer exists." : error);

    const bool isNew = reminder.identifier.empty();
    std::string identifier = isNew ? newUUIDString() : reminder.identifier;
    // Both statements number their parameters alike, so the bindings below serve either: 5 to 9
    // are the due date, 10 the completed flag.
    Use use(isNew ? statements_->insertReminder : statements_->updateReminder);
    bindText(*use, 1, identifier);
    bindText(*use, 2, reminder.listIdentifier);
    bindOptionalText(*use, 3, reminder.title);
    bindOptionalText(*use, 4, reminder.notes);
    bindComponents(*use, 5, reminder.dueDateComponents);
    sqlite3_bind_int(*use, 10, reminder.isCompleted ? 1 : 0);
    if (sqlite3_step(*use) != SQLITE_DONE) return writeFailure();
    if (!isNew && sqlite3_changes(db_) == 0) return ReminderStoreResult::failure("The reminder no longer exists.");
    // Set only after the write succeeded, so a reminder that failed to save keeps its empty
    // identifier and can be saved again as new.
    reminder.identifier = std::move(identifier);
    return ReminderStoreResult::success();
}

ReminderStoreResult SqliteReminderStore::removeReminder(const Reminder& reminder) {
    if (!isOpen()) return unavailable();
    std::lock_guard lock(mutex_);
    Use use(statements_->deleteReminder);
    bindText(*use, 1, reminder.identifier);
    if (sqlite3_step(*use) != SQLITE_DONE) return writeFailure();
    // Removing a reminder that is already gone is reported as a failure, which ReminderMove checks
    // for and accepts. The notification row is deleted through its foreign key and does not count
    // here.
    if (sqlite3_changes(db_) == 0) return ReminderStoreResult::failure("The reminder no longer exists.");
    return ReminderStoreResult::success();
}

void SqliteReminderStore::fetchIncompleteReminders(const ReminderList& list, FetchCompletion completion) {
    if (!completion) return;
    if (!isOpen()) {
        completion(std::nullopt);
        return;
    }
    // Stays empty unless the read reaches its end, so a failed read gives none, while a list
    // without open reminders gives an empty vector.
    std::optional<std::vector<Reminder>> result;
    {
        std::lock_guard lock(mutex_);
        Use use(statements_->incomplete);
        bindText(*use, 1, list.identifier);
        std::vector<Reminder> reminders;
        int rc;
        while ((rc = sqlite3_step(*use)) == SQLITE_ROW) {
            Reminder r;
            r.identifier = columnText(*use, 0);
            r.title = columnOptionalText(*use, 1);
            r.notes = columnOptionalText(*use, 2);
            // Not selected by the query, as it is the same for each row. The completed flag is not
            // read either, because the query takes only open reminders.
            r.listIdentifier = list.identifier;
            r.dueDateComponents = columnComponents(*use, 3);
            reminders.push_back(std::move(r));
        }
        if (rc == SQLITE_DONE) result = std::move(reminders);
        else log_.error("❌ Reminders store: could not read the reminders: " + lastError());
    }
    // Called after the inner scope has reset the statement and released the mutex, so the
    // completion can use this store again.
    completion(std::move(result));
}

// Finds completed reminders as well as open ones. None stands for a missing reminder, a failed
// read or a closed store alike; a failed read is also logged.
std::optional<Reminder> SqliteReminderStore::reminderWithIdentifier(const std::string& identifier) const {
    if (!isOpen()) return std::nullopt;
    std::lock_guard lock(mutex_);
    Use use(statements_->reminderById);
    bindText(*use, 1, identifier);
    const int rc = sqlite3_step(*use);
    if (rc == SQLITE_ROW) return readReminder(*use);
    if (rc != SQLITE_DONE) log_.error("❌ Reminders store: could not read a reminder: " + lastError());
    return std::nullopt;
}

// Gives the open reminders of the list that have a due date, each with its notification state, and
// calls the completion before returning, outside the mutex.
void SqliteReminderStore::fetchDueReminders(const ReminderList& list, DueFetchCompletion completion) {
    if (!completion) return;
    if (!isOpen()) {
        completion(std::nullopt);
        return;
    }
    std::optional<std::vector<DueReminder>> result;
    {
        std::lock_guard lock(mutex_);
        Use use(statements_->due);
        bindText(*use, 1, list.identifier);
        std::vector<DueReminder> reminders;
        // After a fetch of 80 reminders this makes room for 90, so a list that grew slightly needs
        // no reallocation.
        reminders.reserve(lastDueCount_ + lastDueCount_ / 8); // room for a few more than last time
        int rc;
        while ((rc = sqlite3_step(*use)) == SQLITE_ROW) {
            DueReminder& due = reminders.emplace_back();
            due.identifier = columnText(*use, 0);
            // The query leaves out rows without a due year, so there is always a value to take.
            due.dueDateComponents = *columnComponents(*use, 1);
            // Columns 6 to 10 are NULL both for a reminder without a notification row and for one
            // where only a snooze was stored; either way the date stays empty.
            due.notification.notifiedDueDate = columnComponents(*use, 6);
            if (sqlite3_column_type(*use, 11) != SQLITE_NULL)
                due.notification.snoozedUntil = Instant(Duration(sqlite3_column_int64(*use, 11)));
        }
        lastDueCount_ = reminders.size();
        if (rc == SQLITE_DONE) result = std::move(reminders);
        else log_.error("❌ Reminders store: could not read the due reminders: " + lastError());
    }
    completion(std::move(result));
}

// Writes the whole state, replacing an earlier one: a field left empty is stored as NULL, so
// saving a state without a snooze clears the snooze kept before.
ReminderStoreResult SqliteReminderStore::saveDueNotificationState(const std::string& reminderIdentifier,
                                                                  const DueNotificationState& state) {
    if (!isOpen()) return unavailable();
    if (state.notifiedDueDate && !state.notifiedDueDate->valid())
        return ReminderStoreResult::failure("The notified due date is not a valid date.");
    std::lock_guard lock(mutex_);
    Use use(statements_->saveNotification);
    bindText(*use, 1, reminderIdentifier);
    bindComponents(*use, 2, state.notifiedDueDate);
    // The raw tick count of Instant is stored, and fetchDueReminders rebuilds the moment from the
    // same unit, so changing that unit would shift the snoozes already stored.
    if (state.snoozedUntil) sqlite3_bind_int64(*use, 7, state.snoozedUntil->time_since_epoch().count());
    const int rc = sqlite3_step(*use);
    // The foreign key refuses a state for a reminder that is not stored; this turns that refusal
    // into a message about the missing reminder.
    if (rc == SQLITE_CONSTRAINT_FOREIGNKEY) return ReminderStoreResult::failure("The reminder no longer exists.");
    if (rc != SQLITE_DONE) return writeFailure();
    return ReminderStoreResult::success();
}

} // namespace jotwing
