// The GlobalShortcuts portal client against a test portal on a private bus
// (tests/support/harness/test_shortcuts_portal.py), inside the hot-key service that chooses the
// first way that works: answers, empty answers, errors, cancelled and unanswered requests, the
// app-id registry present or not, and presses coming back with their activation tokens.
#include "backends/desktop/qt_main_queue.h"
#include "backends/wayland/portal_global_shortcuts.h"
#include "input/desktop_shortcut_service.h"
#include "input/hotkey_monitor.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_shortcut_mechanism.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/harness/child_process.h"
#include "support/harness/private_dbus_session.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace jotwing::test {
namespace {

using namespace std::chrono_literals;

// The numbers a press comes back with: the tests below expect 1 for capture and 2 for Flow Mode.
constexpr HotKeyID kCapture{HotkeyMonitor::captureHotkeyNumber};
constexpr HotKeyID kFlow{HotkeyMonitor::flowHotkeyNumber};

std::string script() { return std::string(std::getenv("JOTWING_SOURCE_DIR")) + "/tests/support/harness/test_shortcuts_portal.py"; }

// The Qt application, ended before the program's own teardown (Qt's D-Bus threads go first).
class QtEnvironment final : public ::testing::Environment {
public:
    // QCoreApplication keeps references to argc and argv for its whole life, so both are static
    // rather than locals of this function.
    void SetUp() override {
        static int argc = 1;
        static char name[] = "portal_global_shortcuts_test";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QCoreApplication> app;
};
// The variable is there to make the call run during static initialisation, before the tests start.
// Googletest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Each start() builds a whole new bus, portal and service, and each must be matched by a
// TearDown(). The tests that loop over cases call TearDown() themselves at the end of a round.
class PortalGlobalShortcutsTest : public ::testing::Test {
protected:

    // A bus with the test portal answering BindShortcuts as `mode`, and the service on it with
    // the portal first and a fallback after it.
    void start(const std::string& mode, bool registry) {
        ASSERT_TRUE(PrivateDbusSession::available()) << "dbus-daemon is missing (package dbus)";
        ASSERT_EQ(std::system("/usr/bin/python3 -c 'import dbus, gi' >/dev/null 2>&1"), 0)
            << "python3-dbus and python3-gi are missing";
        bus = std::make_unique<PrivateDbusSession>();
        ASSERT_TRUE(bus->started()) << bus->error();
        std::vector<std::string> argv{"/usr/bin/python3", "-u", script(), "--bind", mode};
        if (registry) argv.emplace_back("--registry");
        portal = std::make_unique<ChildProcess>(ChildProcess::Options{argv, {}, true});
        // The client may ask as soon as it is registered below, so the portal has to be up first.
        // On a time-out its output so far goes into the failure message.
        ASSERT_TRUE(portal->waitForLineContaining("ready", 20s)) << portal->transcript();

        // Qt keeps its connections by name and hands back the existing one for a known name. A new
        // number for each start keeps a later round from getting a connection to an earlier bus.
        connectionName = "portal-test-" + std::to_string(++connections);
        auto connection = QDBusConnection::connectToBus(QString::fromStdString(bus->address()), QString::fromStdString(connectionName));
        ASSERT_TRUE(connection.isConnected());
        std::vector<std::unique_ptr<DesktopShortcutMechanism>> mechanisms;
        mechanisms.push_back(std::make_unique<PortalGlobalShortcuts>(connection, log));
        auto last = std::make_unique<FakeShortcutMechanism>("fallback");
        // The plain pointer is taken before ownership moves into the list and on to the service,
        // so the test can still inspect the fallback and answer for it.
        fallback = last.get();
        mechanisms.push_back(std::move(last));
        // A short bound keeps the unanswered case quick; the default is 5 s.
        service = std::make_unique<DesktopShortcutService>(std::move(mechanisms), queue, log, 2.0);
        service->installHandler([this](HotKeyID id) { presses.push_back(id.number); });
        // The two registrations are what the portal later prints as ALT+x and CTRL+ALT+f. Both
        // must succeed here although no mechanism has answered yet.
        ASSERT_EQ(service->registerHotKey(7, HotKeyModifiers::alt, kCapture).error, HotKeyError::none);
        ASSERT_EQ(service->registerHotKey(3, HotKeyModifiers::alt | HotKeyModifiers::control, kFlow).error, HotKeyError::none);
    }
    void TearDown() override {
        // The service goes first because its portal client uses the connection. Then the
        // connection is dropped by name, and the portal process ends before the bus it sits on.
        service.reset();
        QDBusConnection::disconnectFromBus(QString::fromStdString(connectionName));
        portal.reset();
        bus.reset();
    }
    // Setting up has ended when the service names another mechanism, or when the fallback holds a
    // bind that waits for its answer. The Qt events must run meanwhile, because the portal's
    // replies arrive through them.
    bool chosen() {
        return processEventsUntil([&] { return service->mechanism() != "global shortcuts (being set up)" || fallback->unanswered() > 0; }, 20s);
    }

