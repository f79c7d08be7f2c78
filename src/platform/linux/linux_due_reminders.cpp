/*
 * Wires a due-reminder scheduler to its own store, the session bus's notifications, and watchers
 * for the store file and the clock.
 */
#include "platform/linux/linux_due_reminders.h"

namespace jotwing {

// Member order matters: storeChanges_ asks store_ for its file, and scheduler_ comes last because
// it is given the other four.
LinuxDueReminders::LinuxDueReminders(FileSystem& files, MainQueue& mainQueue, Clock& clock,
                                     const CalendarContext& calendar, Log& log, Preferences& preferences,
                                     NotificationCenter& notificationCenter, const std::string& desktopEntry)
    : store_(files, log),
      notifications_(QDBusConnection::sessionBus(), log,
                     QtDBusDesktopNotifications::Options{QStringLiteral("Jotwing"), QString::fromStdString(desktopEntry)}), storeChanges_(store_.file(), log),
      clockChanges_(log),
      scheduler_(DueReminderServices{store_, notifications_, storeChanges_, clockChanges_, mainQueue, clock, calendar,
                                     log, preferences, notificationCenter}) {}

} // namespace jotwing
