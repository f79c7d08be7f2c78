// The capture window shown and closed again and again in quick succession on a headless sway,
// the way a user captures one thought after another: each time it must come up with the
// keyboard focus and take what is typed. Closed by Return (the note stored), by Escape and by the
// hotkey again (the text kept for the next showing). One sway and one application serve the file.
#include "support/fixtures/stored_notes.h"
#include "support/harness/sway_jotwing.h"
#include "support/harness/sway_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <string>

namespace jotwing::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 15;
constexpr auto kAppears = 5s; // a window that does not come up in this time never does

class WaylandCaptureWindowReshowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!SwaySession::available()) return;
        SwaySession::Options options;
        options.user = "jwtest-reshow";
        sway = new SwaySession(options);
        if (!sway->started()) return;
        app = new SwayJotwing(*sway, {{"JOTWING_LOG_LEVEL", "debug"}});
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
        delete sway;
        sway = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(SwaySession::available()) << "missing: " << SwaySession::missingTools();
        ASSERT_TRUE(sway->started()) << sway->error();
        ASSERT_TRUE(app->ready()) << app->problem();
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << "windows:\n" << sway->describeWindows() << "application output:\n" << app->process().transcript();
        if (sway->focusedWindowAppId() == SwayJotwing::appId) {
            app->press("Escape");
            sway->waitForNoWindow(SwayJotwing::appId);
        }
    }

    // The hotkey, and the capture window up with the focus and its text field ready for keys.
    static ::testing::AssertionResult show(const std::string& round) {
        const std::size_t from = app->process().lines().size();
        if (!app->pressHotkey()) return ::testing::AssertionFailure() << round << ": wtype failed";
        if (!sway->waitForFocusedAppId(SwayJotwing::appId, kAppears))
            return ::testing::AssertionFailure() << round << ": the capture window did not come up with the focus (focused: "
                                                 << sway->focusedWindowAppId().value_or("nothing") << ")";
        if (!app->process().waitForLine([](const std::string& line) { return line.find("✨ HUD ready - input focused") != std::string::npos; },
                                        kAppears, from))
            return ::testing::AssertionFailure() << round << ": the text field did not take the focus";
        return ::testing::AssertionSuccess();
    }
    static ::testing::AssertionResult closedBy(const std::string& round, const std::function<bool()>& key) {
        if (!key()) return ::testing::AssertionFailure() << round << ": wtype failed";
        if (!sway->waitForNoWindow(SwayJotwing::appId, kAppears))
            return ::testing::AssertionFailure() << round << ": the capture window did not close";
        return ::testing::AssertionSuccess();
    }
    static ::testing::AssertionResult stored(const std::string& text) {
        if (app->waitForStoredNote(text)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not stored: \"" << text << "\" (" << storedNoteTexts(app->noteStorePath()).size()
                                             << " notes)";
    }

    static SwaySession* sway;
    static SwayJotwing* app;
};

SwaySession* WaylandCaptureWindowReshowTest::sway = nullptr;
SwayJotwing* WaylandCaptureWindowReshowTest::app = nullptr;

TEST_F(WaylandCaptureWindowReshowTest, EveryShowingComesUpFocusedAndReturnStoresWhatWasTyped) {
    for (int i = 1; i <= kRounds; ++i) {
        const std::string round = "return round " + std::to_string(i);
        const std::string text = "saved on showing " + std::to_string(i);
        ASSERT_TRUE(show(round));
        ASSERT_TRUE(app->type(text));
        ASSERT_TRUE(closedBy(round, [] { return app->press("Return"); }));
        ASSERT_TRUE(stored(text)) << round;
    }
}

TEST_F(WaylandCaptureWindowReshowTest, EveryShowingComesUpFocusedAfterEscape) {
    for (int i = 1; i <= kRounds; ++i) {
        const std::string round = "escape round " + std::to_string(i);
        ASSERT_TRUE(show(round));
        ASSERT_TRUE(app->type("dropped on showing " + std::to_string(i)));
        ASSERT_TRUE(closedBy(round, [] { return app->press("Escape"); }));
    }
    // Escape stores nothing: Return on an empty window would not either, so a last note tells
    // the store's state apart from a store not written yet.
    ASSERT_TRUE(show("last"));
    ASSERT_TRUE(app->type("after the escapes"));
    ASSERT_TRUE(closedBy("last", [] { return app->press("Return"); }));
    ASSERT_TRUE(stored("after the escapes"));
    for (const auto& text : storedNoteTexts(app->noteStorePath())) EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
}

TEST_F(WaylandCaptureWindowReshowTest, EveryShowingComesUpFocusedAfterTheHotkeyHidItAndKeepsTheText) {
    for (int i = 1; i <= kRounds; ++i) {
        const std::string round = "hotkey round " + std::to_string(i);
        const std::string text = "kept over the hotkey " + std::to_string(i);
        ASSERT_TRUE(show(round));
        ASSERT_TRUE(app->type(text));
        ASSERT_TRUE(closedBy(round, [] { return app->pressHotkey(); }));
        ASSERT_TRUE(show(round + ", again"));
        ASSERT_TRUE(closedBy(round + ", again", [] { return app->press("Return"); }));
        ASSERT_TRUE(stored(text)) << round;
    }
}

} // namespace
} // namespace jotwing::test
