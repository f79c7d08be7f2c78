/*
 * Checks DBusAppActivation over a private session bus: a primary instance lives in this process,
 * and requests reach it from a second connection, from child processes or from its own static
 * send. The service runs on the test's thread, so waiting for a caller means running the Qt event
 * loop; a plain blocking wait would keep the service from answering. A reply does not mean that
 * the handler has run, since that happens on a later turn. Tests therefore wait for a counter to
 * move, or process pending events before they assert that nothing ran.
 */
#include "backends/desktop/dbus_app_activation.h"
#include "support/fakes/captured_log.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/harness/child_process.h"
#include "support/harness/private_dbus_session.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>
#include <utility>
#include <string>
#include <optional>
#include <unistd.h>

namespace jotwing {
namespace {

using test::ChildProcess;
using test::PrivateDbusSession;

// One private bus for the whole program: Qt keeps its session connection for the process.
// It admits other users' processes, so that the service's own check can be seen at work.
class BusEnvironment final : public ::testing::Environment {
public:
    // The bus comes first, before anything in the process can open Qt's session connection, which
    // is then kept for good.
    void SetUp() override {
        bus = std::make_unique<PrivateDbusSession>(PrivateDbusSession::Options{true, {}});
        // QCoreApplication keeps references to argc and argv, so both must live as long as it
        // does; locals of this function would not.
        static int argc = 1;
        static char name[] = "dbus_app_activation_test";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The reverse of SetUp: the application goes while its bus is still there.
    void TearDown() override {
        app.reset();
        bus.reset();
    }
    // Static, so that fixtures can reach them through the class. They are null outside the span
    // between SetUp and TearDown.
    static inline std::unique_ptr<PrivateDbusSession> bus;
    static inline std::unique_ptr<QCoreApplication> app;
};
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

constexpr char kId[] = "app.jotwing.Jotwing";

// GoogleTest makes a new fixture object for each test, so the counters and the log start empty.
// The bus is shared, which is why a test must leave no name claimed behind.
class DBusAppActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BusEnvironment::bus->started()) << BusEnvironment::bus->error();
        // A connection apart from the session connection that the service uses, so requests really
        // cross the bus between two peers.
        client = QDBusConnection::connectToBus(QString::fromStdString(BusEnvironment::bus->address()),
                                               QStringLiteral("client"));
        ASSERT_TRUE(client.isConnected());
    }
    // Qt hands out an existing connection again when its name is reused, so the name is given up
    // for the next test to get a fresh one.
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

    // A primary instance whose handlers count the requests.
    std::unique_ptr<DBusAppActivation> primary(const std::string& id = kId) {
        auto activation = std::make_unique<DBusAppActivation>(id, log);
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_EQ(activation->claim(), DBusAppActivation::Claim::primary);
        // The handlers stand in the order activate, toggle, flow. They capture the fixture, so the
        // returned object must not outlive the test.
        activation->setHandlers({[this] { ++activations; }, [this] { ++toggles; }, [this] { ++flows; }});
        return activation;
    }

    // Derives the address from the id with the same functions that the service offers, so a call
    // to another id needs only the last argument.
    QDBusMessage call(const QString& method, const QVariantList& args, const std::string& id = kId) {
        auto message = QDBusMessage::createMethodCall(DBusAppActivation::serviceName(id),
                                                      DBusAppActivation::objectPath(id),
                                                      QStringLiteral("org.freedesktop.Application"), method);
        message.setArguments(args);
        return callAndServe(message);
    }

