/*
 * Keeps a list of due reminders in memory and one timer set for the earliest that still has to be
 * told. reload() asks the store, applyLoad() replaces the list, arm() sets the timer, and fire()
 * handles what is due and arms again; outside events lead back to reload() or arm(). Each
 * notification is tracked from notify() until it is closed, and its delivery is written to the
 * store. entries_ and wallMinutes_ share their indices, and shown_ and shownByReminder_ mirror
 * each other, so each pair must change together.
 */
#include "app/due_reminder_scheduler.h"

#include "capture/notification_names.h"
#include "capture/preference_keys.h"
#include "stores/due_date_resolver.h"
#include "stores/reminder_engine.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace jotwing {

namespace {

std::string titleOf(const Reminder& reminder) {
    if (!reminder.title || reminder.title->empty()) return "Untitled";
    return *reminder.title;
}

// Told for its due date yet?
bool dueAlert(const DueNotificationState& n, const DueDateComponents& due) { return n.notifiedDueDate != due; }

// Drops the seconds, to compare with wallMinutes_, which holds whole minutes.
std::int64_t minutesSinceEpoch(Instant t) {
    return std::chrono::duration_cast<std::chrono::minutes>(t.time_since_epoch()).count();
}

} // namespace

std::string DueReminderScheduler::logged(const Reminder& reminder) const {
    return log_.showsUserText() ? titleOf(reminder) : "reminder " + reminder.identifier;
}

// Subscribes first and loads last, so that a change reported during the first load starts a newer
// one. The callbacks capture `this`, hence the guard around each.
DueReminderScheduler::DueReminderScheduler(DueReminderServices services)
    : store_(services.store), notifications_(services.notifications), mainQueue_(services.mainQueue),
      clock_(services.clock), calendar_(services.calendar), log_(services.log), desktopAlarms_(services.desktopAlarms),
      preferences_(services.preferences), dateOnlyHour_(AppPreferences(services.preferences).dateOnlyReminderHour()),
      timer_(services.mainQueue) {
    subscriptions_.push_back(services.storeChanges.observeChanges(lifetime_.guard([this] { reload(); })));
    subscriptions_.push_back(services.clockChanges.observeClockChanges(lifetime_.guard([this](ClockChange change) {
        log_.info(change == ClockChange::resumedFromSleep ? "🔄 Reminders re-armed after waking from sleep"
                                                          : "🔄 Reminders re-armed after the clock was set");
        // The due moments stand, but the wait was computed from the old time. No reload is needed,
        // and a reminder that is now overdue gets a wait of zero.
        arm();
    })));
    subscriptions_.push_back(notifications_.observeActions(
        lifetime_.guard([this](NotificationId id, const std::string& key) { actionInvoked(id, key); })));
    subscriptions_.push_back(notifications_.observeClosed(
        lifetime_.guard([this](NotificationId id, NotificationCloseReason) { forget(id); })));
    if (desktopAlarms_)
        subscriptions_.push_back(desktopAlarms_->observeRunning(lifetime_.guard([this](bool running) {
            log_.info(running ? "🔔 The desktop's alarm service runs: it tells the reminders that carry its alarms"
                              : "🔔 The desktop's alarm service ended: Jotwing tells every due reminder");
            arm();
        })));
    subscriptions_.push_back(services.notificationCenter.addObserver(NotificationName::dateOnlyReminderHourChanged,
                                                                     lifetime_.guard([this] { arm(); })));
    subscriptions_.push_back(notifications_.observeAvailability(lifetime_.guard([this](bool available) {
        if (!available) return;
        // Reminders that could not be shown count as waiting again; being overdue, they make the
        // timer fire at once.
        held_.clear();
        arm();
    })));
    reload();
}

// Ended before the members are destroyed, since a load may still be under way in the store or
// queued on the main queue.
DueReminderScheduler::~DueReminderScheduler() { lifetime_.end(); }

