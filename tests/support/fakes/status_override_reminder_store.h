/*
 * Forwards reminder calls to another store but answers the authorisation status from its own
 * field. The status is only reported, not enforced: with a refusing status set, a save or fetch
 * still reaches the inner store, so any refusal has to come from the code that reads the status.
 */
#pragma once

#include "platform/reminder_store.h"

namespace jotwing::test {

// Puts a settable authorisation status in front of a real store, so engine tests can run every
// status against real storage. Everything else goes to the inner store unchanged.
class StatusOverrideReminderStore final : public ReminderStore {
public:
    StatusOverrideReminderStore(ReminderStore& inner, int status) : inner_(inner), status_(status) {}

    void setStatus(int status) { status_ = status; }

    int authorizationStatus() const override { return status_; }
    std::optional<std::string> unavailableReason() const override { return inner_.unavailableReason(); }
    // The outcome goes from the inner store to the completion and does not touch status_; a test
    // that wants the status to follow the answer calls setStatus itself.
    void requestFullAccess(AccessCompletion completion) override { inner_.requestFullAccess(std::move(completion)); }
    std::vector<ReminderList> reminderLists() const override { return inner_.reminderLists(); }
    std::optional<ReminderList> defaultListForNewReminders() const override { return inner_.defaultListForNewReminders(); }
    // The list is passed on by reference, so anything the inner store writes into it reaches the
    // caller.
    ReminderStoreResult saveList(ReminderList& list) override { return inner_.saveList(list); }
    ReminderStoreResult saveReminder(Reminder& reminder) override { return inner_.saveReminder(reminder); }
    ReminderStoreResult removeReminder(const Reminder& reminder) override { return inner_.removeReminder(reminder); }
    void fetchIncompleteReminders(const ReminderList& list, FetchCompletion completion) override {
        inner_.fetchIncompleteReminders(list, std::move(completion));
    }
    std::optional<Reminder> reminderWithIdentifier(const std::string& identifier) const override {
        return inner_.reminderWithIdentifier(identifier);
    }
    void fetchDueReminders(const ReminderList& list, DueFetchCompletion completion) override {
        inner_.fetchDueReminders(list, std::move(completion));
    }
    ReminderStoreResult saveDueNotificationState(const std::string& reminderIdentifier,
                                                 const DueNotificationState& state) override {
        return inner_.saveDueNotificationState(reminderIdentifier, state);
    }

private:
    // Not owned: the inner store must outlive this object.
    ReminderStore& inner_;
    int status_;
};

} // namespace jotwing::test
