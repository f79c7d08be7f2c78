#include "app/due_reminder_scheduler.h"

#include "stores/due_date_resolver.h"
#include "stores/reminder_engine.h"

#include <algorithm>
#include <chrono>

namespace jotwing {

namespace {

std::string titleOf(const Reminder& reminder) {
    if (!reminder.title || reminder.title->empty()) return "Untitled";
    return *reminder.title;
}

} // namespace

DueReminderScheduler::DueReminderScheduler(DueReminderServices services)
    : store_(services.store), notifications_(services.notifications), mainQueue_(services.mainQueue),
      clock_(services.clock), calendar_(services.calendar), log_(services.log), timer_(services.mainQueue) {
    subscriptions_.push_back(services.storeChanges.observeChanges(lifetime_.guard([this] { reload(); })));
    subscriptions_.push_back(services.clockChanges.observeClockChanges(lifetime_.guard([this](ClockChange change) {
        log_.line(change == ClockChange::resumedFromSleep ? "🔄 Reminders re-armed after waking from sleep"
                                                          : "🔄 Reminders re-armed after the clock was set");
        arm();
    })));
    subscriptions_.push_back(notifications_.observeActions(
        lifetime_.guard([this](NotificationId id, const std::string& key) { actionInvoked(id, key); })));
    subscriptions_.push_back(notifications_.observeClosed(
        lifetime_.guard([this](NotificationId id, NotificationCloseReason) { forget(id); })));
    subscriptions_.push_back(notifications_.observeAvailability(lifetime_.guard([this](bool available) {
        if (!available) return;
        held_.clear();
        arm();
    })));
    reload();
}

DueReminderScheduler::~DueReminderScheduler() { lifetime_.end(); }

void DueReminderScheduler::reload() {
    const auto generation = ++loadGeneration_;
    std::optional<ReminderList> inbox;
    if (store_.authorizationStatus() == ReminderAuthorization::fullAccess)
        inbox = ReminderEngine::findInbox(store_.reminderLists());
    if (!inbox) {
        applyLoad(generation, std::vector<DueReminder>{});
        return;
    }
    // The store may answer on another thread: only the queue and the watch travel there.
    store_.fetchDueReminders(*inbox, [&queue = mainQueue_, alive = lifetime_.watch(), this,
                                      generation](std::optional<std::vector<DueReminder>> loaded) mutable {
        queue.post([alive, this, generation, loaded = std::move(loaded)]() mutable {
            if (!alive.expired()) applyLoad(generation, std::move(loaded));
        });
    });
}

void DueReminderScheduler::applyLoad(std::uint64_t generation, std::optional<std::vector<DueReminder>> loaded) {
    if (generation != loadGeneration_) return; // a newer load is on its way
    if (!loaded) return;                       // the store has said why; keep what is known
    entries_.clear();
    index_.clear();
    entries_.reserve(loaded->size());
    for (auto& due : *loaded) {
        if (!due.reminder.dueDateComponents) continue;
        index_.emplace(due.reminder.identifier, entries_.size());
        entries_.push_back(Entry{std::move(due.reminder), due.notification, Instant{}});
    }
    // A reminder completed, deleted or no longer due elsewhere takes its notification with it.
    std::vector<NotificationId> gone;
    for (const auto& [id, shown] : shown_)
        if (shown.delivered && !index_.contains(shown.reminderIdentifier)) gone.push_back(id);
    for (const NotificationId id : gone) {
        notifications_.close(id);
        forget(id);
    }
    std::erase_if(held_, [this](const std::string& reminderId) { return !index_.contains(reminderId); });
    arm();
}

std::optional<Instant> DueReminderScheduler::alertAt(const Entry& entry) const {
    if (entry.notification.notifiedDueDate == entry.reminder.dueDateComponents) return entry.notification.snoozedUntil;
    return entry.dueAt;
}

bool DueReminderScheduler::waiting(const Entry& entry) const {
    if (held_.contains(entry.reminder.identifier)) return false;
    const auto shown = shownByReminder_.find(entry.reminder.identifier);
    return shown == shownByReminder_.end() || shown_.at(shown->second).delivered;
}

DueReminderScheduler::Entry* DueReminderScheduler::find(const std::string& reminderIdentifier) {
    const auto it = index_.find(reminderIdentifier);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

void DueReminderScheduler::arm() {
    // Wall-clock components name a moment only in a zone: resolve them afresh at every arming.
    DueDateResolver resolver(calendar_);
    nextAlert_.reset();
    for (auto& e : entries_) {
        e.dueAt = resolver.instantOf(*e.reminder.dueDateComponents);
        if (!waiting(e)) continue;
        if (const auto at = alertAt(e); at && (!nextAlert_ || *at < *nextAlert_)) nextAlert_ = at;
    }
    if (!nextAlert_) {
        timer_.cancel();
        return;
    }
    const auto wait = std::chrono::duration<double>(*nextAlert_ - clock_.now()).count();
    timer_.start(std::clamp(wait, 0.0, longestWaitSeconds), [this] { fire(); });
}

void DueReminderScheduler::fire() {
    const Instant now = clock_.now();
    std::vector<const Entry*> due;
    for (const auto& e : entries_) {
        if (!waiting(e)) continue;
        if (const auto at = alertAt(e); at && *at <= now) due.push_back(&e);
    }
    std::stable_sort(due.begin(), due.end(), [this](const Entry* a, const Entry* b) { return *alertAt(*a) < *alertAt(*b); });
    for (const Entry* e : due) show(*e);
    arm();
}

NotificationRequest DueReminderScheduler::requestFor(const Entry& entry) const {
    NotificationRequest request;
    request.title = titleOf(entry.reminder);
    request.body = "Due " + calendar_.formatMediumDateShortTime(entry.dueAt);
    if (entry.reminder.notes && !entry.reminder.notes->empty()) request.body += "\n" + *entry.reminder.notes;
    request.icon = std::string(notificationIcon);
    request.actions = {{std::string(DesktopNotifications::defaultAction), "Open Reminders"},
                       {std::string(completeAction), "Complete"},
                       {std::string(snoozeAction), "Snooze 10 min"}};
    return request;
}

void DueReminderScheduler::show(const Entry& entry) {
    const std::string& reminderId = entry.reminder.identifier;
    // A reminder told of again (after a snooze) replaces its earlier notification.
    if (const auto earlier = shownByReminder_.find(reminderId); earlier != shownByReminder_.end()) {
        const NotificationId old = earlier->second;
        notifications_.close(old);
        forget(old);
    }
    log_.line("🔔 Reminder due: " + titleOf(entry.reminder));
    const DueDateComponents due = *entry.reminder.dueDateComponents;
    // The id is known only once `notify` returns; the delivery never comes before that.
    auto id = std::make_shared<NotificationId>(0);
    *id = notifications_.notify(requestFor(entry), lifetime_.guard([this, id, due](bool shown) {
        delivered(*id, shown, due);
    }));
    shown_[*id] = Shown{reminderId, false};
    shownByReminder_[reminderId] = *id;
}

void DueReminderScheduler::delivered(NotificationId id, bool shown, const DueDateComponents& due) {
    const auto it = shown_.find(id);
    if (it == shown_.end()) return;
    const std::string reminderId = it->second.reminderIdentifier;
    if (!shown) {
        // Not told: keep it due, and try again once a notification service is there.
        forget(id);
        held_.insert(reminderId);
        return;
    }
    it->second.delivered = true;
    const DueNotificationState state{due, std::nullopt};
    if (auto saved = store_.saveDueNotificationState(reminderId, state); !saved) {
        if (!store_.reminderWithIdentifier(reminderId)) { // deleted meanwhile
            notifications_.close(id);
            forget(id);
            return;
        }
        log_.line("❌ Failed to save that a reminder was notified: " + saved.errorDescription);
    }
    Entry* e = find(reminderId);
    if (!e) return;
    if (e->reminder.dueDateComponents == due) e->notification = state;
    else arm(); // its due date changed while the notification was on its way: due again
}

void DueReminderScheduler::actionInvoked(NotificationId id, const std::string& actionKey) {
    const auto it = shown_.find(id);
    if (it == shown_.end()) return; // not one of ours, or already handled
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
    if (auto saved = store_.saveReminder(*reminder); !saved) {
        log_.line("❌ Failed to complete reminder: " + saved.errorDescription);
        return;
    }
    log_.line("✅ Reminder completed: " + titleOf(*reminder));
    if (const auto shown = shownByReminder_.find(reminderId); shown != shownByReminder_.end()) {
        const NotificationId id = shown->second;
        notifications_.close(id);
        forget(id);
    }
    if (const auto at = index_.find(reminderId); at != index_.end()) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at->second));
        index_.clear();
        for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].reminder.identifier, i);
    }
    arm();
}

void DueReminderScheduler::snooze(const std::string& reminderId) {
    Entry* e = find(reminderId);
    if (!e) return; // completed or deleted meanwhile
    const DueNotificationState state{e->reminder.dueDateComponents,
                                     clock_.now() + std::chrono::duration_cast<Duration>(
                                                        std::chrono::duration<double>(snoozeSeconds))};
    if (auto saved = store_.saveDueNotificationState(reminderId, state); !saved) {
        if (!store_.reminderWithIdentifier(reminderId)) return; // deleted meanwhile
        // Still snoozed while the application runs; only a restart forgets it.
        log_.line("❌ Failed to save the snooze of a reminder: " + saved.errorDescription);
    }
    log_.line("⏰ Reminder snoozed for 10 minutes: " + titleOf(e->reminder));
    e->notification = state;
    arm();
}

void DueReminderScheduler::forget(NotificationId id) {
    const auto it = shown_.find(id);
    if (it == shown_.end()) return;
    if (const auto byReminder = shownByReminder_.find(it->second.reminderIdentifier);
        byReminder != shownByReminder_.end() && byReminder->second == id)
        shownByReminder_.erase(byReminder);
    shown_.erase(it);
}

} // namespace jotwing
