// Due reminders end to end on real parts: the SQLite store, the freedesktop notification protocol
// on a private bus with a test notification service, and the store file watched for changes by
// another process. The scheduler's time is virtual; D-Bus traffic is waited for, bounded.
#include "app/due_reminder_scheduler.h"
#include "backends/desktop/qt_dbus_desktop_notifications.h"
#include "backends/desktop/sqlite_file_changes.h"
#include "stores/reminder_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_change_sources.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/private_dbus_bus.h"
#include "support/harness/test_notification_server.h"
#include "ui/notification_icon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the child gets
// this process's environment.
extern char** environ;

namespace jotwing::test {
namespace {

using std::chrono::minutes;

// What the test service says it can do. The two lists differ only in "body-markup", which decides
// whether the notes are escaped.
const QStringList kPlainCapabilities = {QStringLiteral("actions"), QStringLiteral("body")};
const QStringList kMarkupCapabilities = {QStringLiteral("actions"), QStringLiteral("body"),
                                         QStringLiteral("body-markup")};

// Two store objects work on the same files: `editor` changes reminders from outside, `store`
// belongs to the application under test. The scheduler hears of outside changes when a test calls
// storeChanges.announce(). Virtual time moves only when a test advances it, while D-Bus messages
// need real time, so waiting goes through pumpUntil.
class DueReminderNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.failure().empty()) << bus.failure();
        // Each test starts at nine in the morning, local time, on a whole minute; the due times
        // are counted from there.
        f.time.setNow(localTime(f.calendar, 2025, 11, 18, 9, 0));
        ReminderList list{"", std::string(ReminderEngine::inboxTitle), ReminderSource{"local", "Local"}};
        ASSERT_TRUE(editor.saveList(list));
        // Copied after the save, so that it has the identifier under which the store knows the
        // list.
        inbox = list;
    }

    // The scheduler uses the notification client, and the client uses a bus connection, so they
    // are taken down in that order, with the connections last.
    void TearDown() override {
        scheduler.reset();
        notifications.reset();
        server.reset();
        for (const auto& name : connections) QDBusConnection::disconnectFromBus(name);
    }

    // Remembers the name for TearDown. Qt returns the existing connection for a name already in
    // use, so a separate peer needs a name of its own.
    QDBusConnection connect(const QString& name) {
        connections.push_back(name);
        return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name);
    }

    void startServer(const QStringList& capabilities = kPlainCapabilities) {
        server = std::make_unique<TestNotificationServer>(bus.address(), capabilities);
        ASSERT_TRUE(server->started());
    }

    // The application starting: a store object, the notification client and the scheduler.
    void startApplication() {
        // Plays the application quitting. It must precede the new store, because the old scheduler
        // holds a reference to the one that the assignment below destroys.
        scheduler.reset();
        notifications.reset();
        store = std::make_unique<SqliteReminderStore>(f.files, f.log);
        // Numbered, so a restart gets a new connection ("client-1", then "client-2") and reaches
        // the bus as a new peer.
        clientName = QStringLiteral("client-%1").arg(++starts);
        QtDBusDesktopNotifications::Options options;
        options.desktopEntry = QStringLiteral("app.jotwing.Jotwing");
        options.icon = notificationIconFinder(QString::fromStdString(iconFolder.path().string()));
        notifications = std::make_unique<QtDBusDesktopNotifications>(connect(clientName), f.log, options);
        // f.time fills two of the services, so the current time and the delayed work move together
        // when a test advances it.
        scheduler = std::make_unique<DueReminderScheduler>(DueReminderServices{
            *store, *notifications, storeChanges, clockChanges, f.time, f.time, f.calendar, f.log, f.preferences,
            f.notifications});
        scheduler->setOpenRemindersBrowser([this] { ++browsersOpened; });
    }

    // Runs the virtual queue and Qt's event loop until `done`, for at most 30 s of real time.
    bool pumpUntil(const std::function<bool()>& done) {
        // The two sides feed each other: virtual work sends D-Bus calls, and their replies can
        // queue new virtual work, so the queue is run again on every turn. This does not advance
        // the virtual time.
        return processEventsUntil([&] {
            f.time.runUntilIdle();
            return done();
        });
    }
    // Returns as soon as the count is reached, so a test that forbids further calls has to check
    // the exact size itself.
    bool callsReach(std::size_t n) {
        return pumpUntil([&] { return server->calls.size() >= n; });
    }

    // The due time is relative to the virtual now: 5 at 9:00 means 9:05, and a negative number
    // means already overdue. Nothing tells a running scheduler about the new reminder.
    std::string add(const std::string& title, int dueInMinutes, const std::string& notes = "") {
        Reminder r;
        r.title = title;
        r.notes = notes;
        r.listIdentifier = inbox.identifier;
        r.dueDateComponents = ReminderEngine::dueDateComponents(f.time.now() + minutes(dueInMinutes), f.calendar);
        EXPECT_TRUE(editor.saveReminder(r));
        return r.identifier;
    }
    // Reads through `editor`, so it shows what the application has written to the store, not what
    // it holds in memory. A failed fetch or an id not found gives a default state, which looks
    // like a reminder never notified.
    DueNotificationState stateOf(const std::string& id) {
        std::optional<DueNotificationState> state;
        // The result is read right after the call, which relies on the callback having run by
        // then.
        editor.fetchDueReminders(inbox, [&](auto due) {
            for (const auto& d : due.value_or(std::vector<DueReminder>{}))
                if (d.identifier == id) state = d.notification;
        });
        return state.value_or(DueNotificationState{});
    }
    std::size_t logCount(std::string_view prefix) const {
        const auto lines = f.log.lines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
    }

    // Members rather than locals, because QCoreApplication keeps references to them; they are
    // declared before `app` so that they exist first and go last.
    int argc = 1;
    char programName[5] = "test";
    char* programArgs[2] = {programName, nullptr};
    QCoreApplication app{argc, programArgs};
    PrivateDbusBus bus;
    FakeFoundation f;
    TempDir iconFolder;
    // Declared after `f`, whose files and log it uses.
    SqliteReminderStore editor{f.files, f.log}; // another store object, as the browser or a capture
    ReminderList inbox;
    FakeStoreChanges storeChanges;
    FakeClockChanges clockChanges;
    std::unique_ptr<TestNotificationServer> server;
    std::unique_ptr<SqliteReminderStore> store;
    std::unique_ptr<QtDBusDesktopNotifications> notifications;
    std::unique_ptr<DueReminderScheduler> scheduler;
    std::vector<QString> connections;
    QString clientName;
    int starts = 0;
    int browsersOpened = 0;
};

