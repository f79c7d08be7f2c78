/*
 * Keeps the open reminders of one list, sorted by due moment, and words their rows for the window.
 * Once the store grants access, the list is looked up and then fetched, and each answer goes
 * through the main queue before it is published. Completing or deleting writes to the store and
 * fetches again, so the rows come from the store and not from local edits. Sorting, due texts and
 * the overdue check all rest on dueDate, which turns wall-clock components into a moment.
 */
#include "windows/reminders_view_model.h"

#include "stores/reminder_engine.h"

#include <unicode/gregocal.h>

#include <algorithm>
#include <utility>

namespace jotwing {

RemindersViewModel::RemindersViewModel(const RemindersBrowserServices& s, std::unique_ptr<ReminderStore> eventStore)
    : mainQueue_(s.mainQueue),
      clock_(s.clock),
      calendar_(s.calendar),
      log_(s.log),
      eventStore_(std::move(eventStore)),
      dates_(s.calendar, RelativeDateFormatter::UnitsStyle::abbreviated) {
    // Without a store nothing is requested, and the other methods that use it return early.
    if (!eventStore_) return;
    MainQueue& queue = mainQueue_;
    auto granted = lifetime_.guard([this] {
        // Must come before the fetch, which does nothing while no list has been found.
        setupCalendar();
        fetchReminders();
    });
    // The answer may come on any thread: the list and the fetch are the main thread's.
    eventStore_->requestFullAccess([&queue, granted](bool ok, const std::optional<std::string>&) {
        // A refusal posts nothing, so the reminders stay empty.
        if (ok) queue.post(granted);
    });
}

RemindersViewModel::~RemindersViewModel() { lifetime_.end(); }

void RemindersViewModel::setupCalendar() {
    if (!eventStore_) return;
    quillpadCalendar_ = ReminderEngine::findInbox(eventStore_->reminderLists());
}

void RemindersViewModel::fetchReminders() {
    if (!eventStore_ || !quillpadCalendar_) return;
    MainQueue& queue = mainQueue_;
    auto deliver = lifetime_.guard([this](const std::optional<std::vector<Reminder>>& answer) {
        // A missing answer is shown as an empty list, replacing the earlier rows.
        reminders = sortedByDueDate(answer.value_or(std::vector<Reminder>()));
    });
    eventStore_->fetchIncompleteReminders(*quillpadCalendar_,
                                          [&queue, deliver](std::optional<std::vector<Reminder>> answer) {
                                              queue.post([deliver, answer = std::move(answer)] { deliver(answer); });
                                          });
}

void RemindersViewModel::completeReminder(const Reminder& reminder) {
    notice = std::nullopt;
    if (!eventStore_) return;
    // The change is made on a copy; the caller's reminder stays as it was, even if saving fails.
    Reminder completed = reminder;
    completed.isCompleted = true;
    if (auto saved = eventStore_->saveReminder(completed); !saved) {
        // Deleted in another window, for instance: say so; the fetch below shows what is left.
        log_.error("❌ Failed to complete reminder: " + saved.errorDescription);
        notice = "Could not mark \"" + rowTitle(reminder) + "\" complete: " + saved.errorDescription;
    }
    fetchReminders();
}

void RemindersViewModel::deleteReminder(const Reminder& reminder) {
    notice = std::nullopt;
    if (!eventStore_) return;
    if (auto removed = eventStore_->removeReminder(reminder); !removed) {
        log_.error("❌ Failed to delete reminder: " + removed.errorDescription);
        notice = "Could not delete \"" + rowTitle(reminder) + "\": " + removed.errorDescription;
    }
    // Fetched after a failure too, since the row may no longer match the store.
    fetchReminders();
}

std::string RemindersViewModel::countText() const { return std::to_string(reminders.get().size()) + " active"; }

std::string RemindersViewModel::rowTitle(const Reminder& reminder) { return reminder.title.value_or("Untitled"); }

std::optional<std::string> RemindersViewModel::rowNotes(const Reminder& reminder) {
    if (!reminder.notes || reminder.notes->empty()) return std::nullopt;
    return reminder.notes;
}

std::optional<Instant> RemindersViewModel::dueDate(const Reminder& reminder) const {
    if (!reminder.dueDateComponents) return std::nullopt;
    const DueDateComponents& c = *reminder.dueDateComponents;
    UErrorCode status = U_ZERO_ERROR;
    // The root locale and an explicit Gregorian calendar keep the components' meaning even where
    // the user's locale counts years differently.
    icu::GregorianCalendar gregorian(*calendar_.timeZone(), icu::Locale::getRoot(), status);
    // A new ICU calendar holds the current time; without clearing, its seconds and milliseconds
    // would end up in the due moment.
    gregorian.clear();
    gregorian.set(UCAL_EXTENDED_YEAR, c.year);
    // ICU counts months from 0, so March, month 3, is set as 2.
    gregorian.set(UCAL_MONTH, c.month - 1);
    gregorian.set(UCAL_DATE, c.day);
    gregorian.set(UCAL_HOUR_OF_DAY, c.hour.value_or(0));
    gregorian.set(UCAL_MINUTE, c.minute.value_or(0));
    const UDate at = gregorian.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(at);
}

std::vector<Reminder> RemindersViewModel::sortedByDueDate(std::vector<Reminder> list) const {
    // Pairing each reminder with its due moment computes that once, not at every comparison.
    std::vector<std::pair<std::optional<Instant>, Reminder>> keyed;
    keyed.reserve(list.size());
    for (auto& r : list) {
        auto due = dueDate(r);
        keyed.emplace_back(due, std::move(r));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // A dated reminder goes before an undated one. Two undated ones compare as equal, so the
        // stable sort leaves them in the order given.
        if (!a.first || !b.first) return a.first.has_value() && !b.first.has_value();
        return *a.first < *b.first;
    });
    list.clear();
    for (auto& [due, r] : keyed) list.push_back(std::move(r));
    return list;
}

std::optional<std::string> RemindersViewModel::dueText(const Reminder& reminder) const {
    const auto due = dueDate(reminder);
    if (!due) return std::nullopt;
    // A due moment exists only when the components do, so they can be read here unchecked.
    if (!reminder.dueDateComponents->hasTimeOfDay())
        return calendar_.formatMediumDate(*due) + " \u00B7 " + dates_.localizedDay(*due, clock_.now());
    return calendar_.formatMediumDateShortTime(*due) + " \u00B7 " + dates_.localizedString(*due, clock_.now());
}

bool RemindersViewModel::isOverdue(const Reminder& reminder) const {
    if (reminder.isCompleted) return false;
    const auto due = dueDate(reminder);
    if (!due) return false;
    // Strictly before now: a reminder due at this very moment isn't overdue yet.
    if (reminder.dueDateComponents->hasTimeOfDay()) return *due < clock_.now();
    // Due all that day: overdue from the next day's start on.
    auto nextDay = calendar_.calendarAt(*due);
    UErrorCode status = U_ZERO_ERROR;
    // Adds a calendar day, not 24 hours, so a day with a clock change also ends at its midnight.
    // Due on March 4, the reminder is still on time at 23:59 and overdue from 00:00 on March 5.
    nextDay->add(UCAL_DATE, 1, status);
    const UDate end = nextDay->getTime(status);
    // If the calendar arithmetic fails, the reminder counts as not overdue.
    return U_SUCCESS(status) && fromUDate(end) <= clock_.now();
}

} // namespace jotwing
