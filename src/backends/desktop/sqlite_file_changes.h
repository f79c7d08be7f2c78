#pragma once

#include "base/log.h"
#include "base/observer_list.h"
#include "platform/store_changes.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <optional>

struct sqlite3;

namespace jotwing {

// Changes committed to a SQLite store file by any connection, of this process or another, without
// reading the data: the file and its write-ahead log are watched (inotify), and each burst of
// writes is confirmed with the file's data version on a connection of its own, which moves only
// when another connection commits. A second look a moment later catches a commit whose last step
// (the shared-memory index, which inotify does not see) came after the first look.
// Needs a QCoreApplication; main thread.
class SqliteFileChanges final : public StoreChanges {
public:
    SqliteFileChanges(std::filesystem::path databaseFile, Log& log);
    ~SqliteFileChanges() override;
    SqliteFileChanges(const SqliteFileChanges&) = delete;
    SqliteFileChanges& operator=(const SqliteFileChanges&) = delete;

    Subscription observeChanges(std::function<void()> handler) override { return observers_.add(std::move(handler)); }

    static constexpr int settleMilliseconds = 30;
    static constexpr int secondLookMilliseconds = 1000;

private:
    void watchWhatExists();
    void written();
    void look();
    std::optional<std::int64_t> dataVersion();

    std::filesystem::path file_;
    std::filesystem::path wal_;
    Log& log_;
    sqlite3* db_ = nullptr;
    std::optional<std::int64_t> version_;
    bool failureLogged_ = false;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    QTimer secondLook_;
    ObserverList<> observers_;
};

} // namespace jotwing