struct MarkupCase {
    const char* name;
    QStringList capabilities;
    // The notes as they should stand in the notification's body, after the line with the due time.
    QString notesAsSent;
};

// The fixture is already a GoogleTest test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AtTheDueTime : public DueReminderNotificationsTest, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(AtTheDueTime, TheServiceReceivesTheNotificationOnce) {
    startServer(GetParam().capabilities);
    const auto id = add("shopping", 5, "<b>buy</b> milk & eggs");
    startApplication();
    // The reminder was saved before the start, so the count shows that the first load is finished
    // before time moves.
    ASSERT_TRUE(pumpUntil([&] { return scheduler->watchedCount() == 1; }));

    // 299 seconds lead to 9:04:59, one second before the due time, when nothing may be sent yet.
    // The next second makes it 9:05.
    f.time.advance(4 * 60 + 59);
    f.time.runUntilIdle();
    EXPECT_TRUE(server->calls.empty());
    f.time.advance(1);
    ASSERT_TRUE(callsReach(1));

    const auto& call = server->calls[0];
    EXPECT_EQ(call.appName, "Jotwing");
    // Zero asks for a new notification rather than the replacement of one already shown.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, "shopping");
    // Time has stood still since the reminder fell due, so the current time is also its due time.
    const QString due = QString::fromStdString(f.calendar.formatMediumDateShortTime(f.time.now()));
    EXPECT_EQ(call.body, "Due " + due + "\n" + GetParam().notesAsSent);
    // A flat list of keys and labels in turn. "default" is the action for a click on the
    // notification itself.
    EXPECT_EQ(call.actions, (QStringList{"default", "Open Reminders", "complete", "Complete", "snooze", "Snooze 10 min"}));
    // The name of the installed .desktop file, so that the desktop files them under Jotwing.
    EXPECT_EQ(call.hints.value("desktop-entry").toString(), "app.jotwing.Jotwing");
    // 1 is normal urgency, and the zero time-out below means that the notification does not expire
    // by itself.
    EXPECT_EQ(call.hints.value("urgency").toInt(), 1);
    EXPECT_EQ(call.expireTimeout, 0);

    // Recorded once shown: a restart does not repeat it.
    ASSERT_TRUE(pumpUntil([&] { return stateOf(id).notifiedDueDate.has_value(); }));
    startApplication();
    // That nothing is repeated cannot be waited for, so a second, overdue reminder is. Once it has
    // arrived, a count of exactly two shows that "shopping" was not sent again.
    add("marker", -1);
    storeChanges.announce();
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(server->calls[1].summary, "marker");
    EXPECT_EQ(server->calls.size(), 2u);
}

