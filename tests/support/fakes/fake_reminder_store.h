/*
 * Keeps reminder lists, reminders and notification states in memory behind the reminder store
 * interface. A store object holds only a shared pointer to its data, so stores built on the same
 * data see each other's changes, as does a test that edits the data directly. Saves and removals
 * look at the injected error first, then at whether the identifiers exist, and a refused one
 * leaves the stored records as they were. Fetches work out their answer during the call and pass
 * it to one delivery step, which runs the completion at once or submits it to the worker. Nothing
 * here locks the data.
 */
#pragma once

#include "platform/reminder_store.h"
#include "platform/serial_worker.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

namespace jotwing {
// Readable test failures.
inline void PrintTo(const DueDateComponents& c, std::ostream* os) {
    *os << c.year << '-' << c.month << '-' << c.day;
    // A due date without an hour prints as the date alone. Numbers are not padded, so hour 9 and
    // minute 5 print as "9:5", and a missing minute prints as 0.
    if (c.hour) *os << ' ' << *c.hour << ':' << c.minute.value_or(0);
}
} // namespace jotwing

namespace jotwing::test {

// What a set of fake store objects share: their lists, reminders, status and injected faults.
struct FakeReminderData {
    int status = ReminderAuthorization::fullAccess;
    std::optional<std::string> unavailableReason; // what the store says of a status that is not granted
    bool grantOnRequest = true;              // what `requestFullAccess` answers (and sets status to)
    std::vector<ReminderList> lists;         // in the store's order
    std::optional<std::string> defaultListId;
    std::vector<Reminder> reminders;         // in the store's order
    std::map<std::string, DueNotificationState> notificationStates; // by reminder; goes with it
    std::optional<std::string> listSaveError;     // while set, every list save fails with it
    std::optional<std::string> reminderSaveError; // while set, every reminder save fails with it
    std::optional<std::string> removeError;       // while set, every removal fails with it
    std::optional<std::string> notificationSaveError; // while set, every notification state save fails
    bool fetchFails = false;
    std::set<std::string> desktopAlarmed; // reminders that carry an alarm the desktop's service shows
    std::map<std::string, std::string> copiesOf; // a reminder made by `saveCopy`, by its origin
    int listSaves = 0;     // attempts, failed ones included
    int reminderSaves = 0; // attempts, failed ones included
    int dueFetches = 0;
    // One counter serves lists and reminders alike: if the first list saved becomes "list-1", a
    // reminder saved next becomes "reminder-2".
    int nextId = 1;

    // A "Reminders" list in a local source, the default for new reminders.
    static std::shared_ptr<FakeReminderData> withDefaultList() {
        auto data = std::make_shared<FakeReminderData>();
        data->lists.push_back(ReminderList{"list-default", "Reminders", ReminderSource{"local", "Local"}});
        data->defaultListId = "list-default";
        return data;
    }
    // Null when no list has the identifier. The pointer goes into `lists`, so it must not be kept
    // across a change that adds or removes lists.
    const ReminderList* list(const std::string& id) const {
        auto it = std::find_if(lists.begin(), lists.end(), [&](const ReminderList& l) { return l.identifier == id; });
        return it == lists.end() ? nullptr : &*it;
    }
    // Gives access to the stored reminder itself, so a change through the pointer changes the
    // store's record. Adding or removing reminders can invalidate it.
    Reminder* reminder(const std::string& id) {
        auto it = std::find_if(reminders.begin(), reminders.end(), [&](const Reminder& r) { return r.identifier == id; });
        return it == reminders.end() ? nullptr : &*it;
    }
    std::vector<Reminder> remindersIn(const std::string& listId) const {
        std::vector<Reminder> out;
        for (const auto& r : reminders)
            if (r.listIdentifier == listId) out.push_back(r);
        return out;
    }
};

// An in-memory reminder store. Fetch and access answers are delivered before the call returns,
// or, when a worker is given, as jobs on that worker (the "queue of the store's choosing").
class FakeReminderStore : public ReminderStore {
public:
    // The default argument is evaluated at each construction, so stores made without data do not
    // share any. The worker is not owned and must outlive the store's use of it.
    explicit FakeReminderStore(std::shared_ptr<FakeReminderData> data = FakeReminderData::withDefaultList(),
                               SerialWorker* deliveries = nullptr)
        : data_(std::move(data)), deliveries_(deliveries) {}