void DueReminderScheduler::reload() {
    // Makes answers to earlier loads stale: if loads 5 and 6 are both under way and 6 answers
    // first, applyLoad() drops 5 when it arrives.
    const auto generation = ++loadGeneration_;
    std::optional<ReminderList> inbox;
    if (store_.authorizationStatus() == ReminderAuthorization::fullAccess)
        inbox = ReminderEngine::findInbox(store_.reminderLists());
    if (!inbox) {
        // An empty list, not nullopt: without access or an inbox, the entries are cleared and
        // their delivered notifications closed, while nullopt would keep them.
        applyLoad(generation, std::vector<DueReminder>{});
        return;
    }
    // The store may answer on another thread: only the queue and the watch travel there.
    store_.fetchDueReminders(*inbox, [&queue = mainQueue_, alive = lifetime_.watch(), this,
                                      generation](std::optional<std::vector<DueReminder>> loaded) mutable {
        // The watch is tested on the main queue, the thread this object lives on, so the object
        // cannot go away between the test and the call.
        queue.post([alive, this, generation, loaded = std::move(loaded)]() mutable {
            if (!alive.expired()) applyLoad(generation, std::move(loaded));
        });
    });
}

void DueReminderScheduler::applyLoad(std::uint64_t generation, std::optional<std::vector<DueReminder>> loaded) {
    if (generation != loadGeneration_) return; // a newer load is on its way
    if (!loaded) return;                       // the store has said why; keep what is known
    entries_ = std::move(*loaded);
    // The entries are fresh again, so reminders set aside by show() may be waited for once more.
    changedSinceLoad_.clear();
    wallMinutes_.resize(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        wallMinutes_[i] = DueDateResolver::wallClockMinutes(entries_[i].dueDateComponents, dateOnlyHour_);
    if (!shown_.empty() || !held_.empty()) {
        // The views point into the identifiers in entries_, which must not change while this set
        // is in use.
        std::unordered_set<std::string_view> present;
        present.reserve(entries_.size());
        for (const auto& e : entries_) present.insert(e.identifier);
        // A reminder completed, deleted or no longer due elsewhere takes its notification with it.
        std::vector<NotificationId> gone;
        // Collected first, because forget() erases from shown_ and would invalidate this loop's
        // iterator. A notification not yet delivered is left to delivered().
        for (const auto& [id, shown] : shown_)
            if (shown.delivered && !present.contains(shown.reminderIdentifier)) gone.push_back(id);
        for (const NotificationId id : gone) {
            notifications_.close(id);
            forget(id);
        }
        std::erase_if(held_, [&](const std::string& reminderId) { return !present.contains(reminderId); });
    }
    arm();
}

// Whether the timer may consider this reminder. A notification sent but not yet confirmed keeps it
// out, so that arming meanwhile cannot send a second one; once delivered, it counts again, for a
// snooze or a new due date.
bool DueReminderScheduler::waiting(const DueReminder& entry) const {
    if (held_.contains(entry.identifier) || changedSinceLoad_.contains(entry.identifier)) return false;
    const auto shown = shownByReminder_.find(entry.identifier);
    return shown == shownByReminder_.end() || shown_.at(shown->second).delivered;
}

// Asked when the reminder falls due, not when the timer is armed, so the service may start or stop
// in between.
bool DueReminderScheduler::toldByDesktop(const DueReminder& entry) const {
    return entry.alarmedByDesktop && desktopAlarms_ && desktopAlarms_->isRunning();
}

void DueReminderScheduler::leaveToDesktop(DueReminder& entry) {
    // Recorded as told, so that it is not told again should the service end later.
    const DueNotificationState state{entry.dueDateComponents, std::nullopt};
    // Read before the save: if the reminder no longer exists, a failed save is expected and not
    // logged as an error.
    const auto reminder = store_.reminderWithIdentifier(entry.identifier);
    if (auto saved = store_.saveDueNotificationState(entry.identifier, state); !saved && reminder)
        log_.error("❌ Failed to save that a reminder was notified: " + saved.errorDescription);
    log_.info("🔔 Reminder due, told by the desktop's alarm service: " +
              (reminder ? logged(*reminder) : "reminder " + entry.identifier));
    // Set even when the save failed. Otherwise the arm() that ends fire() would find the reminder
    // still due and fire again at once, over and over.
    entry.notification = state;
}

// The pointer leads into entries_ and is good only until that list is replaced or an element is
// erased.
DueReminder* DueReminderScheduler::find(const std::string& reminderIdentifier) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const DueReminder& e) { return e.identifier == reminderIdentifier; });
    return it == entries_.end() ? nullptr : &*it;
}

