/*
 * Moves open reminders from the embedded store's inbox list to the list of the same title in the
 * desktop store. moveAll reads the open reminders and their notification states first, finds or
 * makes the target list, then copies and removes one reminder at a time, counting each as moved or
 * failed. A failure with one reminder does not stop the others.
 */
#include "stores/reminder_move.h"

#include "stores/reminder_engine.h"

#include <map>

namespace jotwing {

namespace {

std::optional<std::vector<Reminder>> openReminders(ReminderStore& store, const ReminderList& list) {
    std::optional<std::vector<Reminder>> result;
    bool answered = false;
    // The callback writes to locals of this function, so it must run before the fetch returns.
    store.fetchIncompleteReminders(list, [&](std::optional<std::vector<Reminder>> reminders) {
        answered = true;
        result = std::move(reminders);
    });
    return answered ? result : std::nullopt;
}

std::map<std::string, DueNotificationState> notificationStates(ReminderStore& store, const ReminderList& list) {
    std::map<std::string, DueNotificationState> states;
    store.fetchDueReminders(list, [&](std::optional<std::vector<DueReminder>> due) {
        if (!due) return;
        for (auto& d : *due) states[d.identifier] = d.notification;
    });
    return states;
}

} // namespace

std::optional<int> ReminderMove::waiting() const {
    const auto inbox = ReminderEngine::findInbox(embedded_.reminderLists());
    if (!inbox) return 0;
    const auto open = openReminders(embedded_, *inbox);
    if (!open) return std::nullopt;
    return static_cast<int>(open->size());
}

ReminderMoveOutcome ReminderMove::moveAll() {
    ReminderMoveOutcome outcome;
    const auto inbox = ReminderEngine::findInbox(embedded_.reminderLists());
    if (!inbox) return outcome;
    const auto open = openReminders(embedded_, *inbox);
    if (!open) {
        outcome.error = "Jotwing's own reminders could not be read.";
        log_.error("❌ Moving reminders to the desktop's task lists: " + *outcome.error);
        return outcome;
    }
    // Checked before the target is looked up, so that no empty list is made on the desktop when
    // there is nothing to move.
    if (open->empty()) return outcome;

    auto target = ReminderEngine::findInbox(desktop_.reminderLists());
    if (!target) {
        ReminderList made;
        made.title = std::string(ReminderEngine::inboxTitle);
        if (auto def = desktop_.defaultListForNewReminders()) made.source = def->source;
        if (auto saved = desktop_.saveList(made); !saved) {
            outcome.failed = static_cast<int>(open->size());
            outcome.error = "The list \"" + made.title + "\" could not be made: " + saved.errorDescription;
            log_.error("❌ Moving reminders to the desktop's task lists: " + *outcome.error);
            return outcome;
        }
        target = made;
    }

    // Read before the loop, because removing a reminder from the SQLite store also deletes its
    // notification state.
    const auto states = notificationStates(embedded_, *inbox);
    for (const Reminder& original : *open) {
        Reminder copy = original;
        copy.identifier.clear();
        copy.listIdentifier = target->identifier;
        auto saved = desktop_.saveCopy(copy, original.identifier);
        if (saved) {
            // An empty state says nothing, so only one that differs from the default is carried
            // over, under the identifier the copy has after saveCopy.
            if (auto state = states.find(original.identifier); state != states.end() && state->second != DueNotificationState{})
                desktop_.saveDueNotificationState(copy.identifier, state->second);
            // The result replaces that of the copy: a reminder that was copied but could not be
            // removed counts as failed.
            saved = embedded_.removeReminder(original);
            // Removed meanwhile (completed in another window): the copy stands.
            if (!saved && !embedded_.reminderWithIdentifier(original.identifier)) saved = ReminderStoreResult::success();
        }
        if (saved) {
            ++outcome.moved;
            continue;
        }
        ++outcome.failed;
        if (!outcome.error) outcome.error = saved.errorDescription;
    }
    // With three open reminders and one failure this logs 2 moved and 1 left. The error is set
    // whenever failed is above zero, so reading it here is valid.
    log_.info("🔄 Moved " + std::to_string(outcome.moved) + " reminder(s) to the desktop's task lists" +
              (outcome.failed ? ", " + std::to_string(outcome.failed) + " left in Jotwing: " + *outcome.error : ""));
    return outcome;
}

} // namespace jotwing