    FakeReminderData& data() { return *data_; }
    const std::shared_ptr<FakeReminderData>& shared() const { return data_; }

    int authorizationStatus() const override { return data_->status; }
    std::optional<std::string> unavailableReason() const override { return data_->unavailableReason; }

    void requestFullAccess(AccessCompletion completion) override {
        const bool granted = data_->grantOnRequest;
        // The status changes before the completion is delivered, so the completion already sees
        // the new one. A refusal turns only an undetermined status into denied; any other status
        // stays as it was.
        if (granted) data_->status = ReminderAuthorization::fullAccess;
        else if (data_->status == ReminderAuthorization::notDetermined) data_->status = ReminderAuthorization::denied;
        deliver([completion = std::move(completion), granted] {
            if (completion) completion(granted, std::nullopt);
        });
    }

    std::vector<ReminderList> reminderLists() const override { return data_->lists; }

    std::optional<ReminderList> defaultListForNewReminders() const override {
        if (!data_->defaultListId) return std::nullopt;
        // A default identifier that matches no stored list counts as having no default.
        if (const auto* l = data_->list(*data_->defaultListId)) return *l;
        return std::nullopt;
    }

    ReminderStoreResult saveList(ReminderList& list) override {
        ++data_->listSaves;
        if (data_->listSaveError) return ReminderStoreResult::failure(*data_->listSaveError);
        // An identifier means the list was saved before, so this is a rename; an empty one asks
        // for a new list.
        if (!list.identifier.empty()) {
            // Another list with the wanted title blocks the rename. The list's own entry is
            // skipped, so saving it under an unchanged title succeeds.
            for (const auto& l : data_->lists)
                if (l.title == list.title && l.identifier != list.identifier)
                    return ReminderStoreResult::failure("A reminder list titled \"" + list.title + "\" exists already.");
            for (auto& l : data_->lists)
                if (l.identifier == list.identifier) {
                    // Only the title is taken over; a different source in `list` is not stored.
                    l.title = list.title;
                    return ReminderStoreResult::success();
                }
            return ReminderStoreResult::failure("The reminder list no longer exists.");
        }
        if (!list.source) return ReminderStoreResult::failure("The reminder list has no source.");
        for (const auto& l : data_->lists)
            if (l.title == list.title) {
                // A new list whose title is already in use adopts the stored list, identifier and
                // source included, instead of adding a duplicate. The caller's object is
                // overwritten and no number is used up.
                list = l;
                return ReminderStoreResult::success();
            }
        list.identifier = "list-" + std::to_string(data_->nextId++);
        data_->lists.push_back(list);
        return ReminderStoreResult::success();
    }

    ReminderStoreResult saveReminder(Reminder& reminder) override {
        ++data_->reminderSaves;
        if (data_->reminderSaveError) return ReminderStoreResult::failure(*data_->reminderSaveError);
        // This applies to updates too: a reminder cannot be saved into a list that is gone, even
        // if the reminder itself is still stored.
        if (!data_->list(reminder.listIdentifier)) return ReminderStoreResult::failure("The reminder list no longer exists.");
        if (reminder.identifier.empty()) {
            reminder.identifier = "reminder-" + std::to_string(data_->nextId++);
            data_->reminders.push_back(reminder);
            return ReminderStoreResult::success();
        }
        for (auto& r : data_->reminders)
            if (r.identifier == reminder.identifier) {
                // The whole record is replaced, so a changed list identifier moves the reminder,
                // which keeps its place in the order.
                r = reminder;
                return ReminderStoreResult::success();
            }
        return ReminderStoreResult::failure("The reminder no longer exists.");
    }

