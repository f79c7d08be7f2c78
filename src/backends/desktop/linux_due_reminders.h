#pragma once

#include "app/due_reminder_scheduler.h"
#include "backends/desktop/eds_reminder_store.h"
#include "backends/desktop/linux_clock_changes.h"
#include "backends/desktop/linux_reminder_stores.h"
#include "backends/desktop/qt_dbus_desktop_alarm_service.h"
#include "backends/desktop/qt_dbus_desktop_notifications.h"
#include "backends/desktop/sqlite_file_changes.h"
#include "base/app_events.h"
#include "base/log.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/main_queue.h"
#include "platform/preferences.h"
#include "stores/combined_reminder_store.h"

#include <string>

namespace jotwing {

// Due reminders as the application runs them: the scheduler over a store object of its own (both
// places of reminders), the session's notification service, the changes of Jotwing's store file and
// of the desktop's task lists, the clock's, and the desktop's alarm service, which tells the
// reminders of the desktop's task lists that carry its alarms. Made on the main
// thread after the QApplication; notifies from then on.
class LinuxDueReminders {
public:
    // `desktopEntry`: the application's .desktop file name without the suffix, which the
    // notifications name so that the desktop shows them under the application.
    LinuxDueReminders(LinuxReminderStores& stores, AppEvents& notificationCenter, MainQueue& mainQueue,
                      Clock& clock, const CalendarContext& calendar, Log& log, Preferences& preferences,
                      const std::string& desktopEntry, std::function<QString(const QString&)> notificationIcon);

    DueReminderScheduler& scheduler() { return scheduler_; }

private:
    std::unique_ptr<ReminderStore> store_;
    QtDBusDesktopNotifications notifications_;
    SqliteFileChanges fileChanges_;
    EdsTaskListChanges taskListChanges_;
    JoinedStoreChanges storeChanges_;
    LinuxClockChanges clockChanges_;
    QtDBusDesktopAlarmService desktopAlarms_;
    DueReminderScheduler scheduler_;
    Subscription placeChanged_;
};

} // namespace jotwing
