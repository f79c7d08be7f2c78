#pragma once

#include "base/log.h"
#include "platform/file_system.h"
#include "platform/reminder_store.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace jotwing {

// The embedded reminder store: one SQLite file, one connection per store object, so several
// objects (and processes) on the same file see each other's saves at once. Access is always
// granted while the file is usable. It holds a default list, "Reminders", in a local source.
//
// A file that cannot be opened (unreadable, not a database, from a newer schema) is logged and
// left untouched; the store then reports access denied and every call fails or reads as empty.
class SqliteReminderStore final : public ReminderStore {
public:
    SqliteReminderStore(std::filesystem::path file, Log& log);
    // The store at its usual place, `$XDG_DATA_HOME/Jotwing/Reminders.sqlite`; makes the folder.
    SqliteReminderStore(FileSystem& files, Log& log);
    ~SqliteReminderStore() override;
    SqliteReminderStore(const SqliteReminderStore&) = delete;
    SqliteReminderStore& operator=(const SqliteReminderStore&) = delete;

    static std::filesystem::path defaultLocation(const FileSystem& files);
    static constexpr int schemaVersion = 2;

    bool isOpen() const { return db_ != nullptr; }
    const std::filesystem::path& file() const { return file_; }

    int authorizationStatus() const override;
    std::optional<std::string> unavailableReason() const override;
    void requestFullAccess(AccessCompletion completion) override;
    std::vector<ReminderList> reminderLists() const override;
    std::optional<ReminderList> defaultListForNewReminders() const override;
    ReminderStoreResult saveList(ReminderList& list) override;
    ReminderStoreResult saveReminder(Reminder& reminder) override;
    ReminderStoreResult removeReminder(const Reminder& reminder) override;
    // Reads on the calling thread and delivers there, before returning.
    void fetchIncompleteReminders(const ReminderList& list, FetchCompletion completion) override;
    std::optional<Reminder> reminderWithIdentifier(const std::string& identifier) const override;
    // Reads on the calling thread and delivers there, before returning.
    void fetchDueReminders(const ReminderList& list, DueFetchCompletion completion) override;
    ReminderStoreResult saveDueNotificationState(const std::string& reminderIdentifier,
                                                 const DueNotificationState& state) override;

private:
    struct Statements;

    void open();
    bool migrate(std::string& error);
    bool uniqueListTitles(std::string& error);
    bool prepareStatements(std::string& error);
    void fail(const std::string& why);
    std::string lastError() const;
    // A failed write, naming the file.
    ReminderStoreResult writeFailure() const;
    ReminderStoreResult unavailable() const;
    bool listExists(const std::string& identifier, std::string& error) const;

    std::filesystem::path file_;
    Log& log_;
    sqlite3* db_ = nullptr;
    std::string openError_;
    std::unique_ptr<Statements> statements_;
    std::size_t lastDueCount_ = 0;
    mutable std::mutex mutex_;
};

} // namespace jotwing
