#pragma once

#include "base/log.h"
#include "platform/reminder_store.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace jotwing {

// What has been notified of reminders kept in a store that has no room for it (the desktop's task
// lists: writing it into the tasks would change them on every device they sync to). One SQLite
// file of Jotwing's own, keyed by the reminder's identifier. A file that cannot be used is logged;
// the states are then kept in memory only, so a restart may notify a reminder once more. Any thread.
class DueNotificationLedger {
public:
    DueNotificationLedger(std::filesystem::path file, Log& log);
    ~DueNotificationLedger();
    DueNotificationLedger(const DueNotificationLedger&) = delete;
    DueNotificationLedger& operator=(const DueNotificationLedger&) = delete;

    DueNotificationState state(const std::string& reminderIdentifier) const;
    ReminderStoreResult save(const std::string& reminderIdentifier, const DueNotificationState& state);
    void forget(const std::string& reminderIdentifier);

    static constexpr int schemaVersion = 1;

private:
    std::filesystem::path file_;
    Log& log_;
    sqlite3* db_ = nullptr;
    mutable std::mutex mutex_;
    std::map<std::string, DueNotificationState> states_; // every state, as stored
};

} // namespace jotwing