// A service that reads markup gets the user's text escaped; one that does not, unchanged.
INSTANTIATE_TEST_SUITE_P(
    Services, AtTheDueTime,
    ::testing::Values(MarkupCase{"plain", kPlainCapabilities, QStringLiteral("<b>buy</b> milk & eggs")},
                      MarkupCase{"markup", kMarkupCapabilities,
                                 QStringLiteral("&lt;b&gt;buy&lt;/b&gt; milk &amp; eggs")}),
    [](const auto& p) { return std::string(p.param.name); });

// A service finds an icon by name only where it is installed; run from the build folder,
// Jotwing's is not, and the service is given a file of it instead.
TEST_F(DueReminderNotificationsTest, TheIconIsTheInstalledOneOrElseAFileOfItThatShows) {
    // Both rounds share the fixture's store and clock; the data folder, service and application
    // are new in each.
    for (const bool installed : {true, false}) {
        TempDir data;
        if (installed) {
            // The place in the hicolor theme where an installed scalable icon is looked up.
            const auto icon = data.path() / "icons" / "hicolor" / "scalable" / "apps" / "jotwing.svg";
            std::filesystem::create_directories(icon.parent_path());
            std::ofstream(icon) << "<svg xmlns='http://www.w3.org/2000/svg'/>";
        }
        // A null array means that the variable was not set, an empty one that it was set to
        // nothing; the restore below keeps the two apart.
        const QByteArray home = qgetenv("XDG_DATA_HOME");
        const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.path().string()));
        // Points to a folder that does not exist, so an icon installed on the machine cannot turn
        // the second round into the first.
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString((data.path() / "none").string()));
        startServer();
        add(installed ? "installed" : "from the build folder", 5, "");
        startApplication();
        f.time.advance(5 * 60);
        // Kept in a variable, because a failing ASSERT returns at once and would leave the changed
        // environment to later tests.
        const bool called = callsReach(1);
        home.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", home);
        dirs.isNull() ? qunsetenv("XDG_DATA_DIRS") : qputenv("XDG_DATA_DIRS", dirs);
        ASSERT_TRUE(called);
        const QString icon = server->calls.back().icon;
        if (installed) {
            EXPECT_EQ(icon, "jotwing");
        } else {
            EXPECT_TRUE(icon.startsWith("file://")) << icon.toStdString();
            // A well-formed file address is not enough: the file must exist and load as a picture.
            EXPECT_FALSE(QImage(QUrl(icon).toLocalFile()).isNull()) << icon.toStdString();
        }
        scheduler.reset();
        notifications.reset();
        // make_unique builds the next server before the assignment drops this one, which would
        // still hold the service's name on the bus.
        server.reset();
        f.time.advance(60 * 60);
    }
}

TEST_F(DueReminderNotificationsTest, CompleteMarksTheReminderCompleteInTheStore) {
    startServer();
    const auto id = add("call mom", -1);
    add("later", 60);
    startApplication();
    ASSERT_TRUE(callsReach(1));
    const uint shown = server->calls[0].id;
    // The call reaches the service before the store records it, so this wait keeps that write from
    // mixing with the completion that follows.
    ASSERT_TRUE(pumpUntil([&] { return stateOf(id).notifiedDueDate.has_value(); }));

    server->invokeAction(shown, "complete");
    ASSERT_TRUE(pumpUntil([&] { return editor.reminderWithIdentifier(id)->isCompleted; }));
    EXPECT_EQ(editor.reminderWithIdentifier(id)->title, "call mom");
    EXPECT_TRUE(f.log.contains("✅ Reminder completed: reminder " + id));
    // Completing also withdraws the notification, and only the one that was acted on.
    ASSERT_TRUE(pumpUntil([&] { return !server->closedByClient.empty(); }));
    EXPECT_EQ(server->closedByClient, std::vector<uint>{shown});

    // Nothing more of it; the other one still comes.
    f.time.advance(3600);
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(server->calls[1].summary, "later");
}

