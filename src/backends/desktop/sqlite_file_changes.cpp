#include "backends/desktop/sqlite_file_changes.h"

#include <sqlite3.h>

#include <QString>

namespace jotwing {

SqliteFileChanges::SqliteFileChanges(std::filesystem::path databaseFile, Log& log)
    : file_(std::move(databaseFile)), wal_(file_.string() + "-wal"), log_(log) {
    settle_.setSingleShot(true);
    settle_.setInterval(settleMilliseconds);
    secondLook_.setSingleShot(true);
    secondLook_.setInterval(secondLookMilliseconds);
    QObject::connect(&settle_, &QTimer::timeout, &settle_, [this] {
        look();
        secondLook_.start();
    });
    QObject::connect(&secondLook_, &QTimer::timeout, &secondLook_, [this] { look(); });
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_, [this] { written(); });
    // The log is removed when the last connection closes and made again by the next writer.
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_, [this] { written(); });
    if (!watcher_.addPath(QString::fromStdString(file_.parent_path().string())))
        log_.warning("⚠️ Cannot watch " + file_.parent_path().string() + ": changes made elsewhere are seen after a restart");
    watchWhatExists();
    version_ = dataVersion();
}

SqliteFileChanges::~SqliteFileChanges() {
    if (db_) sqlite3_close_v2(db_);
}

void SqliteFileChanges::watchWhatExists() {
    const QStringList watched = watcher_.files();
    for (const auto& path : {file_, wal_}) {
        const QString p = QString::fromStdString(path.string());
        std::error_code ec;
        if (!watched.contains(p) && std::filesystem::exists(path, ec)) watcher_.addPath(p);
    }
}

void SqliteFileChanges::written() {
    watchWhatExists();
    if (!settle_.isActive()) settle_.start();
}

std::optional<std::int64_t> SqliteFileChanges::dataVersion() {
    if (!db_) {
        std::error_code ec;
        if (!std::filesystem::exists(file_, ec)) return std::nullopt;
        // Reads only, but opened for writing like every store connection: a reader of a
        // write-ahead-logged file may have to make its shared-memory index.
        if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            if (!failureLogged_)
                log_.warning("❌ Cannot follow changes of " + file_.string() + ": " + sqlite3_errmsg(db_));
            failureLogged_ = true;
            sqlite3_close(db_);
            db_ = nullptr;
            return std::nullopt;
        }
        sqlite3_busy_timeout(db_, 200);
    }
    sqlite3_stmt* stmt = nullptr;
    std::optional<std::int64_t> version;
    if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

void SqliteFileChanges::look() {
    const bool wasOpen = db_ != nullptr;
    const auto version = dataVersion();
    if (!version) return;
    // A connection opened just now has no earlier version to compare with: the file is new.
    if (!wasOpen || version != version_) {
        version_ = version;
        observers_.notify();
    }
}

} // namespace jotwing
