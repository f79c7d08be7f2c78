#pragma once

#include "backends/desktop/eds_task_lists.h"
#include "base/log.h"
#include "base/observer_list.h"
#include "platform/main_queue.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace jotwing {

// The desktop's task lists, made by the module `EdsModule` loads at the first call that needs them;
// making this object loads nothing. When the module cannot be loaded (missing, of another version,
// refused by the dynamic loader), the log says why and every call fails as a desktop that does not
// answer does, so that reminders are kept in Jotwing's own store.
class EdsTaskListsOnDemand final : public EdsTaskLists {
public:
    EdsTaskListsOnDemand(MainQueue& mainQueue, Log& log, std::function<std::string()> zoneId, Options options,
                         std::filesystem::path module);
    ~EdsTaskListsOnDemand() override;

    ReminderStoreResult connect() override;
    std::vector<TaskList> taskLists() const override;
    std::optional<TaskList> taskList(const std::string& uid) const override;
    std::optional<TaskList> defaultTaskList() const override;
    std::vector<Account> accountsForNewLists() const override;
    ReminderStoreResult makeList(const std::string& title, const std::string& accountUid, std::string& uid) override;
    std::optional<std::vector<Item>> items(const std::string& listUid, std::string& error) override;
    std::optional<Item> item(const std::string& listUid, const std::string& uid) override;
    ReminderStoreResult create(const std::string& listUid, const Reminder& reminder, const std::string& uid,
                               Instant now, int dateOnlyHour) override;
    ReminderStoreResult modify(const std::string& listUid, const std::string& uid, const Reminder& reminder,
                               Instant now, int dateOnlyHour) override;
    ReminderStoreResult remove(const std::string& listUid, const std::string& uid) override;
    void refresh(const std::string& listUid) override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> handler) override;

private:
    // The task lists of the module, loaded at the first call; none when it cannot be loaded.
    EdsTaskLists* lists() const;
    ReminderStoreResult unavailable() const;

    MainQueue& mainQueue_;
    Log& log_;
    std::function<std::string()> zoneId_;
    Options options_;
    std::filesystem::path module_;

    ObserverList<> observers_; // main thread
    mutable std::once_flag loadOnce_;
    mutable std::unique_ptr<EdsTaskLists> lists_;
    mutable std::string failure_;
    mutable Subscription forwarded_; // the module's changes, to `observers_`
};

} // namespace jotwing