TEST_F(DueReminderNotificationsTest, SnoozeNotifiesAgainTenMinutesLaterAlsoAfterARestart) {
    startServer();
    const auto id = add("stretch", 0);
    startApplication();
    ASSERT_TRUE(callsReach(1));
    ASSERT_TRUE(pumpUntil([&] { return stateOf(id).notifiedDueDate.has_value(); }));

    server->invokeAction(server->calls[0].id, "snooze");
    ASSERT_TRUE(pumpUntil([&] { return stateOf(id).snoozedUntil.has_value(); }));
    // The ten minutes count from the moment of the action, 9:00 here, so the next notification is
    // due at 9:10.
    EXPECT_EQ(stateOf(id).snoozedUntil, f.time.now() + minutes(10));

    // 599 seconds lead to 9:09:59, which is still too early; one more second brings the second
    // call.
    f.time.advance(9 * 60 + 59);
    f.time.runUntilIdle();
    EXPECT_EQ(server->calls.size(), 1u);
    f.time.advance(1);
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(server->calls[1].summary, "stretch");

    // Snoozed again; the application quits and starts again before the ten minutes are over.
    ASSERT_TRUE(pumpUntil([&] { return !stateOf(id).snoozedUntil.has_value(); }));
    server->invokeAction(server->calls[1].id, "snooze");
    ASSERT_TRUE(pumpUntil([&] { return stateOf(id).snoozedUntil.has_value(); }));
    // Snoozed at 9:10 until 9:20: the restart happens at 9:14, 359 more seconds give 9:19:59, and
    // the last second brings the third call. The time must therefore come from the store, as the
    // first scheduler is gone.
    f.time.advance(4 * 60);
    startApplication();
    f.time.advance(5 * 60 + 59);
    f.time.runUntilIdle();
    EXPECT_EQ(server->calls.size(), 2u);
    f.time.advance(1);
    ASSERT_TRUE(callsReach(3));
    EXPECT_EQ(server->calls[2].summary, "stretch");
}

TEST_F(DueReminderNotificationsTest, OnlyTheServicesOwnSignalsCountAndADeletedRemindersActionDoesNothing) {
    startServer();
    // Notifications are sent in due order, so the offsets -3, -2 and -1 make calls 0, 1 and 2
    // these three reminders.
    const auto forgedOn = add("call mom", -3);
    const auto deleted = add("deleted meanwhile", -2);
    add("marker", -1);
    startApplication();
    ASSERT_TRUE(callsReach(3));
    ASSERT_TRUE(pumpUntil([&] { return stateOf(forgedOn).notifiedDueDate.has_value(); }));

    // Another client of the bus claims the user completed it: to everyone, then to us alone.
    QDBusConnection rogue = connect(QStringLiteral("rogue"));
    // The signal carries the notification's id and the action's key, the same values that the real
    // service would send.
    const QVariantList forgedArgs = {server->calls[0].id, QStringLiteral("complete")};
    auto broadcast = QDBusMessage::createSignal(TestNotificationServer::path, TestNotificationServer::service,
                                                QStringLiteral("ActionInvoked"));
    broadcast.setArguments(forgedArgs);
    ASSERT_TRUE(rogue.send(broadcast));
    // Addressed to the application's unique bus name, so it arrives without depending on a match
    // rule. The forged signal must therefore be told apart by its sender.
    auto direct = QDBusMessage::createTargetedSignal(QDBusConnection(clientName).baseService(),
                                                     TestNotificationServer::path, TestNotificationServer::service,
                                                     QStringLiteral("ActionInvoked"));
    direct.setArguments(forgedArgs);
    ASSERT_TRUE(rogue.send(direct));
    // A round trip: the bus has passed the forged signals on before the service's own below.
    ASSERT_TRUE(rogue.interface()->isServiceRegistered(TestNotificationServer::service).value());

    // The user deletes a reminder in the browser, then presses "Complete" on its notification.
    ASSERT_TRUE(editor.removeReminder(*editor.reminderWithIdentifier(deleted)));
    server->invokeAction(server->calls[1].id, "complete");
    server->invokeAction(server->calls[2].id, "default"); // the service's signals keep their order
    // The "default" action was sent last, so its effect shows that the "complete" before it has
    // been dealt with. Only then do the checks for no effect mean anything.
    ASSERT_TRUE(pumpUntil([&] { return browsersOpened == 1; }));

    EXPECT_FALSE(editor.reminderWithIdentifier(forgedOn)->isCompleted);
    // The late action must not bring the deleted reminder back.
    EXPECT_FALSE(editor.reminderWithIdentifier(deleted));
    EXPECT_EQ(logCount("✅ Reminder completed"), 0u);
    EXPECT_EQ(logCount("❌"), 0u);
}