void DueReminderScheduler::readDateOnlyHour() {
    const int hour = AppPreferences(preferences_).dateOnlyReminderHour();
    if (hour == dateOnlyHour_) return;
    dateOnlyHour_ = hour;
    // Entries with a time of day do not depend on the hour and keep their minutes.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].dueDateComponents.hasTimeOfDay())
            wallMinutes_[i] = DueDateResolver::wallClockMinutes(entries_[i].dueDateComponents, dateOnlyHour_);
}

void DueReminderScheduler::arm() {
    readDateOnlyHour();
    // Wall-clock components name a moment only in a zone: those that can be next are resolved
    // afresh at every arming. Read as UTC they are within a day of their moment, so only the
    // ones within two days of the earliest need resolving.
    nextAlert_.reset();
    std::optional<std::int64_t> earliestWall;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const DueReminder& e = entries_[i];
        if (!waiting(e)) continue;
        // A due date not yet told goes before any snooze, so moving a snoozed reminder to a new
        // date makes the old snooze moot. Snoozes are real moments and need no resolving.
        if (dueAlert(e.notification, e.dueDateComponents)) {
            earliestWall = std::min(earliestWall.value_or(wallMinutes_[i]), wallMinutes_[i]);
        } else if (const auto& snoozed = e.notification.snoozedUntil; snoozed && (!nextAlert_ || *snoozed < *nextAlert_)) {
            nextAlert_ = snoozed;
        }
    }
    if (earliestWall) {
        DueDateResolver resolver(calendar_, dateOnlyHour_);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const DueReminder& e = entries_[i];
            // Twice the bound, because the earliest entry's moment may lie one bound after its
            // wall minutes and another's one bound before. With a bound of 1440 and the earliest
            // at 10000, an entry at 12881 cannot come first and is skipped.
            if (wallMinutes_[i] > *earliestWall + 2 * DueDateResolver::zoneBoundMinutes) continue;
            if (!waiting(e) || !dueAlert(e.notification, e.dueDateComponents)) continue;
            const Instant at = resolver.instantOf(e.dueDateComponents);
            if (!nextAlert_ || at < *nextAlert_) nextAlert_ = at;
        }
    }
    if (!nextAlert_) {
        timer_.cancel();
        return;
    }
    const auto wait = std::chrono::duration<double>(*nextAlert_ - clock_.now()).count();
    // An overdue moment gives a negative wait, raised to 0. One five hours away is cut to 3600
    // seconds; fire() then finds nothing due and arms again.
    timer_.start(std::clamp(wait, 0.0, longestWaitSeconds), [this] { fire(); });
}

void DueReminderScheduler::fire() {
    const Instant now = clock_.now();
    // An entry whose wall minutes lie beyond this cannot be due yet in any zone, so it is not
    // resolved.
    const std::int64_t latestWall = minutesSinceEpoch(now) + DueDateResolver::zoneBoundMinutes;
    readDateOnlyHour();
    DueDateResolver resolver(calendar_, dateOnlyHour_);
    std::vector<std::pair<Instant, std::size_t>> due;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const DueReminder& e = entries_[i];
        if (!waiting(e)) continue;
        std::optional<Instant> at;
        if (dueAlert(e.notification, e.dueDateComponents)) {
            if (wallMinutes_[i] <= latestWall) at = resolver.instantOf(e.dueDateComponents);
        } else {
            // Empty for a reminder already told and not snoozed, which is then passed over.
            at = e.notification.snoozedUntil;
        }
        if (at && *at <= now) due.emplace_back(*at, i);
    }
    // Oldest first; reminders due at the same moment keep the store's order.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, i] : due) {
        // The due moment is resolved again because `at` may be the end of a snooze: a reminder due
        // at 9:00 and snoozed until 9:10 still reads as due at 9:00.
        if (toldByDesktop(entries_[i])) leaveToDesktop(entries_[i]);
        else show(entries_[i], resolver.instantOf(entries_[i].dueDateComponents));
    }
    arm();
}

