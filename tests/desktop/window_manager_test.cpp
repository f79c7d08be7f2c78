// The real jotwing program under a real window manager (openbox), which takes _NET_WM_STATE away
// from a window each time it is withdrawn: the capture window and the Flow Mode indicator must
// stay out of task lists and pagers every time they are shown, not only the first. The hotkeys
// come from xdotool; the window states are read as a panel reads them.

#include "support/harness/accessible_desktop.h"
#include "support/harness/child_process.h"
#include "support/harness/process_group.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace jotwing::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string program() { return std::string(std::getenv("JOTWING_BINARY_DIR")) + "/jotwing"; }

bool installed(const char* name) {
    return ProcessGroup::run({"sh", "-c", std::string("command -v ") + name}, {}, 10s) == 0;
}

class WindowManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!AccessibleDesktop::available() || !installed("openbox") || !installed("wmctrl") || !installed("xprop"))
            return;
        desktop = new AccessibleDesktop();
        if (!desktop->failure().empty()) return;
        windowManager = new ProcessGroup({"openbox", "--sm-disable"}, desktop->environment());
        // The window manager is there once it answers as one.
        wmReady = eventually([] { return ProcessGroup::run({"wmctrl", "-m"}, desktop->environment(), 10s) == 0; });
        // A user who has seen the tutorial: nothing else comes on screen.
        const fs::path config = home() / "config" / "Jotwing";
        fs::create_directories(config);
        std::ofstream(config / "Jotwing.conf") << "[General]\nhasCompletedOnboarding=true\n";
    }
    static void TearDownTestSuite() {
        if (app) {
            app->signal(SIGTERM);
            app->waitForExit(20s);
        }
        app.reset();
        delete windowManager;
        windowManager = nullptr;
        delete desktop;
        desktop = nullptr;
    }
    void SetUp() override {
        if (!desktop) GTEST_SKIP() << "needs Xvfb, dbus-daemon, at-spi2-core, xdotool, openbox, wmctrl and xprop";
        ASSERT_EQ(desktop->failure(), "");
        ASSERT_TRUE(wmReady) << "openbox did not come up";
        if (!app) {
            std::vector<std::pair<std::string, std::optional<std::string>>> env;
            for (const auto& entry : desktop->environment()) {
                const auto eq = entry.find('=');
                env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
            }
            env.emplace_back("PULSE_SERVER", "unix:" + (home() / "no-audio-server").string());
            env.emplace_back("XDG_CURRENT_DESKTOP", std::nullopt);
            app = std::make_unique<ChildProcess>(ChildProcess::Options{{program()}, env});
            ASSERT_TRUE(app->started()) << app->error();
            ASSERT_TRUE(app->waitForLineContaining("✨ Jotwing is running")) << app->transcript();
            ASSERT_TRUE(app->waitForLineContaining("✅ Flow hotkey registered successfully")) << app->transcript();
        }
    }
    void TearDown() override {
        if (HasFailure() && app) std::cerr << "application output:\n" << app->transcript();
    }

    static fs::path home() {
        for (const auto& entry : desktop->environment())
            if (entry.starts_with("HOME=")) return entry.substr(5);
        return {};
    }
    // Waits until `done` holds, at most 20 s, checking every 50 ms.
    static bool eventually(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    // What a shell command prints, or nothing when it fails.
    static std::optional<std::string> output(const std::string& command) {
        const fs::path out = home() / "command-output";
        if (ProcessGroup::run({"sh", "-c", command + " > \"$0\"", out.string()}, desktop->environment(), 20s) != 0)
            return std::nullopt;
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::optional<std::string> visibleWindow(const std::string& title) {
        auto id = output("xdotool search --onlyvisible --name '^" + title + "$'");
        if (!id || id->empty()) return std::nullopt;
        return id->substr(0, id->find('\n'));
    }
    static std::string windowState(const std::string& window) {
        return output("xprop -id " + window + " _NET_WM_STATE").value_or("");
    }
    static bool xdotool(const std::string& keys) {
        return ProcessGroup::run({"xdotool", "key", keys}, desktop->environment(), 20s) == 0;
    }

    static inline AccessibleDesktop* desktop = nullptr;
    static inline ProcessGroup* windowManager = nullptr;
    static inline bool wmReady = false;
    static inline std::unique_ptr<ChildProcess> app;
};

TEST_F(WindowManagerTest, TheCaptureWindowStaysOutOfTaskListsEachTimeItIsShown) {
    // Shown as the hotkey shows it, from a second process: a hotkey pressed again within 0.3 s
    // would be taken for the same press.
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(ProcessGroup::run({program(), "--toggle"}, desktop->environment(), 30s), 0);
        std::optional<std::string> window;
        ASSERT_TRUE(eventually([&] { return (window = visibleWindow("Jotwing")).has_value(); })) << "round " << round;
        // Read once the window manager has it: it manages the window from the map on.
        std::string state;
        EXPECT_TRUE(eventually([&] {
            state = windowState(*window);
            return state.find("_NET_WM_STATE_ABOVE") != std::string::npos;
        })) << "round " << round << ": " << state;
        EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << "round " << round << ": " << state;
        EXPECT_NE(state.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << "round " << round << ": " << state;
        ASSERT_TRUE(xdotool("Escape"));
        ASSERT_TRUE(eventually([] { return !visibleWindow("Jotwing"); })) << "round " << round;
    }
}

TEST_F(WindowManagerTest, TheFlowModeIndicatorStaysOutOfTaskListsEachTimeItIsShown) {
    // No text field has the focus: each press shows the indicator with the reason for two seconds.
    for (int round = 1; round <= 2; ++round) {
        const auto from = app->lines().size();
        ASSERT_TRUE(xdotool("alt+f"));
        ASSERT_TRUE(app->waitForLine([](const std::string& l) { return l.starts_with("error: ❌ Flow Mode validation failed: "); },
                                     20s, from));
        std::optional<std::string> indicator;
        ASSERT_TRUE(eventually([&] { return (indicator = visibleWindow("Jotwing Flow Mode")).has_value(); }))
            << "round " << round;
        std::string state;
        EXPECT_TRUE(eventually([&] {
            state = windowState(*indicator);
            return state.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
                   state.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos;
        })) << "round " << round << ": " << state;
        ASSERT_TRUE(eventually([] { return !visibleWindow("Jotwing Flow Mode"); })) << "round " << round;
    }
}

} // namespace
} // namespace jotwing::test