TEST_F(DueReminderNotificationsTest, WithoutAServiceItIsLoggedOnceAndTheRemindersWaitForOne) {
    const auto first = add("water plants", -1);
    add("call back", 2);
    startApplication();
    ASSERT_TRUE(pumpUntil([&] { return logCount("⚠️ Desktop notifications unavailable") == 1; }));
    // Passes the due time of "call back" at 9:02, so a second reminder has fallen due without a
    // service, and still there is only one line in the log.
    f.time.advance(5 * 60);
    f.time.runUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(logCount("⚠️ Desktop notifications unavailable"), 1u);
    EXPECT_TRUE(f.log.hasWarning("Desktop notifications unavailable: no notification service is running"));
    EXPECT_FALSE(stateOf(first).notifiedDueDate) << "never shown, so still due";

    // A notification daemon starts: both are shown, in due order.
    startServer();
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(server->calls[0].summary, "water plants");
    EXPECT_EQ(server->calls[1].summary, "call back");
    ASSERT_TRUE(pumpUntil([&] { return stateOf(first).notifiedDueDate.has_value(); }));
}

TEST_F(DueReminderNotificationsTest, AReminderSavedByAnotherProcessIsNotifiedWithoutPolling) {
    startServer();
    startApplication();
    SqliteFileChanges changes(store->file(), f.log);
    // The scheduler of the application listens to the real watcher instead of the test's.
    scheduler.reset();
    scheduler = std::make_unique<DueReminderScheduler>(
        DueReminderServices{*store, *notifications, changes, clockChanges, f.time, f.time, f.calendar, f.log,
                            f.preferences, f.notifications});
    f.time.runUntilIdle();
    // Starts from an empty store, so the notification at the end can only come from the row
    // inserted below.
    EXPECT_EQ(scheduler->watchedCount(), 0u);

    // The sqlite3 shell, another process, adds a reminder that is already due.
    const auto due = ReminderEngine::dueDateComponents(f.time.now() - minutes(1), f.calendar);
    const std::string sql = "INSERT INTO reminders (id, list_id, title, due_year, due_month, due_day, "
                            "due_hour, due_minute) VALUES ('from-shell', '" +
                            inbox.identifier + "', 'from the shell', " + std::to_string(due.year) + ", " +
                            std::to_string(due.month) + ", " + std::to_string(due.day) + ", " +
                            std::to_string(*due.hour) + ", " + std::to_string(*due.minute) + ");";
    // "-bail" stops at the first error, and the time-out makes the shell wait up to 5000 ms for a
    // locked database instead of failing at once.
    std::vector<std::string> args = {"/usr/bin/sqlite3", "-bail", "-cmd", ".timeout 5000", store->file().string(), sql};
    // posix_spawn takes an array of mutable strings that ends with a null pointer. The pointers
    // lead into `args`, which must not change until the call is made.
    std::vector<char*> pointers;
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ), 0);
    int status = 0;
    // Blocking is fine here, because the shell needs nothing from this process's event loop.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The test makes no announcement and advances no time, so the call has to come from the
    // watcher seeing the file change.
    ASSERT_TRUE(callsReach(1));
    EXPECT_EQ(server->calls[0].summary, "from the shell");
}

} // namespace
} // namespace jotwing::test
