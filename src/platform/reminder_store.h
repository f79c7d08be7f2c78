#pragma once

#include "base/time.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jotwing {

// Authorisation codes of the reminder store, as integers.
namespace ReminderAuthorization {
inline constexpr int notDetermined = 0;
inline constexpr int restricted = 1;
inline constexpr int denied = 2;
inline constexpr int fullAccess = 3;
inline constexpr int writeOnly = 4;
} // namespace ReminderAuthorization

// The account a list lives in.
struct ReminderSource {
    std::string identifier;
    std::string title;
    bool operator==(const ReminderSource&) const = default;
};

// A reminder list. `identifier` is empty until the list has been saved.
struct ReminderList {
    std::string identifier;
    std::string title;
    std::optional<ReminderSource> source;
    bool operator==(const ReminderList&) const = default;
};

// A wall-clock due time: no seconds and no zone, so it keeps its clock time when the user's
// zone changes. Month 1-12, Gregorian. Without hour and minute (both absent) it names a day, with
// no time of day.
struct DueDateComponents {
    int year = 0;
    int month = 0;
    int day = 0;
    std::optional<int> hour;
    std::optional<int> minute;
    bool hasTimeOfDay() const { return hour.has_value(); }
    // Fields in their ranges, and an hour only with its minute.
    bool valid() const {
        if (hour.has_value() != minute.has_value()) return false;
        return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
               (!hour || (*hour >= 0 && *hour <= 23 && *minute >= 0 && *minute <= 59));
    }
    bool operator==(const DueDateComponents&) const = default;
};

// A reminder. `identifier` is empty until the first save gives it one; it never changes after.
struct Reminder {
    std::string identifier;
    std::optional<std::string> title;
    std::optional<std::string> notes;
    std::string listIdentifier;
    std::optional<DueDateComponents> dueDateComponents;
    bool isCompleted = false;
    bool operator==(const Reminder&) const = default;
};

// What the user has been told of a reminder that fell due. It follows the due date it was told
// for: once the due date changes, the reminder is due again.
struct DueNotificationState {
    std::optional<DueDateComponents> notifiedDueDate; // the due date last notified
    std::optional<Instant> snoozedUntil;              // notified again at this moment
    bool operator==(const DueNotificationState&) const = default;
};

// An incomplete reminder with a due date, as far as notifying it needs: which one, when, and what
// has been notified of it.
struct DueReminder {
    std::string identifier;
    DueDateComponents dueDateComponents;
    DueNotificationState notification;
    // It carries an alarm that the desktop's own alarm service shows, while that service runs.
    bool alarmedByDesktop = false;
    bool operator==(const DueReminder&) const = default;
};

struct ReminderStoreResult {
    bool ok = true;
    std::string errorDescription; // readable, when !ok
    explicit operator bool() const { return ok; }
    static ReminderStoreResult success() { return {}; }
    static ReminderStoreResult failure(std::string why) { return {false, std::move(why)}; }
};

// The user's reminders. Each user makes its own store object; objects on the same data see
// each other's saves at once. Calls are made on the main thread, except that the completions
// of `requestFullAccess` and `fetchIncompleteReminders` run exactly once on a thread of the
// store's choosing (possibly before the call returns): move work to the main queue there.
// Every save and removal is committed before the call returns.
class ReminderStore {
public:
    using AccessCompletion = std::function<void(bool granted, std::optional<std::string> error)>;
    using FetchCompletion = std::function<void(std::optional<std::vector<Reminder>> reminders)>;
    using DueFetchCompletion = std::function<void(std::optional<std::vector<DueReminder>> reminders)>;

    virtual ~ReminderStore() = default;

    // One of the `ReminderAuthorization` codes.
    virtual int authorizationStatus() const = 0;
    // Why access is not granted, in words for the user (what is wrong, and with which file), where
    // the store can tell; nothing otherwise.
    virtual std::optional<std::string> unavailableReason() const { return std::nullopt; }
    virtual void requestFullAccess(AccessCompletion completion) = 0;

    // The lists in the store's order.
    virtual std::vector<ReminderList> reminderLists() const = 0;
    // Where new reminders go when no list is named; none when the store has no such list.
    virtual std::optional<ReminderList> defaultListForNewReminders() const = 0;

    // Saves a new list (an empty identifier; it is then filled in) or renames a saved one. A list's
    // title is its own: a new list titled like a saved one is that list (its identifier is filled
    // in, nothing is saved), so two users making the same list at once end up with one; renaming
    // to a title in use fails. Fails, with nothing saved, when the list has no source.
    virtual ReminderStoreResult saveList(ReminderList& list) = 0;

    // Saves a new reminder (an empty identifier; it is then filled in) or updates a saved one,
    // completion included. Fails, with nothing saved, when its list does not exist (any more)
    // or a saved reminder has been removed.
    virtual ReminderStoreResult saveReminder(Reminder& reminder) = 0;
    virtual ReminderStoreResult removeReminder(const Reminder& reminder) = 0;

    // Saves a new reminder copied from another store, once per `originIdentifier` (its identifier
    // there): when this store holds a copy of that origin already, that copy is the one given
    // (its identifier filled in) and nothing is saved, so a copy interrupted halfway can be made
    // again. Stores that cannot tell copies apart fail, with nothing saved.
    virtual ReminderStoreResult saveCopy(Reminder& reminder, const std::string& originIdentifier) {
        (void)reminder;
        (void)originIdentifier;
        return ReminderStoreResult::failure("This reminder store does not take copies of reminders.");
    }

    // The incomplete reminders of one list, in the store's order; nothing when they cannot
    // be read.
    virtual void fetchIncompleteReminders(const ReminderList& list, FetchCompletion completion) = 0;

    // One reminder as it is stored now; none when it does not exist (any more) or cannot be read.
    virtual std::optional<Reminder> reminderWithIdentifier(const std::string& identifier) const = 0;

    // The incomplete reminders of one list that have a due date, in the store's order, each with
    // its notification state; nothing when they cannot be read. Delivered like
    // `fetchIncompleteReminders`. Cheap for long lists: texts are read with `reminderWithIdentifier`.
    virtual void fetchDueReminders(const ReminderList& list, DueFetchCompletion completion) = 0;
    // Replaces a reminder's notification state. Fails, with nothing saved, when the reminder does
    // not exist (any more).
    virtual ReminderStoreResult saveDueNotificationState(const std::string& reminderIdentifier,
                                                         const DueNotificationState& state) = 0;
};

} // namespace jotwing
