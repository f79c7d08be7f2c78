#pragma once

#include "base/app_events.h"
#include "base/lifetime.h"
#include "base/log.h"
#include "base/one_shot_timer.h"
#include "base/subscription.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/clock_changes.h"
#include "platform/desktop_alarm_service.h"
#include "platform/desktop_notifications.h"
#include "platform/main_queue.h"
#include "platform/preferences.h"
#include "platform/reminder_store.h"
#include "platform/store_changes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace jotwing {

struct DueReminderServices {
    ReminderStore& store; // this scheduler's own store object
    DesktopNotifications& notifications;
    StoreChanges& storeChanges; // of `store`'s data
    ClockChanges& clockChanges;
    MainQueue& mainQueue;
    Clock& clock;
    const CalendarContext& calendar;
    Log& log;
    Preferences& preferences;                // the hour for reminders without a time of day
    AppEvents& notificationCenter; // tells when that hour changes
    // The desktop's alarm service, where reminders may carry alarms it shows; none: Jotwing tells all.
    DesktopAlarmService* desktopAlarms = nullptr;
};

// Shows a desktop notification when an incomplete reminder of "Jotwing Inbox" falls due, once
// per due date, also for those that fell due while the application was not running. One timer
// waits for the next due moment; it is re-armed when the reminders change, when the clock is set
// and when the machine wakes. What was notified, and until when a reminder is snoozed, is kept in
// the store, so a restart repeats nothing. A reminder due on a day without a time of day is
// notified at the hour the settings give for those. A reminder whose alarm the desktop's own alarm
// service shows, while that service runs, is left to it and only recorded as told, so that it is
// never told twice. Main thread only.
class DueReminderScheduler {
public:
    static constexpr std::string_view completeAction = "complete";
    static constexpr std::string_view snoozeAction = "snooze";
    static constexpr double snoozeSeconds = 10 * 60;
    // The timer never waits longer than this: a bound on lateness should both the clock and
    // the wake signal be missed, and within the range of every timer implementation.
    static constexpr double longestWaitSeconds = 60 * 60;
    static constexpr std::string_view notificationIcon = "jotwing";

    // Loads the reminders and arms the timer; overdue ones are notified on the main queue.
    explicit DueReminderScheduler(DueReminderServices services);
    ~DueReminderScheduler();
    DueReminderScheduler(const DueReminderScheduler&) = delete;
    DueReminderScheduler& operator=(const DueReminderScheduler&) = delete;

    // What a click on a notification does: open the reminders browser.
    void setOpenRemindersBrowser(std::function<void()> open) { openRemindersBrowser_ = std::move(open); }

    // Reads the reminders again and re-arms.
    void reload();

    // The moment the timer waits for: the earliest reminder still to be notified.
    std::optional<Instant> nextAlert() const { return nextAlert_; }
    // How many reminders with a due date are watched.
    std::size_t watchedCount() const { return entries_.size(); }

private:
    struct Shown {
        std::string reminderIdentifier;
        bool delivered = false;
    };

    void applyLoad(std::uint64_t generation, std::optional<std::vector<DueReminder>> loaded);
    // Reads the hour for reminders without a time of day; orders the entries again when it moved.
    void readDateOnlyHour();
    void arm();
    void fire();
    void show(const DueReminder& entry, Instant dueAt);
    void delivered(NotificationId id, bool shown, const DueDateComponents& due);
    void actionInvoked(NotificationId id, const std::string& actionKey);
    void complete(const std::string& reminderIdentifier);
    void snooze(const std::string& reminderIdentifier);
    void closeShown(const std::string& reminderIdentifier);
    void forget(NotificationId id);
    bool waiting(const DueReminder& entry) const;
    bool toldByDesktop(const DueReminder& entry) const;
    void leaveToDesktop(DueReminder& entry);
    DueReminder* find(const std::string& reminderIdentifier);
    NotificationRequest requestFor(const Reminder& reminder, Instant dueAt) const;
    // A reminder as the log names it: its title where the log shows user text, else its id.
    std::string logged(const Reminder& reminder) const;

    ReminderStore& store_;
    DesktopNotifications& notifications_;
    MainQueue& mainQueue_;
    Clock& clock_;
    const CalendarContext& calendar_;
    Log& log_;
    DesktopAlarmService* desktopAlarms_;

    std::vector<DueReminder> entries_; // in the store's order
    // Each entry's due date read as UTC: orders the entries without resolving them in the zone.
    std::vector<std::int64_t> wallMinutes_;
    Preferences& preferences_;
    int dateOnlyHour_;
    std::unordered_map<NotificationId, Shown> shown_;
    std::unordered_map<std::string, NotificationId> shownByReminder_;
    std::unordered_set<std::string> held_; // due while no service could show them
    std::unordered_set<std::string> changedSinceLoad_; // found changed when due: wait for the next load
    std::optional<Instant> nextAlert_;
    std::uint64_t loadGeneration_ = 0;
    bool reloadPosted_ = false;
    std::function<void()> openRemindersBrowser_;
    OneShotTimer timer_;
    std::vector<Subscription> subscriptions_;
    Lifetime lifetime_;
};

} // namespace jotwing
