// The real application as a native Wayland client on a headless sway: the start-up log line
// that describes the session, and the capture window brought up by the user's own sway binding
// (`bindsym Mod1+x exec jotwing --toggle`) with the keyboard focus, a typed note stored, and the
// focus back on the window that had it when the capture window closes. One sway and one
// application serve the file.
#include "support/fixtures/stored_notes.h"
#include "sway_jotwing_suite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace jotwing::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kAppId = SwayJotwing::appId;
constexpr char kTextTarget[] = "jotwing_text_target";

class WaylandCaptureWindowTest : public SwayJotwingSuite {
protected:
    static void SetUpTestSuite() {
        startSession({}, {{"JOTWING_LOG_LEVEL", "debug"}});
        if (sway) textTarget = sway->reachable(SwayJotwing::buildTree() / "tests" / kTextTarget);
    }

    static inline fs::path textTarget;
};

TEST_F(WaylandCaptureWindowTest, TheLogSaysWhichSessionItRunsInAndWhatTheCompositorOffers) {
    const auto line = app->process().waitForLineContaining("🖥️ Session: ", 1s);
    ASSERT_TRUE(line) << app->process().transcript();
    EXPECT_NE(line->find("Session: Wayland (Qt platform \"wayland\"), desktop \"sway\""), std::string::npos) << *line;
    // sway 1.7 offers these four; the session has no portal service.
    for (const char* offered : {"zwlr_layer_shell_v1 v", "xdg_activation_v1 v1", "zwlr_screencopy_manager_v1 v",
                                "zwp_virtual_keyboard_manager_v1 v1"})
        EXPECT_NE(line->find(offered), std::string::npos) << offered << " in " << *line;
    EXPECT_NE(line->find("portals: GlobalShortcuts none, RemoteDesktop none, Screenshot none"), std::string::npos) << *line;
}

TEST_F(WaylandCaptureWindowTest, TheHotkeyBringsUpTheCaptureWindowWithFocusAndATypedNoteIsStored) {
    ASSERT_TRUE(app->pressHotkey());
    ASSERT_TRUE(sway->waitForFocusedAppId(kAppId)) << "focused: " << sway->focusedWindowAppId().value_or("nothing");
    ASSERT_TRUE(app->process().waitForLineContaining("✨ HUD ready - input focused"));
    ASSERT_TRUE(app->type("note typed on sway"));
    ASSERT_TRUE(app->press("Return"));
    EXPECT_TRUE(sway->waitForNoWindow(kAppId));
    EXPECT_TRUE(app->waitForStoredNote("note typed on sway", 20s))
        << "stored: " << storedNoteTexts(app->noteStorePath()).size() << " notes";
}

TEST_F(WaylandCaptureWindowTest, ClosingTheCaptureWindowGivesTheFocusBackToTheWindowThatHadIt) {
    auto target = sway->start({textTarget.string()}, {{"QT_QPA_PLATFORM", "wayland"}});
    ASSERT_TRUE(sway->waitForFocusedAppId(kTextTarget)) << target->transcript();
    ASSERT_TRUE(app->pressHotkey());
    ASSERT_TRUE(sway->waitForFocusedAppId(kAppId));
    ASSERT_TRUE(app->press("Escape"));
    EXPECT_TRUE(sway->waitForNoWindow(kAppId));
    EXPECT_TRUE(sway->waitForFocusedAppId(kTextTarget)) << "focused: " << sway->focusedWindowAppId().value_or("nothing");
}

} // namespace
} // namespace jotwing::test