    // The service answers on this thread: wait for the reply while serving.
    QDBusMessage callAndServe(const QDBusMessage& message) {
        // After 5000 ms Qt finishes the call with an error reply, so the loop below ends and the
        // test has a reply to inspect even when nobody answers.
        QDBusPendingCall pending = client.asyncCall(message, 5000);
        EXPECT_TRUE(test::processEventsUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }

    int total() const { return activations + toggles + flows; }

    test::CapturedLog log;
    // QDBusConnection has no default constructor; this placeholder is replaced in SetUp.
    QDBusConnection client{QString()};
    int activations = 0;
    int toggles = 0;
    int flows = 0;
};

TEST_F(DBusAppActivationTest, NamesFollowTheApplicationId) {
    EXPECT_EQ(DBusAppActivation::serviceName(kId), QStringLiteral("app.jotwing.Jotwing"));
    EXPECT_EQ(DBusAppActivation::objectPath(kId), QStringLiteral("/app/jotwing/Jotwing"));
    // D-Bus object paths allow no hyphen, so "my-app" becomes "my_app", while the dots become
    // slashes.
    EXPECT_EQ(DBusAppActivation::objectPath("org.example.my-app"), QStringLiteral("/org/example/my_app"));
}

TEST_F(DBusAppActivationTest, ServesTheApplicationInterface) {
    auto activation = primary();
    // Ties each request to the one counter it should move; the total at the end shows that no
    // other counter moved.
    struct Case {
        QString method;
        QVariantList args;
        int* counter;
    } cases[] = {
        {QStringLiteral("Activate"), {QVariantMap()}, &activations},
        {QStringLiteral("ActivateAction"), {QStringLiteral("toggle"), QVariantList(), QVariantMap()}, &toggles},
        {QStringLiteral("ActivateAction"), {QStringLiteral("flow"), QVariantList(), QVariantMap()}, &flows},
    };
    for (const auto& c : cases) {
        const int before = *c.counter;
        const auto reply = call(c.method, c.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The reply comes first; the handler runs on the next turn of the event loop.
        EXPECT_TRUE(test::processEventsUntil([&] { return *c.counter == before + 1; })) << c.method.toStdString();
    }
    // Compares the whole log, so an extra line or another order fails too.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"📨 Request from another process: activate",
                                                     "📨 Request from another process: toggle",
                                                     "📨 Request from another process: flow"}));

    const auto open = call(QStringLiteral("Open"), {QStringList{QStringLiteral("file:///tmp/x")}, QVariantMap()});
    EXPECT_EQ(open.type(), QDBusMessage::ReplyMessage) << "answered, and nothing is opened";

    auto introspect = QDBusMessage::createMethodCall(QStringLiteral("app.jotwing.Jotwing"),
                                                     QStringLiteral("/app/jotwing/Jotwing"),
                                                     QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                     QStringLiteral("Introspect"));
    // value(0) gives an invalid variant when the reply has no arguments, so an error reply fails
    // the check below instead of reading past the end.
    const auto xml = callAndServe(introspect).arguments().value(0).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"org.freedesktop.Application\">"))) << xml.toStdString();
    // Gives a handler that Open might have queued its turn before the total is compared; three is
    // the count from the loop above.
    QCoreApplication::processEvents();
    EXPECT_EQ(total(), 3);
}

