// The due-reminder assembly the application runs, on the session and system buses it finds in
// its environment (private buses here), with real time and the Qt main queue.
#include "backends/desktop/linux_due_reminders.h"
#include "backends/desktop/linux_reminder_stores.h"
#include "backends/desktop/qt_main_queue.h"
#include "capture/preference_keys.h"
#include "stores/reminder_engine.h"
#include "stores/reminder_place.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/temp_file_system.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/harness/private_dbus_bus.h"
#include "support/harness/test_notification_server.h"
#include "ui/notification_icon.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace jotwing::test {
namespace {

// Follows one reminder through its life: stored while nothing watches, notified at start, opened
// by a click, moved to a new due time, notified again and completed from the notification.
TEST(LinuxDueReminders, AReminderDueWhileTheApplicationWasNotRunningIsNotifiedAtStartAndCompleted) {
    PrivateDbusBus session;
    PrivateDbusBus system;
    ASSERT_TRUE(session.failure().empty() && system.failure().empty()) << session.failure() << system.failure();
    // Read by Qt when the default buses are first used, which is below.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().c_str(), 1);

    int argc = 1;
    char programName[5] = "test";
    char* programArgs[2] = {programName, nullptr};
    QCoreApplication app(argc, programArgs);
    TempFileSystem files;
    CapturedLog log;
    SystemClock clock;
    QtMainQueue queue;
    const CalendarContext calendar = fixedCalendar();
    MemoryPreferences preferences;
    AppEvents notificationCenter;

    std::string id;
    {
        // The inner block closes this store before the assembly is built, so the overdue reminder
        // can only be found by reading the files at start.
        SqliteReminderStore editor(files, log);
        ReminderList inbox{"", std::string(ReminderEngine::inboxTitle), editor.defaultListForNewReminders()->source};
        ASSERT_TRUE(editor.saveList(inbox));
        Reminder r;
        r.title = "pay rent";
        r.listIdentifier = inbox.identifier;
        // Two hours in the past, so it is due at once and the test needs no real waiting.
        r.dueDateComponents = ReminderEngine::dueDateComponents(clock.now() - std::chrono::hours(2), calendar);
        ASSERT_TRUE(editor.saveReminder(r));
        // Kept to find the same reminder later through another store object.
        id = r.identifier;
    }
    // Started before the assembly, which sends its first notification as soon as it runs.
    TestNotificationServer server(session.address(), {"actions", "body"});
    ASSERT_TRUE(server.started());

    {
        // Set before the stores are built, since they are given these preferences.
        preferences.setString(PreferenceKey::saveRemindersTo, std::string(ReminderPlace::jotwingOnly));
        LinuxReminderStores stores(files, preferences, queue, clock, calendar, log, [](const std::string&) {});
        // Declared after the stores it uses, so it is destroyed first; the block ends both before
        // the bus connections are dropped.
        LinuxDueReminders dueReminders(stores, notificationCenter, queue, clock, calendar, log, preferences,
                                       "app.jotwing.Example", notificationIconFinder());
        int opened = 0;
        dueReminders.scheduler().setOpenRemindersBrowser([&] { ++opened; });
        // Queue work and bus messages are handled by the Qt event loop, so it has to run while the
        // test waits.
        ASSERT_TRUE(processEventsUntil([&] { return server.calls.size() == 1; }));
        EXPECT_EQ(server.calls[0].summary, "pay rent");
        EXPECT_EQ(server.calls[0].hints.value("desktop-entry").toString(), "app.jotwing.Example");
        EXPECT_FALSE(log.hasWarning("Cannot watch for waking from sleep")) << "the system bus was there";

        // In the desktop notification protocol, "default" is the action of clicking the
        // notification itself.
        server.invokeAction(server.calls[0].id, "default");
        ASSERT_TRUE(processEventsUntil([&] { return opened == 1; }));
        SqliteReminderStore check(files, log);
        server.invokeAction(server.calls[0].id, "complete"); // closed already: ignored
        // Emptied so that the next wait for a size of 1 counts only the notification of the moved
        // reminder.
        server.calls.clear();
        // A second notification of the same reminder never comes; completing through a fresh one does.
        Reminder again = *check.reminderWithIdentifier(id);
        // The new time differs from the first one and is also past, so the reminder is due again
        // immediately.
        again.dueDateComponents = ReminderEngine::dueDateComponents(clock.now() - std::chrono::minutes(1), calendar);
        ASSERT_TRUE(check.saveReminder(again)); // moved: due again, seen through the file watch
        ASSERT_TRUE(processEventsUntil([&] { return server.calls.size() == 1; }));
        server.invokeAction(server.calls[0].id, "complete");
        // Asks the separate store, so the completion must have reached the files and not just the
        // scheduler's memory.
        ASSERT_TRUE(processEventsUntil([&] { return check.reminderWithIdentifier(id)->isCompleted; }));
    }
    // Qt holds the default connections for the whole process; they are dropped here because they
    // lead to private buses that end with this test.
    QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name());
    QDBusConnection::disconnectFromBus(QDBusConnection::systemBus().name());
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

} // namespace
} // namespace jotwing::test
