/*
 * Saves captured reminders into one inbox list of a ReminderStore and reports each attempt as a
 * SaveOutcome. checkAuthorization leads to setupCalendar, which finds or makes the list and caches
 * it in quillpadCalendar_; createReminder depends on that cache and runs the same path again while
 * it is empty. The cause of a failed list creation waits in setupFailure_, so that createReminder
 * can put it into the outcome. Due moments become wall-clock fields before they are stored.
 */
#include "stores/reminder_engine.h"

#include <unicode/gregocal.h>

namespace jotwing {

ReminderEngine::ReminderEngine(ReminderStore& eventStore, const CalendarContext& calendar, MainQueue& mainQueue,
                               Log& log, Alerts& alerts, Desktop& desktop)
    : eventStore_(eventStore), calendar_(calendar), mainQueue_(mainQueue), log_(log), alerts_(alerts),
      desktop_(desktop) {
    checkAuthorization();
}

void ReminderEngine::checkAuthorization() {
    // Cleared first, so that a reason from an earlier try is not reported for this one, for
    // example when access is now missing and no list creation is tried.
    setupFailure_.reset();
    const int status = eventStore_.authorizationStatus();
    log_.debug("📋 Reminders authorization status: " + std::to_string(status));
    if (status == ReminderAuthorization::fullAccess) {
        setupCalendar();
    } else {
        log_.warning("⚠️ Reminders not authorized yet");
    }
}

std::optional<ReminderList> ReminderEngine::findInbox(const std::vector<ReminderList>& lists) {
    for (const auto& list : lists)
        if (list.title == inboxTitle) return list;
    return std::nullopt;
}

void ReminderEngine::setupCalendar() {
    if (auto found = findInbox(eventStore_.reminderLists())) {
        quillpadCalendar_ = std::move(found);
        return;
    }
    ReminderList list;
    list.title = std::string(inboxTitle);
    // A new list borrows the source of the default list, since a store may refuse a list without
    // one, as the SQLite store does.
    if (auto defaultList = eventStore_.defaultListForNewReminders()) list.source = defaultList->source;
    if (auto saved = eventStore_.saveList(list)) {
        // saveList has filled in the identifier by now, which createReminder puts on each
        // reminder, so the cache is set only after a successful save.
        quillpadCalendar_ = std::move(list);
        log_.info("Created Jotwing Inbox calendar");
    } else {
        log_.error("Failed to create calendar: " + saved.errorDescription);
        setupFailure_ = saved.errorDescription;
    }
}

DueDateComponents ReminderEngine::dueDateComponents(Instant due, const CalendarContext& calendar, bool withTimeOfDay) {
    // Gregorian fields in the user's zone: the components carry no calendar, and whoever reads
    // them back takes them as Gregorian, whatever calendar the user's locale prefers.
    UErrorCode status = U_ZERO_ERROR;
    // With a zone two hours ahead of UTC, 23:30 UTC on 5 March gives 6 March, 01:30.
    icu::GregorianCalendar gregorian(*calendar.timeZone(), icu::Locale::getRoot(), status);
    gregorian.setTime(toUDate(due), status);
    auto field = [&](UCalendarDateFields f) { return gregorian.get(f, status); };
    DueDateComponents c;
    // Years before the common era would read as positive; the parser never makes them.
    c.year = field(UCAL_EXTENDED_YEAR);
    // ICU counts months from 0, so March comes as 2 and is stored as 3.
    c.month = field(UCAL_MONTH) + 1;
    c.day = field(UCAL_DATE);
    // Without a time of day both fields stay empty, which the store keeps apart from midnight.
    if (withTimeOfDay) {
        c.hour = field(UCAL_HOUR_OF_DAY);
        c.minute = field(UCAL_MINUTE);
    }
    return c;
}

SaveOutcome ReminderEngine::createReminder(std::string_view title, std::string_view notes, std::optional<Instant> due,
                                           bool dueHasTimeOfDay) {
    log_.info("🔔 Creating reminder: " + loggedText(log_, title));
    if (!quillpadCalendar_) {
        // Another try at each save while no list is cached, so a list that has become available
        // since the last try is picked up here.
        checkAuthorization();
        if (!quillpadCalendar_) {
            log_.error("❌ Jotwing calendar not available - permission not granted");
            if (failureAlerts_) mainQueue_.post(lifetime_.guard([this] { showRemindersPermissionAlert(); }));
            // The real cause where there is one: the store's (a file that cannot be used) or the
            // list's creation.
            std::string why = "the list \"" + std::string(inboxTitle) + "\" is not available";
            if (auto reason = eventStore_.unavailableReason()) why = *reason;
            else if (setupFailure_) why = "the list \"" + std::string(inboxTitle) + "\" could not be made: " + *setupFailure_;
            return SaveOutcome::failure(SavePlace::reminderStore, why);
        }
    }

    Reminder reminder;
    reminder.title = std::string(title);
    reminder.notes = std::string(notes);
    reminder.listIdentifier = quillpadCalendar_->identifier;
    if (due) {
        reminder.dueDateComponents = dueDateComponents(*due, calendar_, dueHasTimeOfDay);
        if (dueHasTimeOfDay) log_.debug("📅 Due date set to: " + CalendarContext::describeUTC(*due));
        else log_.debug("📅 Due date set to: " + calendar_.formatFixed(*due, "yyyy-MM-dd") + ", no time of day");
    }

    if (auto saved = eventStore_.saveReminder(reminder)) {
        log_.debug("✅ Reminder created successfully: " + loggedText(log_, title));
        log_.info("✅ Reminder created: " + loggedText(log_, title));
        return SaveOutcome::success(SavePlace::reminderStore);
    } else {
        log_.error("❌ Failed to create reminder: " + saved.errorDescription);
        return SaveOutcome::failure(SavePlace::reminderStore, saved.errorDescription);
    }
}

void ReminderEngine::showRemindersPermissionAlert() {
    AlertRequest alert;
    alert.style = AlertStyle::warning;
    alert.message = "Reminders Unavailable";
    alert.informativeText = "Jotwing could not save the reminder: its list \"" + std::string(inboxTitle) +
                            "\" is not available.\n\n" + desktop_.settingsInstructions(SettingsPane::reminders);
    const bool panel = desktop_.hasSettingsPane(SettingsPane::reminders);
    alert.buttons = panel ? std::vector<std::string>{"Open Settings", "Cancel"} : std::vector<std::string>{"OK"};
    // Button 0 is "Open Settings" only when there is a panel; otherwise it is "OK", which must
    // open nothing.
    if (alerts_.runModal(alert) == 0 && panel) desktop_.openSettingsPane(SettingsPane::reminders);
}

} // namespace jotwing
