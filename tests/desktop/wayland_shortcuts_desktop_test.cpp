// The real application in a headless KWin Wayland session: its global shortcuts go to KDE
// through KGlobalAccel (no portal on this bus), and a press KDE delivers opens the capture
// window.
#include "support/fixtures/temp_dir.h"
#include "support/harness/child_process.h"
#include "support/harness/kwin_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace jotwing::test {
namespace {

using namespace std::chrono_literals;

std::string program() { return std::string(std::getenv("JOTWING_BINARY_DIR")) + "/jotwing"; }

class WaylandShortcutsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(KWinSession::available()) << "kwin_wayland is missing: scripts/install-deps.sh installs kwin-wayland";
        session = std::make_unique<KWinSession>();
        ASSERT_TRUE(session->started()) << session->error();
    }
    ChildProcess& startApplication() {
        const auto root = home.path().string();
        auto& app = session->start({program()}, {{"HOME", root},
                                                 {"XDG_CONFIG_HOME", root + "/config"},
                                                 {"XDG_DATA_HOME", root + "/data"},
                                                 {"XDG_CACHE_HOME", root + "/cache"},
                                                 {"PULSE_SERVER", "unix:" + root + "/no-audio-server"},
                                                 {"JOTWING_RESTARTED_FOR_TRAY", std::nullopt},
                                                 {"JOTWING_LOG_LEVEL", "debug"}});
        return app;
    }
    // A D-Bus call inside the session; its exit status and output.
    std::pair<int, std::string> call(std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"gdbus", "call", "--session"});
        auto& c = session->start(std::move(argv));
        const auto status = c.waitForExit(20s);
        return {status.value_or(-1), c.transcript()};
    }

    TempDir home;
    std::unique_ptr<KWinSession> session;
};

TEST_F(WaylandShortcutsDesktopTest, RegistersWithKGlobalAccelAndAPressOpensTheCaptureWindow) {
    auto& app = startApplication();
    ASSERT_TRUE(app.started()) << app.error();
    ASSERT_TRUE(app.waitForLineContaining("Session: Wayland", 30s)) << app.transcript();
    ASSERT_TRUE(app.waitForLineContaining("Global shortcuts: KGlobalAccel", 30s)) << app.transcript();
    ASSERT_TRUE(app.waitForLineContaining("✅ capture shortcut: Alt+X", 10s)) << app.transcript();
    ASSERT_TRUE(app.waitForLineContaining("✅ flow-mode shortcut: Alt+F", 10s)) << app.transcript();

    // KDE knows the shortcut as Jotwing asked for it: Alt+X (Qt's Alt bit with the X key).
    const auto [status, keys] = call({"--dest", "org.kde.kglobalaccel", "--object-path", "/kglobalaccel", "--method",
                                      "org.kde.KGlobalAccel.shortcut", "['jotwing', 'capture', 'Jotwing', 'Open the capture window']"});
    ASSERT_EQ(status, 0) << keys;
    EXPECT_NE(keys.find(std::to_string(0x08000000 | 'X')), std::string::npos) << keys;

    // A press as KDE delivers it.
    const auto [pressed, output] = call({"--dest", "org.kde.kglobalaccel", "--object-path", "/component/jotwing",
                                         "--method", "org.kde.kglobalaccel.Component.invokeShortcut", "capture"});
    ASSERT_EQ(pressed, 0) << output;
    ASSERT_TRUE(app.waitForLineContaining("Capture hotkey triggered via", 20s)) << app.transcript();
    EXPECT_TRUE(app.waitForLineContaining("Capture hotkey pressed - showing HUD", 20s)) << app.transcript();
}

} // namespace
} // namespace jotwing::test
