#include "stores/sqlite_store_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

namespace jotwing {

namespace {
constexpr int kBusyTimeoutMs = 5000;
} // namespace

bool execSql(sqlite3* db, const char* sql, std::string& error) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

std::optional<std::int64_t> queryInt(sqlite3* db, const char* sql, std::string& error) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return std::nullopt;
    }
    std::optional<std::int64_t> value;
    if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    else error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return value;
}

std::string newerSchemaError(std::int64_t version) {
    return "the file was made by a newer version of Jotwing (schema " + std::to_string(version) + ")";
}

sqlite3* openStoreFile(const std::filesystem::path& file, int extraOpenFlags, int schemaVersion, int& version,
                       std::string& error, const std::function<bool(sqlite3*, std::string&)>& verify) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | extraOpenFlags;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    auto fail = [&](std::string why) -> sqlite3* {
        error = std::move(why);
        sqlite3_close(db);
        return nullptr;
    };
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // SQLite quietly opens a write-protected file read-only; every save would then fail.
    if (sqlite3_db_readonly(db, "main") == 1) return fail("the store file is read-only");

    // Read before anything is written (switching to WAL rewrites the header), so that a file
    // which is not a store of ours stays as it is.
    std::string why;
    const auto stored = queryInt(db, "PRAGMA user_version", why);
    if (!stored) return fail(why);
    if (*stored > schemaVersion) return fail(newerSchemaError(*stored));
    if (verify && !verify(db, why)) return fail(why);

    // Switching a new file to write-ahead logging takes the write lock while holding a read lock.
    // When another connection (another process making the same new store) does the same, SQLite
    // gives up at once instead of calling the busy handler, as waiting there could deadlock; the
    // switch is waited for here, within the busy time-out, like any other write.
    auto switchToWal = [&](int& rc) -> std::optional<std::string> {
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &s, nullptr);
        if (rc != SQLITE_OK) return std::nullopt;
        std::optional<std::string> result;
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) result = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return result;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    int rc = SQLITE_OK;
    auto mode = switchToWal(rc);
    for (int pause = 1; !mode && (rc & 0xFF) == SQLITE_BUSY && std::chrono::steady_clock::now() < deadline;
         pause = std::min(pause * 2, 20)) {
        sqlite3_sleep(pause); // each connection that gave up waits for the one that goes on
        mode = switchToWal(rc);
    }
    if (!mode) return fail(sqlite3_errmsg(db));
    if (*mode != "wal") return fail("cannot use write-ahead logging (" + *mode + ")");
    if (!execSql(db, "PRAGMA synchronous=FULL", why)) return fail(why);

    version = static_cast<int>(*stored);
    return db;
}

} // namespace jotwing