NotificationRequest DueReminderScheduler::requestFor(const Reminder& reminder, Instant dueAt) const {
    NotificationRequest request;
    request.title = titleOf(reminder);
    const bool withTime = !reminder.dueDateComponents || reminder.dueDateComponents->hasTimeOfDay();
    request.body = "Due " + (withTime ? calendar_.formatMediumDateShortTime(dueAt) : calendar_.formatMediumDate(dueAt));
    if (reminder.notes && !reminder.notes->empty()) request.body += "\n" + *reminder.notes;
    request.icon = std::string(notificationIcon);
    // The keys come back in actionInvoked(); the labels are only shown. "10 min" is fixed text and
    // has to agree with snoozeSeconds.
    request.actions = {{std::string(DesktopNotifications::defaultAction), "Open Reminders"},
                       {std::string(completeAction), "Complete"},
                       {std::string(snoozeAction), "Snooze 10 min"}};
    return request;
}

void DueReminderScheduler::show(const DueReminder& entry, Instant dueAt) {
    // The texts as stored now. A reminder changed since the last read waits for that read.
    const auto reminder = store_.reminderWithIdentifier(entry.identifier);
    if (!reminder || reminder->isCompleted || reminder->dueDateComponents != entry.dueDateComponents) {
        // Keeps the reminder out of waiting() until a load succeeds; otherwise its outdated entry
        // would be due again at once.
        changedSinceLoad_.insert(entry.identifier);
        if (!reloadPosted_) {
            reloadPosted_ = true;
            // Posted, not called: reload() can replace entries_ right away, while fire() still
            // walks it by index. The flag lets several changed reminders share one reload.
            mainQueue_.post(lifetime_.guard([this] {
                reloadPosted_ = false;
                reload();
            }));
        }
        return;
    }
    closeShown(entry.identifier); // told again after a snooze: replaces the earlier one
    log_.info("🔔 Reminder due: " + logged(*reminder));
    // The id is known only once `notify` returns; the delivery never comes before that.
    auto id = std::make_shared<NotificationId>(0);
    *id = notifications_.notify(requestFor(*reminder, dueAt),
                                lifetime_.guard([this, id, due = entry.dueDateComponents](bool shown) { delivered(*id, shown, due); }));
    // Starts as not delivered, which keeps the reminder out of waiting() until delivered() has the
    // answer.
    shown_[*id] = Shown{entry.identifier, false};
    shownByReminder_[entry.identifier] = *id;
}

void DueReminderScheduler::delivered(NotificationId id, bool shown, const DueDateComponents& due) {
    const auto it = shown_.find(id);
    if (it == shown_.end()) return;
    // Copied, because forget() erases the record that holds it.
    const std::string reminderId = it->second.reminderIdentifier;
    if (!shown) {
        // Not told: keep it due, and try again once a notification service is there.
        forget(id);
        // Without this, the next arm() would find the reminder overdue and try again at once, with
        // still no service to show it.
        held_.insert(reminderId);
        return;
    }
    it->second.delivered = true;
    // Records the date the notification was made for, not the entry's present one, so a date moved
    // meanwhile still counts as untold. It also ends any snooze.
    const DueNotificationState state{due, std::nullopt};
    if (auto saved = store_.saveDueNotificationState(reminderId, state); !saved) {
        if (!store_.reminderWithIdentifier(reminderId)) { // deleted meanwhile
            notifications_.close(id);
            forget(id);
            return;
        }
        log_.error("❌ Failed to save that a reminder was notified: " + saved.errorDescription);
    }
    DueReminder* e = find(reminderId);
    if (!e) return;
    // Also done after a failed save, so the reminder is not told again while the application runs.
    if (e->dueDateComponents == due) e->notification = state;
    else arm(); // its due date changed while the notification was on its way: due again
}