TEST_F(DBusAppActivationTest, WrongRequestsGetErrorsAndRunNothing) {
    auto activation = primary();
    // Two kinds of mistake: an action name that is not known, sent with the right arguments, gives
    // InvalidArgs. A method or argument list that the interface does not have gives UnknownMethod,
    // as with "toggle" sent without its two further arguments.
    struct Case {
        QString method;
        QVariantList args;
        QString error;
    } cases[] = {
        {QStringLiteral("ActivateAction"), {QStringLiteral("quit"), QVariantList(), QVariantMap()},
         QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")},
        {QStringLiteral("ActivateAction"), {QStringLiteral("fake\nline"), QVariantList(), QVariantMap()},
         QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")},
        {QStringLiteral("ActivateAction"), {QStringLiteral("toggle")}, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")},
        {QStringLiteral("Activate"), {QStringLiteral("now")}, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")},
        {QStringLiteral("Quit"), {}, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")},
    };
    for (const auto& c : cases) {
        const auto reply = call(c.method, c.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.method.toStdString();
        EXPECT_EQ(reply.errorName().toStdString(), c.error.toStdString()) << c.method.toStdString();
    }
    // Handlers run after the reply, so a wrongly queued one would show only once events have been
    // processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(total(), 0);
    EXPECT_TRUE(log.hasWarning("Another process asked for the unknown action \"quit\""));
    // The line break in the caller's text is logged as "?", so "fake\nline" cannot start a log
    // line of its own.
    EXPECT_TRUE(log.contains("❌ Another process asked for the unknown action \"fake?line\"")) << "one line per event";
}

TEST_F(DBusAppActivationTest, AnotherUsersProcessIsRefused) {
    // Only root may switch to another user id, so elsewhere the test is skipped rather than
    // failed.
    if (::getuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run a caller as another user";
    auto activation = primary();
    // "nobody" calls through the same bus, which was set up to admit it.
    const std::string script =
        "import dbus\n"
        "bus = dbus.SessionBus()\n"
        "o = bus.get_object('app.jotwing.Jotwing', '/app/jotwing/Jotwing', introspect=False)\n"
        "try:\n"
        "    o.ActivateAction('toggle', dbus.Array([], signature='v'), dbus.Dictionary({}, signature='sv'),\n"
        "                     dbus_interface='org.freedesktop.Application')\n"
        "    print('accepted')\n"
        "except dbus.exceptions.DBusException as e:\n"
        "    print('refused', e.get_dbus_name())\n";
    // The user changes before Python starts, so the bus sees 65534 as the caller. The script skips
    // introspection, and its empty containers carry explicit signatures because dbus-python cannot
    // derive a type from them. Its printed line tells the test whether the call was accepted.
    ChildProcess caller({{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
                          "-c", script},
                         {{"HOME", "/tmp"}}});
    ASSERT_TRUE(caller.started()) << caller.error();
    std::optional<int> status;
    // A zero wait only polls: it gives no value while the child runs, and between polls the event
    // loop serves the child's call.
    ASSERT_TRUE(test::processEventsUntil([&] { return (status = caller.waitForExit(std::chrono::milliseconds(0))).has_value(); }));
    EXPECT_TRUE(caller.hasLineContaining("refused org.freedesktop.DBus.Error.AccessDenied")) << caller.transcript();
    // Lets a handler that was queued in spite of the refusal run, so that the zero below means
    // something.
    QCoreApplication::processEvents();
    EXPECT_EQ(toggles, 0);
    // back() on an empty list is undefined, so the test stops here if nothing was logged.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.lines().back().starts_with("❌ Refused a request from another user's process")) << log.lines().back();
    EXPECT_EQ(log.entries().back().level, LogLevel::warning) << "refused, and nothing else happens";
}

TEST_F(DBusAppActivationTest, TheJotwingCommandReachesTheRunningInstance) {
    auto activation = primary();
    // The test needs JOTWING_BINARY_DIR to name the folder with the built program.
    const std::string program = std::string(std::getenv("JOTWING_BINARY_DIR")) + "/jotwing";
    struct Case {
        const char* option;
        int* counter;
    } cases[] = {{"--toggle", &toggles}, {"--flow", &flows}};
    for (const auto& c : cases) {
        const int before = *c.counter;
        ChildProcess command({{program, c.option}, {}});
        ASSERT_TRUE(command.started()) << command.error();
        std::optional<int> status;
        // The command waits for the answer, which this process's event loop gives.
        ASSERT_TRUE(test::processEventsUntil([&] {
            return (status = command.waitForExit(std::chrono::milliseconds(0))).has_value();
        }));
        // Zero shows that the command got its answer. The handler may run only after the command
        // has exited, so the counter is waited for separately.
        EXPECT_EQ(*status, 0) << c.option << ": " << command.transcript();
        EXPECT_TRUE(test::processEventsUntil([&] { return *c.counter == before + 1; })) << c.option;
    }
}

// The token that lets the capture window take the focus travels from the command's launcher
// (XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID) to the handler, before the request's own.
TEST_F(DBusAppActivationTest, TheJotwingCommandPassesOnItsActivationToken) {
    auto activation = primary();
    // One list for both handlers, because the order between token and request is what is being
    // tested; separate counters could not show it.
    std::vector<std::string> seen; // tokens and requests, in their order
    activation->setActivationTokenHandler([&](const std::string& token) { seen.push_back("token " + token); });
    // Replaces the handlers set by primary(), so the fixture's counters stay still in this test.
    activation->setHandlers({{}, [&] { seen.push_back("toggle"); }, {}});
    const std::string program = std::string(std::getenv("JOTWING_BINARY_DIR")) + "/jotwing";
    using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
    struct Case {
        // An empty optional stands for a variable that the child must not have, so a token from
        // the session running the tests cannot slip in.
        Env environment;
        std::vector<std::string> expected;
    } cases[] = {
        {{{"XDG_ACTIVATION_TOKEN", "wl-token-1"}, {"DESKTOP_STARTUP_ID", std::nullopt}}, {"token wl-token-1", "toggle"}},
        {{{"XDG_ACTIVATION_TOKEN", std::nullopt}, {"DESKTOP_STARTUP_ID", "startup-2"}}, {"token startup-2", "toggle"}},
        {{{"XDG_ACTIVATION_TOKEN", "wl-token-3"}, {"DESKTOP_STARTUP_ID", "startup-3"}}, {"token wl-token-3", "toggle"}},
        {{{"XDG_ACTIVATION_TOKEN", std::nullopt}, {"DESKTOP_STARTUP_ID", std::nullopt}}, {"toggle"}},
    };
    // With both variables set, as in the third row, only the first one's token arrives. With
    // neither, the toggle comes without a token before it.
    for (const auto& c : cases) {
        seen.clear();
        ChildProcess command({{program, "--toggle"}, c.environment});
        ASSERT_TRUE(command.started()) << command.error();
        std::optional<int> status;
        ASSERT_TRUE(test::processEventsUntil([&] {
            return (status = command.waitForExit(std::chrono::milliseconds(0))).has_value();
        }));
        EXPECT_EQ(*status, 0) << command.transcript();
        // Waits for the number of entries first and compares them afterwards, so a wrong order is
        // reported as a difference and not as a time-out.
        EXPECT_TRUE(test::processEventsUntil([&] { return seen.size() == c.expected.size(); }));
        EXPECT_EQ(seen, c.expected);
    }

    // A token that is no string is no token; the request still counts.
    seen.clear();
    QVariantMap data{{QStringLiteral("activation-token"), 42}};
    const auto reply = call(QStringLiteral("ActivateAction"),
                            {QStringLiteral("toggle"), QVariant::fromValue(QVariantList()), data});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // A token is handed over before its request, so one made from 42 would be the first entry and
    // fail the comparison.
    EXPECT_TRUE(test::processEventsUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{"toggle"});
}

TEST_F(DBusAppActivationTest, ATakenNameMeansAnotherInstanceRuns) {
    const QString taken = QStringLiteral("app.jotwing.Taken");
    // The name is taken by the client's connection, so the claim meets a different owner on the
    // bus.
    ASSERT_EQ(client.interface()->registerService(taken).value(), QDBusConnectionInterface::ServiceRegistered);
    // Still alive during the check below, so the missing object is the result of the failed claim
    // and not of the destructor.
    DBusAppActivation second("app.jotwing.Taken", log);
    EXPECT_EQ(second.claim(), DBusAppActivation::Claim::alreadyRunning);
    // Its object is gone again: nothing answers at its path on this connection.
    EXPECT_FALSE(QDBusConnection::sessionBus().objectRegisteredAt(QStringLiteral("/app/jotwing/Taken")));
    // The bus outlives this test, so the name is handed back.
    client.interface()->unregisterService(taken);
}

TEST_F(DBusAppActivationTest, TheNameIsFreeAgainOnceTheInstanceIsGone) {
    auto first = primary("app.jotwing.Again");
    // Destroying the instance has to release its name: send then finds nobody, and the claim
    // inside the next primary() call succeeds.
    first.reset();
    auto nobody = DBusAppActivation::send("app.jotwing.Again", DBusAppActivation::Request::toggle);
    EXPECT_EQ(nobody.kind, DBusAppActivation::Outcome::Kind::notRunning) << nobody.detail;
    auto next = primary("app.jotwing.Again");
    // Only the delivery is checked; the toggle handler is not waited for.
    EXPECT_EQ(DBusAppActivation::send("app.jotwing.Again", DBusAppActivation::Request::toggle).kind,
              DBusAppActivation::Outcome::Kind::delivered);
}

} // namespace
} // namespace jotwing