    ReminderStoreResult saveCopy(Reminder& reminder, const std::string& originIdentifier) override {
        // Repeating a copy for the same origin returns the first copy's identifier, without
        // updating its content or counting a save. The entry counts only while that copy is still
        // stored; after its removal a new copy is made and replaces the entry.
        if (auto it = data_->copiesOf.find(originIdentifier); it != data_->copiesOf.end() && data_->reminder(it->second)) {
            reminder.identifier = it->second;
            return ReminderStoreResult::success();
        }
        // Without an identifier `saveReminder` creates a new record rather than overwriting the
        // one the caller's object came from. If that save fails, the identifier stays empty.
        reminder.identifier.clear();
        auto saved = saveReminder(reminder);
        if (saved) data_->copiesOf[originIdentifier] = reminder.identifier;
        return saved;
    }

    ReminderStoreResult removeReminder(const Reminder& reminder) override {
        if (data_->removeError) return ReminderStoreResult::failure(*data_->removeError);
        const std::string id = reminder.identifier; // `reminder` may be one of the stored ones
        const auto removed = std::erase_if(data_->reminders, [&](const Reminder& r) { return r.identifier == id; });
        if (removed == 0) return ReminderStoreResult::failure("The reminder no longer exists.");
        data_->notificationStates.erase(id);
        return ReminderStoreResult::success();
    }

    void fetchIncompleteReminders(const ReminderList& list, FetchCompletion completion) override {
        // No value means the fetch failed; an empty vector means it worked and found no open
        // reminder in the list.
        std::optional<std::vector<Reminder>> result;
        if (!data_->fetchFails) {
            result.emplace();
            for (const auto& r : data_->reminders)
                if (r.listIdentifier == list.identifier && !r.isCompleted) result->push_back(r);
        }
        // The answer was collected above, so changes made before a worker runs the job do not show
        // in it. The lambda is mutable because it moves the result out.
        deliver([completion = std::move(completion), result = std::move(result)]() mutable {
            if (completion) completion(std::move(result));
        });
    }

    std::optional<Reminder> reminderWithIdentifier(const std::string& identifier) const override {
        // The caller gets a copy, so editing it has no effect until it is saved.
        if (const auto* r = data_->reminder(identifier)) return *r;
        return std::nullopt;
    }

    void fetchDueReminders(const ReminderList& list, DueFetchCompletion completion) override {
        // Counted before the fault check, so failed fetches are included.
        ++data_->dueFetches;
        std::optional<std::vector<DueReminder>> result;
        if (!data_->fetchFails) {
            result.emplace();
            for (const auto& r : data_->reminders) {
                if (r.listIdentifier != list.identifier || r.isCompleted || !r.dueDateComponents) continue;
                const auto state = data_->notificationStates.find(r.identifier);
                // A reminder with no saved state is reported with a default one, so the completion
                // need not tell the two cases apart.
                result->push_back(DueReminder{r.identifier, *r.dueDateComponents,
                                              state == data_->notificationStates.end() ? DueNotificationState{}
                                                                                       : state->second,
                                              data_->desktopAlarmed.contains(r.identifier)});
            }
        }
        deliver([completion = std::move(completion), result = std::move(result)]() mutable {
            if (completion) completion(std::move(result));
        });
    }

    ReminderStoreResult saveDueNotificationState(const std::string& reminderIdentifier,
                                                 const DueNotificationState& state) override {
        if (data_->notificationSaveError) return ReminderStoreResult::failure(*data_->notificationSaveError);
        // A state is accepted only for a stored reminder; saving again replaces the earlier state.
        if (!data_->reminder(reminderIdentifier)) return ReminderStoreResult::failure("The reminder no longer exists.");
        data_->notificationStates[reminderIdentifier] = state;
        return ReminderStoreResult::success();
    }

private:
    void deliver(std::function<void()> job) {
        // Without a worker the completion runs inside the caller's call and may call the store
        // again. The methods that deliver do so as their last step, after their loops over the
        // data have ended.
        if (deliveries_) deliveries_->submit(std::move(job));
        else job();
    }

    std::shared_ptr<FakeReminderData> data_;
    SerialWorker* deliveries_;
};

} // namespace jotwing::test
