/*
 * Keeps the notified state of each reminder in a map in memory, backed by one SQLite table. The
 * constructor opens the file, sets up the table when the version is 0 and loads the rows into the
 * map; from then on reads are answered from the map alone. Saving and forgetting change the map
 * first and then the row, under one mutex. A null db_ means memory only, so both check it before
 * they touch SQLite.
 */
#include "stores/due_notification_ledger.h"

#include "stores/sqlite_store_file.h"

#include <sqlite3.h>

#include <system_error>

namespace jotwing {

namespace {

// Owns one prepared statement for the length of a scope. A failed prepare leaves stmt_ null, which
// the bool conversion reports; finalizing null does nothing.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace

DueNotificationLedger::DueNotificationLedger(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    std::string error;
    int version = 0;
    db_ = openStoreFile(file_, SQLITE_OPEN_FULLMUTEX, schemaVersion, version, error);
    // The version is raised only once the table exists, so a stop between the two steps leaves it
    // at 0, and IF NOT EXISTS lets the next start repeat them.
    if (db_ && version == 0 &&
        !execSql(db_,
                 "CREATE TABLE IF NOT EXISTS due_notifications ("
                 " reminder_id TEXT PRIMARY KEY NOT NULL,"
                 " notified_year INTEGER, notified_month INTEGER, notified_day INTEGER, notified_hour INTEGER,"
                 " notified_minute INTEGER, snoozed_until_ms INTEGER)",
                 error))
        db_ = (sqlite3_close_v2(db_), nullptr);
    // The number written here must stay equal to schemaVersion.
    if (db_ && version == 0 && !execSql(db_, "PRAGMA user_version = 1", error)) db_ = (sqlite3_close_v2(db_), nullptr);
    if (!db_) {
        log_.warning("❌ Notified reminders of the desktop's task lists kept in memory only: cannot open " + file_.string() +
                  ": " + error);
        return;
    }
    Statement read(db_, "SELECT reminder_id, notified_year, notified_month, notified_day, notified_hour,"
                        " notified_minute, snoozed_until_ms FROM due_notifications");
    while (read && sqlite3_step(read.get()) == SQLITE_ROW) {
        DueNotificationState state;
        // A NULL year stands for no notified date at all, a NULL hour for a day without a time:
        // 2025, 3, 9, NULL, NULL loads as 9 March 2025 with hour and minute unset.
        if (sqlite3_column_type(read.get(), 1) != SQLITE_NULL) {
            DueDateComponents c;
            c.year = sqlite3_column_int(read.get(), 1);
            c.month = sqlite3_column_int(read.get(), 2);
            c.day = sqlite3_column_int(read.get(), 3);
            if (sqlite3_column_type(read.get(), 4) != SQLITE_NULL) {
                c.hour = sqlite3_column_int(read.get(), 4);
                c.minute = sqlite3_column_int(read.get(), 5);
            }
            state.notifiedDueDate = c;
        }
        if (sqlite3_column_type(read.get(), 6) != SQLITE_NULL)
            state.snoozedUntil = Instant(Duration(sqlite3_column_int64(read.get(), 6)));
        // The text belongs to SQLite and lasts only until the next step; the map key is a copy.
        const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 0));
        states_[id ? id : ""] = state;
    }
}

DueNotificationLedger::~DueNotificationLedger() {
    if (db_) sqlite3_close_v2(db_);
}

DueNotificationState DueNotificationLedger::state(const std::string& reminderIdentifier) const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(reminderIdentifier);
    return it == states_.end() ? DueNotificationState{} : it->second;
}

ReminderStoreResult DueNotificationLedger::save(const std::string& reminderIdentifier, const DueNotificationState& state) {
    std::lock_guard lock(mutex_);
    // The map takes the new state before the file does, so it holds for this process even when the
    // write below fails.
    states_[reminderIdentifier] = state;
    if (!db_) return ReminderStoreResult::success();
    // Replaces the whole row. A parameter left unbound is NULL, so a cleared snooze or date clears
    // its columns too.
    Statement write(db_, "INSERT OR REPLACE INTO due_notifications (reminder_id, notified_year, notified_month,"
                         " notified_day, notified_hour, notified_minute, snoozed_until_ms)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!write) return ReminderStoreResult::failure("cannot write " + file_.string() + ": " + sqlite3_errmsg(db_));
    sqlite3_bind_text(write.get(), 1, reminderIdentifier.c_str(), -1, SQLITE_TRANSIENT);
    if (const auto& c = state.notifiedDueDate) {
        sqlite3_bind_int(write.get(), 2, c->year);
        sqlite3_bind_int(write.get(), 3, c->month);
        sqlite3_bind_int(write.get(), 4, c->day);
        if (c->hour) { // a day without a time of day leaves both NULL
            sqlite3_bind_int(write.get(), 5, *c->hour);
            sqlite3_bind_int(write.get(), 6, c->minute.value_or(0));
        }
    }
    if (state.snoozedUntil) sqlite3_bind_int64(write.get(), 7, state.snoozedUntil->time_since_epoch().count());
    if (sqlite3_step(write.get()) != SQLITE_DONE)
        return ReminderStoreResult::failure("cannot write " + file_.string() + ": " + sqlite3_errmsg(db_));
    return ReminderStoreResult::success();
}

// An unknown identifier matches neither a map entry nor a row, so forgetting a reminder twice does
// no harm.
void DueNotificationLedger::forget(const std::string& reminderIdentifier) {
    std::lock_guard lock(mutex_);
    states_.erase(reminderIdentifier);
    if (!db_) return;
    Statement erase(db_, "DELETE FROM due_notifications WHERE reminder_id = ?1");
    if (!erase) return;
    sqlite3_bind_text(erase.get(), 1, reminderIdentifier.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(erase.get());
}

} // namespace jotwing
