/*
 * Runs LinuxClockChanges on a private message bus and checks which PrepareForSleep signals it
 * turns into a ClockChange. Named connections to that bus play logind, a stranger and the
 * application, and TearDown drops them before the bus goes away. The first test proves that
 * something did not arrive, so it relies on the bus keeping signals in order and ends with a
 * marker. The second hands over a connection that was never opened and checks what is still
 * watched and what is logged.
 */
#include "backends/desktop/linux_clock_changes.h"
#include "support/fakes/captured_log.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/harness/private_dbus_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <gtest/gtest.h>

namespace jotwing::test {
namespace {

// The wall clock being set is not exercised here: setting it would move the clock of the whole
// machine under every other test.
class LinuxClockChangesTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Qt keeps connections by name for the whole process: a later test asking for the same
        // name would get this one, tied to a dead bus.
        for (const auto& name : connections) QDBusConnection::disconnectFromBus(name);
    }
    QDBusConnection connect(const QString& name) {
        connections.push_back(name);
        return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name);
    }
    static QDBusMessage prepareForSleep(bool start) {
        auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                 QStringLiteral("org.freedesktop.login1.Manager"),
                                                 QStringLiteral("PrepareForSleep"));
        signal << start;
        return signal;
    }

    // QCoreApplication keeps referring to argc and the argument array, so they are members
    // declared before it and outlive it.
    int argc = 1;
    char programName[5] = "test";
    char* programArgs[2] = {programName, nullptr};
    QCoreApplication app{argc, programArgs};
    PrivateDbusBus bus; // stands in for the system bus
    CapturedLog log;
    std::vector<QString> connections;
};

TEST_F(LinuxClockChangesTest, WakingFromSleepIsAnnouncedFromLogindOnly) {
    ASSERT_TRUE(bus.failure().empty()) << bus.failure();
    QDBusConnection logind = connect(QStringLiteral("logind"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    LinuxClockChanges changes(log, connect(QStringLiteral("application")));
    EXPECT_TRUE(changes.watchesWallClock());
    EXPECT_TRUE(changes.watchesSleep());
    EXPECT_TRUE(log.lines().empty());
    std::vector<ClockChange> seen;
    auto sub = changes.observeClockChanges([&](ClockChange c) { seen.push_back(c); });

    // Someone else on the bus pretends the machine woke up.
    QDBusConnection rogue = connect(QStringLiteral("rogue"));
    // False is the value that means waking, so only the sender tells this signal from a real one.
    ASSERT_TRUE(rogue.send(prepareForSleep(false)));
    // This blocking call is also a barrier: the bus handles one connection's messages in order, so
    // the forged signal has been passed on before logind sends anything.
    ASSERT_TRUE(rogue.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value());

    // Going to sleep is not waking; waking is, once. A name taken afterwards marks the end: the
    // bus passes it on after logind's signals.
    bool marked = false;
    // The marker is watched on the connection that `changes` uses, because the order of arrival
    // holds only within one connection.
    QDBusServiceWatcher marker(QStringLiteral("org.test.Marker"), QDBusConnection(QStringLiteral("application")),
                               QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&marker, &QDBusServiceWatcher::serviceRegistered, &marker, [&] { marked = true; });
    ASSERT_TRUE(logind.send(prepareForSleep(true)));
    ASSERT_TRUE(logind.send(prepareForSleep(false)));
    ASSERT_TRUE(logind.send(prepareForSleep(true)));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.test.Marker")));
    ASSERT_TRUE(processEventsUntil([&] { return marked; }));
    // One more pass delivers what is still queued, so a surplus announcement would be counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<ClockChange>{ClockChange::resumedFromSleep});
}

TEST_F(LinuxClockChangesTest, WithoutASystemBusTheClockIsStillWatchedAndTheGapLogged) {
    // Looking up a name that nobody opened gives a connection that is not connected.
    LinuxClockChanges changes(log, QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_TRUE(changes.watchesWallClock());
    EXPECT_FALSE(changes.watchesSleep());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("⚠️ Cannot watch for waking from sleep: no system bus")) << log.lines()[0];
    EXPECT_EQ(log.entries()[0].level, LogLevel::warning) << "reminders are still told, only late after a sleep";
}

} // namespace
} // namespace jotwing::test
