// The real application as a native Wayland client on a headless sway: the start-up log line
// that describes the session, and the capture window brought up by the user's own sway binding
// (`bindsym Mod1+x exec jotwing --toggle`) with the keyboard focus, a typed note stored, and the
// focus back on the window that had it when the capture window closes. One sway and one
// application serve the file.
#include "platform/file_system.h"
#include "stores/notes_engine.h"
#include "support/fixtures/stored_notes.h"
#include "support/harness/sway_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace jotwing::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kAppId[] = "app.jotwing.Jotwing";
constexpr char kTextTarget[] = "jotwing_text_target";

fs::path buildDir() {
    const char* build = std::getenv("JOTWING_BINARY_DIR");
    return build ? fs::path(build) : fs::path(".");
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class WaylandCaptureWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!SwaySession::available()) return;
        sway = new SwaySession();
        if (!sway->started()) return;
        // The programs the user runs: copies when the build tree is out of the user's reach.
        jotwing = sway->reachable(buildDir() / "jotwing");
        sway->reachable(buildDir() / "jotwing-app");
        textTarget = sway->reachable(buildDir() / "tests" / kTextTarget);
        home = sway->makeUserFolder("home");
        // Past the first start's tutorial, whose window would share the capture window's app_id.
        seeded = sway->run({"sh", "-c", "mkdir -p \"$1\" && printf '[General]\\nhasCompletedOnboarding=true\\n' > \"$1/Jotwing.conf\"",
                            "sh", (home / "config" / "Jotwing").string()});
        app = sway->start({jotwing.string()}, {{"HOME", home.string()},
                                               {"XDG_CONFIG_HOME", (home / "config").string()},
                                               {"XDG_DATA_HOME", (home / "data").string()},
                                               {"XDG_CACHE_HOME", (home / "cache").string()},
                                               {"PULSE_SERVER", "unix:" + (home / "no-audio-server").string()},
                                               {"JOTWING_LOG_LEVEL", "debug"}});
        // The user's own binding, as the settings suggest it for sway.
        bound = sway->swaymsg({"bindsym", "Mod1+x", "exec", jotwing.string() + " --toggle"});
    }
    static void TearDownTestSuite() {
        app.reset();
        delete sway;
        sway = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(SwaySession::available()) << "missing: " << SwaySession::missingTools();
        ASSERT_TRUE(sway->started()) << sway->error();
        ASSERT_EQ(seeded.exitCode, 0) << seeded.describe();
        ASSERT_EQ(bound.exitCode, 0) << bound.describe();
        ASSERT_TRUE(app->started()) << app->error();
        ASSERT_TRUE(app->waitForLineContaining("✨ Jotwing is running", 30s)) << app->transcript();
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << "windows:\n" << sway->describeWindows() << "application output:\n" << app->transcript();
        // Leave the capture window closed for the next test.
        if (sway->focusedWindowAppId() == kAppId) {
            sway->run({"wtype", "-k", "Escape"});
            sway->waitForNoWindow(kAppId);
        }
    }

    static bool pressHotkey() { return sway->run({"wtype", "-M", "alt", "x", "-m", "alt"}).exitCode == 0; }
    static bool type(const std::string& text) { return sway->run({"wtype", text}).exitCode == 0; }
    static bool press(const std::string& key) { return sway->run({"wtype", "-k", key}).exitCode == 0; }
    static fs::path storePath() {
        PosixFileSystem files({home / "data", home / "config", home});
        return NotesEngine::storePath(files);
    }

    static SwaySession* sway;
    static std::unique_ptr<ChildProcess> app;
    static CommandRun bound, seeded;
    static fs::path jotwing, textTarget, home;
};

SwaySession* WaylandCaptureWindowTest::sway = nullptr;
std::unique_ptr<ChildProcess> WaylandCaptureWindowTest::app;
CommandRun WaylandCaptureWindowTest::bound, WaylandCaptureWindowTest::seeded;
fs::path WaylandCaptureWindowTest::jotwing, WaylandCaptureWindowTest::textTarget, WaylandCaptureWindowTest::home;

TEST_F(WaylandCaptureWindowTest, TheLogSaysWhichSessionItRunsInAndWhatTheCompositorOffers) {
    const auto line = app->waitForLineContaining("🖥️ Session: ", 1s);
    ASSERT_TRUE(line) << app->transcript();
    EXPECT_NE(line->find("Session: Wayland (Qt platform \"wayland\"), desktop \"sway\""), std::string::npos) << *line;
    // sway 1.7 offers these four; the session has no portal service.
    for (const char* offered : {"zwlr_layer_shell_v1 v", "xdg_activation_v1 v1", "zwlr_screencopy_manager_v1 v",
                                "zwp_virtual_keyboard_manager_v1 v1"})
        EXPECT_NE(line->find(offered), std::string::npos) << offered << " in " << *line;
    EXPECT_NE(line->find("portals: GlobalShortcuts none, RemoteDesktop none, Screenshot none"), std::string::npos) << *line;
}

TEST_F(WaylandCaptureWindowTest, TheHotkeyBringsUpTheCaptureWindowWithFocusAndATypedNoteIsStored) {
    ASSERT_TRUE(pressHotkey());
    ASSERT_TRUE(sway->waitForFocusedAppId(kAppId)) << "focused: " << sway->focusedWindowAppId().value_or("nothing");
    ASSERT_TRUE(app->waitForLineContaining("✨ HUD ready - input focused"));
    ASSERT_TRUE(type("note typed on sway"));
    ASSERT_TRUE(press("Return"));
    EXPECT_TRUE(sway->waitForNoWindow(kAppId));
    EXPECT_TRUE(eventually([] { return noteStoreHolds(storePath(), "note typed on sway"); }))
        << "stored: " << storedNoteTexts(storePath()).size() << " notes";
}

TEST_F(WaylandCaptureWindowTest, ClosingTheCaptureWindowGivesTheFocusBackToTheWindowThatHadIt) {
    auto target = sway->start({textTarget.string()}, {{"QT_QPA_PLATFORM", "wayland"}});
    ASSERT_TRUE(sway->waitForFocusedAppId(kTextTarget)) << target->transcript();
    ASSERT_TRUE(pressHotkey());
    ASSERT_TRUE(sway->waitForFocusedAppId(kAppId));
    ASSERT_TRUE(press("Escape"));
    EXPECT_TRUE(sway->waitForNoWindow(kAppId));
    EXPECT_TRUE(sway->waitForFocusedAppId(kTextTarget)) << "focused: " << sway->focusedWindowAppId().value_or("nothing");
}

} // namespace
} // namespace jotwing::test