void DueReminderScheduler::actionInvoked(NotificationId id, const std::string& actionKey) {
    const auto it = shown_.find(id);
    if (it == shown_.end()) return; // not one of ours, or already handled
    // Copied, because complete() goes on using the identifier after closeShown() has erased this
    // record.
    const std::string reminderId = it->second.reminderIdentifier;
    if (actionKey == completeAction) complete(reminderId);
    else if (actionKey == snoozeAction) snooze(reminderId);
    else if (actionKey == DesktopNotifications::defaultAction && openRemindersBrowser_) openRemindersBrowser_();
}

void DueReminderScheduler::complete(const std::string& reminderId) {
    // The stored reminder, not the copy loaded earlier: an edit made meanwhile is kept.
    auto reminder = store_.reminderWithIdentifier(reminderId);
    if (!reminder || reminder->isCompleted) return; // deleted or completed meanwhile
    reminder->isCompleted = true;
    // On failure the entry and its notification both stay, so the user can press Complete again.
    if (auto saved = store_.saveReminder(*reminder); !saved) {
        log_.error("❌ Failed to complete reminder: " + saved.errorDescription);
        return;
    }
    log_.info("✅ Reminder completed: " + logged(*reminder));
    closeShown(reminderId);
    if (const DueReminder* e = find(reminderId)) {
        // The same position is erased from both lists; removing entry 2 from only one would give
        // each later entry its neighbour's minutes.
        const auto at = static_cast<std::ptrdiff_t>(e - entries_.data());
        entries_.erase(entries_.begin() + at);
        wallMinutes_.erase(wallMinutes_.begin() + at);
    }
    arm();
}

void DueReminderScheduler::snooze(const std::string& reminderId) {
    DueReminder* e = find(reminderId);
    if (!e) return; // completed or deleted meanwhile
    // Keeps the due date as told, so that only the snooze counts. It runs from the press, not from
    // the due moment: pressed at 9:03, it ends at 9:13.
    const DueNotificationState state{
        e->dueDateComponents, clock_.now() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(snoozeSeconds))};
    if (auto saved = store_.saveDueNotificationState(reminderId, state); !saved) {
        if (!store_.reminderWithIdentifier(reminderId)) return; // deleted meanwhile
        // Still snoozed while the application runs; only a restart forgets it.
        log_.error("❌ Failed to save the snooze of a reminder: " + saved.errorDescription);
    }
    const auto reminder = store_.reminderWithIdentifier(reminderId);
    log_.info("⏰ Reminder snoozed for 10 minutes: " + (reminder ? logged(*reminder) : "reminder " + reminderId));
    e->notification = state;
    arm();
}

void DueReminderScheduler::closeShown(const std::string& reminderIdentifier) {
    const auto shown = shownByReminder_.find(reminderIdentifier);
    if (shown == shownByReminder_.end()) return;
    const NotificationId id = shown->second;
    notifications_.close(id);
    // Done here without waiting for the closed signal, which then finds nothing left to forget.
    forget(id);
}

// Harmless for an unknown or already forgotten id, so the paths that end a notification may
// overlap.
void DueReminderScheduler::forget(NotificationId id) {
    const auto it = shown_.find(id);
    if (it == shown_.end()) return;
    // The link is removed only if it still names this id, so that forgetting an old notification
    // cannot unhook a newer one for the same reminder.
    if (const auto byReminder = shownByReminder_.find(it->second.reminderIdentifier);
        byReminder != shownByReminder_.end() && byReminder->second == id)
        shownByReminder_.erase(byReminder);
    shown_.erase(it);
}

} // namespace jotwing