    // Static, so the count goes on across tests and rounds in the same process.
    static inline int connections = 0;
    std::unique_ptr<PrivateDbusSession> bus;
    std::unique_ptr<ChildProcess> portal;
    std::string connectionName;
    QtMainQueue queue;
    CapturedLog log;
    // Owned by the service: valid from start() until TearDown() resets the service.
    FakeShortcutMechanism* fallback = nullptr;
    std::unique_ptr<DesktopShortcutService> service;
    std::vector<std::uint32_t> presses;
};

TEST_F(PortalGlobalShortcutsTest, BindsThroughThePortalAndPressesComeBack) {
    for (const bool registry : {true, false}) {
        SCOPED_TRACE(registry ? "with the app-id registry" : "without it");
        start("answer", registry);
        ASSERT_TRUE(chosen()) << portal->transcript();
        ASSERT_EQ(service->mechanism(), "GlobalShortcuts portal") << portal->transcript();
        // Compared with the flag rather than just expected, so the registration must appear with
        // the registry and must be absent without it.
        EXPECT_EQ(portal->hasLineContaining("register app.jotwing.Jotwing"), registry) << portal->transcript();
        EXPECT_TRUE(portal->hasLineContaining("list"));
        EXPECT_TRUE(portal->hasLineContaining("bind capture ALT+x Open the capture window")) << portal->transcript();
        EXPECT_TRUE(portal->hasLineContaining("bind flow-mode CTRL+ALT+f Switch Flow Mode")) << portal->transcript();
        EXPECT_EQ(service->assignedTrigger(kCapture), "Press ALT+x");
        EXPECT_EQ(service->assignedTrigger(kFlow), "Press CTRL+ALT+f");
        EXPECT_TRUE(fallback->binds.empty());

        ASSERT_TRUE(portal->writeLine("activate capture token-42"));
        ASSERT_TRUE(processEventsUntil([&] { return !presses.empty(); }, 20s)) << portal->transcript();
        // Exactly one press, with the number of kCapture: "capture" on the portal's side was
        // mapped back to 1.
        EXPECT_EQ(presses, (std::vector<std::uint32_t>{1}));
        EXPECT_EQ(service->takeActivationToken(), "token-42");
        ASSERT_TRUE(portal->writeLine("activate flow-mode"));
        ASSERT_TRUE(processEventsUntil([&] { return presses.size() == 2; }, 20s));
        EXPECT_EQ(presses[1], 2u);
        // This activation carried no token, so nothing may be handed out, not even a leftover of
        // token-42.
        EXPECT_EQ(service->takeActivationToken(), std::nullopt);

        // Version 2 has the portal's own dialog.
        EXPECT_TRUE(service->canConfigure());
        service->configure();
        EXPECT_TRUE(portal->waitForLineContaining("configure", 20s)) << portal->transcript();
        // Ends this round so that the next start() begins from nothing. Googletest calls it once
        // more after the body, when the pointers are already empty.
        TearDown();
        // The next round again expects the list to be exactly {1}.
        presses.clear();
    }
}

TEST_F(PortalGlobalShortcutsTest, AFailedBindGoesOnToTheNextWay) {
    struct Case {
        const char* mode;
        const char* logged;
    } cases[] = {
        {"empty", "BindShortcuts answered success with no shortcuts"},
        {"error", "org.freedesktop.portal.Error.Failed"},
        {"cancel", "the request was cancelled"},
        {"silent", "no answer within 2 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The log outlives the rounds, so without this a warning from an earlier case could
        // satisfy the check below.
        log.clear();
        start(c.mode, false);
        // A bind waiting at the fallback is the sign that the portal was given up. For "silent"
        // that takes the 2 s set in start().
        ASSERT_TRUE(processEventsUntil([&] { return fallback->unanswered() > 0; }, 20s))
            << portal->transcript() << ::testing::PrintToString(log.entries());
        EXPECT_TRUE(log.hasWarning(c.logged)) << ::testing::PrintToString(log.entries());
        // Both hot keys move over in one bind, not just the one that failed first.
        EXPECT_EQ(fallback->binds.back().size(), 2u);
        // The fallback answers only when told to, and after that the service must name it as its
        // mechanism.
        fallback->answerAssigningAll();
        EXPECT_EQ(service->mechanism(), "fallback");
        TearDown();
    }
}

} // namespace
} // namespace jotwing::test
