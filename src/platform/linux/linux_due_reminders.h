#pragma once

#include "app/due_reminder_scheduler.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/linux/linux_clock_changes.h"
#include "platform/linux/qt_dbus_desktop_notifications.h"
#include "platform/linux/sqlite_file_changes.h"
#include "platform/log.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/preferences.h"
#include "stores/sqlite_reminder_store.h"

#include <string>

namespace jotwing {

// Due reminders as the application runs them: the scheduler over a store object of its own, the
// session's notification service, the store file's changes and the clock's. Made on the main
// thread after the QApplication; notifies from then on.
class LinuxDueReminders {
public:
    // `desktopEntry`: the application's .desktop file name without the suffix, which the
    // notifications name so that the desktop shows them under the application.
    LinuxDueReminders(FileSystem& files, MainQueue& mainQueue, Clock& clock, const CalendarContext& calendar, Log& log,
                      Preferences& preferences, NotificationCenter& notificationCenter,
                      const std::string& desktopEntry);

    DueReminderScheduler& scheduler() { return scheduler_; }

private:
    SqliteReminderStore store_;
    QtDBusDesktopNotifications notifications_;
    SqliteFileChanges storeChanges_;
    LinuxClockChanges clockChanges_;
    DueReminderScheduler scheduler_;
};

} // namespace jotwing
