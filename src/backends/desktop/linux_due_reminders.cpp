/*
 * Wires the due-reminder scheduler to its desktop services and holds them all together. Changes of
 * the store file and of the task lists are joined into one source for the scheduler, which gets
 * the clock's changes beside it. A change of the place where reminders are saved makes the
 * scheduler reload.
 */
#include "backends/desktop/linux_due_reminders.h"

#include "capture/notification_names.h"

namespace jotwing {

// Members are built in the order the header declares them, not the order written here: the
// scheduler takes references to those before it, so it must stay after them, and placeChanged_,
// whose handler calls the scheduler, must stay last.
LinuxDueReminders::LinuxDueReminders(LinuxReminderStores& stores, AppEvents& notificationCenter,
                                     MainQueue& mainQueue, Clock& clock, const CalendarContext& calendar, Log& log,
                                     Preferences& preferences, const std::string& desktopEntry,
                                     std::function<QString(const QString&)> notificationIcon)
    : store_(stores.makeStore()),
      notifications_(QDBusConnection::sessionBus(), log,
                     QtDBusDesktopNotifications::Options{QStringLiteral("Jotwing"), QString::fromStdString(desktopEntry),
                                                         std::move(notificationIcon)}),
      fileChanges_(stores.embeddedFile(), log), taskListChanges_(stores.taskLists()),
      storeChanges_(fileChanges_, taskListChanges_), clockChanges_(log),
      desktopAlarms_(QDBusConnection::sessionBus(), log),
      scheduler_(DueReminderServices{*store_, notifications_, storeChanges_, clockChanges_, mainQueue, clock, calendar,
                                     log, preferences, notificationCenter, &desktopAlarms_}),
      placeChanged_(notificationCenter.addObserver(NotificationName::saveRemindersToChanged,
                                                   [this] { scheduler_.reload(); })) {}

} // namespace jotwing
