#pragma once

#include "base/lifetime.h"
#include "base/log.h"
#include "base/published.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/main_queue.h"
#include "platform/reminder_store.h"
#include "windows/relative_date_formatter.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

struct RemindersBrowserServices {
    MainQueue& mainQueue;
    const Clock& clock;
    const CalendarContext& calendar;
    Log& log;
};

// The model behind one reminders browser window: the open reminders of the "Jotwing Inbox" list,
// found once at construction (never made here), and marking one complete or deleting it. The
// store is the window's own. A store without access leaves the list empty. Main thread only;
// the store's answers are moved to the main queue.
class RemindersViewModel {
public:
    RemindersViewModel(const RemindersBrowserServices& services, std::unique_ptr<ReminderStore> eventStore);
    ~RemindersViewModel();
    RemindersViewModel(const RemindersViewModel&) = delete;
    RemindersViewModel& operator=(const RemindersViewModel&) = delete;

    // By due moment: overdue first, undated last.
    Published<std::vector<Reminder>> reminders{std::vector<Reminder>()};
    // A message for the user about the last action; none when there is nothing to say.
    Published<std::optional<std::string>> notice{std::nullopt};

    const std::optional<ReminderList>& quillpadCalendar() const { return quillpadCalendar_; }

    void setupCalendar();
    void fetchReminders();
    void completeReminder(const Reminder& reminder);
    void deleteReminder(const Reminder& reminder);

    // The toolbar's count: "3 active".
    std::string countText() const;
    static constexpr std::string_view emptyTitle = "No reminders";
    static constexpr std::string_view emptyHint = "Say 'remind me to...' to create one";
    static std::string rowTitle(const Reminder& reminder);
    // The notes line, when there is one to show.
    static std::optional<std::string> rowNotes(const Reminder& reminder);
    // The due moment in the user's zone (the components are wall-clock Gregorian), if any; the
    // start of its day for a reminder without a time of day.
    std::optional<Instant> dueDate(const Reminder& reminder) const;
    // The due date and time in the user's locale, then relative to now, abbreviated
    // ("Mar 3, 2026, 5:00 PM · 2h ago"); for a reminder without a time of day its day, relative by
    // day ("Mar 4, 2026 · tomorrow"); none without a due date.
    std::optional<std::string> dueText(const Reminder& reminder) const;
    // By due moment, the earliest (the overdue ones) first, a day without a time of day at its
    // start; those without a due date last, in the order given.
    std::vector<Reminder> sortedByDueDate(std::vector<Reminder> list) const;
    // Red in the window: due before now and not completed; for a day without a time of day, once
    // that day has passed.
    bool isOverdue(const Reminder& reminder) const;

private:
    MainQueue& mainQueue_;
    const Clock& clock_;
    const CalendarContext& calendar_;
    Log& log_;
    std::unique_ptr<ReminderStore> eventStore_;
    std::optional<ReminderList> quillpadCalendar_;
    RelativeDateFormatter dates_;
    Lifetime lifetime_;
};

} // namespace jotwing
