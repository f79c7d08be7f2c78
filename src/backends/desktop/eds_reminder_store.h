#pragma once

#include "backends/desktop/eds_task_lists.h"
#include "platform/clock.h"
#include "platform/reminder_store.h"
#include "platform/store_changes.h"
#include "stores/due_notification_ledger.h"

#include <functional>
#include <string>

namespace jotwing {

// The reminder store on the desktop's task lists (Evolution Data Server): a list is a task list
// (its identifier the source's uid, its source the account it belongs to), a reminder a VTODO (its
// identifier the list's uid and the task's UID, joined by "/"). The lists come in the order of
// `EdsTaskLists`, so that "Jotwing Inbox" in an account that syncs is found before one on this
// computer, and a new list is made in the best account (`defaultListForNewReminders` names it); a
// new list titled like one of that account is that one.
// Access is granted while the source registry answers. What has been notified of a reminder is
// kept in a ledger of Jotwing's own. Each user makes its own object over the process's
// `EdsTaskLists`; every call waits for the desktop at most that object's bound.
class EdsReminderStore final : public ReminderStore {
public:
    // `ledger` is asked for when first needed, so that a store never used makes no file.
    EdsReminderStore(EdsTaskLists& lists, std::function<DueNotificationLedger&()> ledger, const Clock& clock,
                     std::function<int()> dateOnlyHour);

    int authorizationStatus() const override;
    std::optional<std::string> unavailableReason() const override;
    void requestFullAccess(AccessCompletion completion) override;
    std::vector<ReminderList> reminderLists() const override;
    std::optional<ReminderList> defaultListForNewReminders() const override;
    ReminderStoreResult saveList(ReminderList& list) override;
    ReminderStoreResult saveReminder(Reminder& reminder) override;
    ReminderStoreResult removeReminder(const Reminder& reminder) override;
    ReminderStoreResult saveCopy(Reminder& reminder, const std::string& originIdentifier) override;
    // Delivers on the calling thread before returning; a list that syncs is also asked to fetch
    // the server's changes, which then arrive as changes.
    void fetchIncompleteReminders(const ReminderList& list, FetchCompletion completion) override;
    std::optional<Reminder> reminderWithIdentifier(const std::string& identifier) const override;
    void fetchDueReminders(const ReminderList& list, DueFetchCompletion completion) override;
    ReminderStoreResult saveDueNotificationState(const std::string& reminderIdentifier,
                                                 const DueNotificationState& state) override;

    static std::string reminderIdentifier(const std::string& listUid, const std::string& uid) {
        return listUid + "/" + uid;
    }

private:
    Reminder reminderOf(const std::string& listUid, const EdsTaskLists::Item& item) const;
    ReminderStoreResult create(Reminder& reminder, const std::string& uid);

    EdsTaskLists& lists_;
    std::function<DueNotificationLedger&()> ledger_;
    const Clock& clock_;
    std::function<int()> dateOnlyHour_;
};

// Changes of the desktop's task lists, for the users of `EdsReminderStore`.
class EdsTaskListChanges final : public StoreChanges {
public:
    explicit EdsTaskListChanges(EdsTaskLists& lists) : lists_(lists) {}
    Subscription observeChanges(std::function<void()> handler) override {
        return lists_.observeChanges(std::move(handler));
    }

private:
    EdsTaskLists& lists_;
};

} // namespace jotwing
