#pragma once

#include "base/lifetime.h"

#include "base/log.h"
#include "base/time.h"
#include "platform/alerts.h"
#include "platform/calendar_context.h"
#include "platform/desktop.h"
#include "platform/main_queue.h"
#include "platform/reminder_store.h"
#include "stores/save_outcome.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// Turns a parsed reminder into a reminder in the "Jotwing Inbox" list of the reminder store,
// finding or making that list. Main thread only. The store is this engine's own object.
class ReminderEngine {
public:
    static constexpr std::string_view inboxTitle = "Jotwing Inbox";

    // Runs `checkAuthorization` once.
    ReminderEngine(ReminderStore& eventStore, const CalendarContext& calendar, MainQueue& mainQueue, Log& log,
                   Alerts& alerts, Desktop& desktop);
    ReminderEngine(const ReminderEngine&) = delete;
    ReminderEngine& operator=(const ReminderEngine&) = delete;

    void checkAuthorization();
    void setupCalendar();
    // A due moment without a time of day (`dueHasTimeOfDay` false) is stored as its day alone.
    SaveOutcome createReminder(std::string_view title, std::string_view notes, std::optional<Instant> due,
                               bool dueHasTimeOfDay = true);
    void showRemindersPermissionAlert();
    // Whether a reminder that cannot be created also brings up the alert; off where the caller
    // tells the user itself.
    void setFailureAlerts(bool shown) { failureAlerts_ = shown; }

    const std::optional<ReminderList>& quillpadCalendar() const { return quillpadCalendar_; }

    // The list the system uses: the first, in the store's order, titled exactly "Jotwing Inbox".
    static std::optional<ReminderList> findInbox(const std::vector<ReminderList>& lists);
    // The wall-clock components of `due` in the user's zone, seconds dropped; its day alone
    // without `withTimeOfDay`.
    static DueDateComponents dueDateComponents(Instant due, const CalendarContext& calendar, bool withTimeOfDay = true);

private:
    ReminderStore& eventStore_;
    const CalendarContext& calendar_;
    MainQueue& mainQueue_;
    Log& log_;
    Alerts& alerts_;
    Desktop& desktop_;
    std::optional<ReminderList> quillpadCalendar_;
    bool failureAlerts_ = true;
    std::optional<std::string> setupFailure_; // why the last try to make the list failed
    Lifetime lifetime_;
};

} // namespace jotwing
