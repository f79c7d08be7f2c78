#include "backends/x11/synthetic_typing.h"
#include "backends/x11/xrecord_key_monitor.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/run_until.h"
#include "support/harness/run_program.h"
#include "support/harness/xvfb_session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <vector>

namespace jotwing {
namespace {

using test::CapturedLog;
using test::runMainQueueUntil;
using test::runProgram;
using test::VirtualTime;
using test::XvfbSession;

// Keycodes of the US layout Xvfb starts with.
constexpr xcb_keycode_t kAltL = 64;
constexpr xcb_keycode_t kQ = 24;
constexpr xcb_keycode_t kW = 25;

struct Recorded {
    bool press;
    xcb_keycode_t keycode;
    bool operator==(const Recorded&) const = default;
};

class XRecordKeyMonitorTest : public ::testing::Test {
protected:
    // Writes to a server that was killed fail instead of ending the test, as in the application.
    static void SetUpTestSuite() { ::signal(SIGPIPE, SIG_IGN); }
    void SetUp() override {
        xvfb = std::make_unique<XvfbSession>();
        if (!xvfb->started()) GTEST_SKIP() << xvfb->error();
    }
    std::unique_ptr<XRecordKeyMonitor> start() {
        return XRecordKeyMonitor::start(xvfb->display(), time, [this](const XRecordKeyMonitor::Key& k) {
            keys.push_back({k.press, k.keycode});
        }, log);
    }
    bool sawPress(xcb_keycode_t keycode) const {
        for (const auto& k : keys)
            if (k.press && k.keycode == keycode) return true;
        return false;
    }

    std::unique_ptr<XvfbSession> xvfb;
    VirtualTime time;
    CapturedLog log;
    std::vector<Recorded> keys;
};

TEST_F(XRecordKeyMonitorTest, RecordsEveryKeyOfTheDisplayOnTheMainQueue) {
    auto monitor = start();
    ASSERT_TRUE(monitor) << (log.lines().empty() ? "" : log.lines().front());
    ASSERT_EQ(runProgram({"xdotool", "key", "alt+q"}), 0);
    ASSERT_TRUE(runMainQueueUntil(time, [&] { return keys.size() >= 4; }));
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], (Recorded{true, kAltL}));
    EXPECT_EQ(keys[1], (Recorded{true, kQ}));
    // xdotool lets go of the modifier first.
    EXPECT_EQ(keys[2], (Recorded{false, kAltL}));
    EXPECT_EQ(keys[3], (Recorded{false, kQ}));
    EXPECT_TRUE(monitor->recording());
}

// Made means recording: a key pressed the moment the monitor is there (the hotkeys set up again
// after a permission change, say) is not lost while the server is still enabling the recording.
TEST_F(XRecordKeyMonitorTest, AKeyPressedTheMomentItIsMadeIsRecorded) {
    Display* other = XOpenDisplay(xvfb->display().c_str());
    ASSERT_NE(other, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(other, &event, &error, &major, &minor));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        keys.clear();
        auto monitor = start();
        ASSERT_TRUE(monitor);
        XTestFakeKeyEvent(other, kW, True, CurrentTime);
        XTestFakeKeyEvent(other, kW, False, CurrentTime);
        XSync(other, False);
        ASSERT_TRUE(runMainQueueUntil(time, [&] { return keys.size() >= 2; }, std::chrono::seconds(5)));
        EXPECT_TRUE(sawPress(kW));
    }
    XCloseDisplay(other);
}

TEST_F(XRecordKeyMonitorTest, LeavesOutWhatThisProcessTypes) {
    auto monitor = start();
    ASSERT_TRUE(monitor) << (log.lines().empty() ? "" : log.lines().front());
    {
        SyntheticTyping::Scope typing;
        ASSERT_EQ(runProgram({"xdotool", "key", "q"}), 0);
        // Both events are judged while the span is open.
        ASSERT_TRUE(runMainQueueUntil(time, [&] { return monitor->ignoredKeys() >= 2; }));
    }
    // Keys after the span (and its grace time) come through again.
    ASSERT_TRUE(runMainQueueUntil(time, [&] {
        if (!sawPress(kW)) runProgram({"xdotool", "key", "w"});
        return sawPress(kW);
    }));
    EXPECT_FALSE(sawPress(kQ));
}

TEST_F(XRecordKeyMonitorTest, EndsCleanlyWhenTheServerGoesAway) {
    auto monitor = start();
    ASSERT_TRUE(monitor) << (log.lines().empty() ? "" : log.lines().front());
    xvfb.reset();
    ASSERT_TRUE(runMainQueueUntil(time, [&] {
        return !monitor->recording() &&
               log.hasWarning("System-wide key monitor stopped: the X server connection was lost");
    }));
    monitor.reset(); // joins the ended thread, talks to no server
}

TEST_F(XRecordKeyMonitorTest, NothingIsDeliveredAfterTheMonitorIsGone) {
    auto monitor = start();
    ASSERT_TRUE(monitor) << (log.lines().empty() ? "" : log.lines().front());
    ASSERT_EQ(runProgram({"xdotool", "key", "q"}), 0);
    // Let the recorded keys reach the main queue, then drop the monitor before they run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (time.pendingCount() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(time.pendingCount(), 2u);
    monitor.reset();
    time.runUntilIdle();
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(log.lines().empty()) << "a deliberate stop is not reported as a lost server";
}

TEST(XRecordKeyMonitorStart, ADisplayThatCannotBeReachedIsReported) {
    VirtualTime time;
    CapturedLog log;
    auto monitor = XRecordKeyMonitor::start(":32767", time, [](const XRecordKeyMonitor::Key&) {}, log);
    EXPECT_FALSE(monitor);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"⚠️ System-wide key monitor unavailable: cannot connect to the X display"});
    EXPECT_EQ(log.entries()[0].level, LogLevel::warning);
}

} // namespace
} // namespace jotwing
