// The capture window shown and closed again and again in quick succession on a headless sway,
// the way a user captures one thought after another: each time it must come up with the
// keyboard focus and take what is typed. Closed by Return (the note stored), by Escape and by the
// hotkey again (the text kept for the next showing). The application's Wayland protocol log
// (WAYLAND_DEBUG) shows that no hide comes while the compositor still owes the window a frame
// callback, which Qt 6.4.2 may then destroy twice (the program aborts, or the window is never
// drawn again). One sway and one application serve the file.
#include "support/fixtures/stored_notes.h"
#include "sway_jotwing_suite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace jotwing::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 15;
constexpr auto kAppears = 5s; // a window that does not come up in this time never does

// The surfaces destroyed (windows hidden) in a Wayland protocol log from line `from` on, and how
// many of them still had a frame callback coming.
struct Hides {
    int total = 0;
    int owingAFrame = 0;
};

Hides hidesIn(const std::vector<std::string>& lines, std::size_t from) {
    static const std::regex frame(R"(-> wl_surface@(\d+)\.frame\(new id wl_callback@(\d+)\))");
    static const std::regex done(R"(\] wl_callback@(\d+)\.done\()");
    static const std::regex destroyed(R"(-> wl_surface@(\d+)\.destroy\(\))");
    std::map<std::string, std::string> owed; // callback → its surface
    Hides hides;
    std::smatch m;
    for (std::size_t i = from; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (std::regex_search(line, m, frame)) {
            owed[m[2]] = m[1];
        } else if (std::regex_search(line, m, done)) {
            owed.erase(m[1]);
        } else if (std::regex_search(line, m, destroyed)) {
            ++hides.total;
            const std::string surface = m[1];
            bool owing = false;
            for (auto it = owed.begin(); it != owed.end();) {
                if (it->second != surface) {
                    ++it;
                    continue;
                }
                owing = true;
                it = owed.erase(it);
            }
            if (owing) ++hides.owingAFrame;
        }
    }
    return hides;
}

// The application's own lines, without its protocol log.
std::string applicationLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines)
        if (!line.starts_with("[")) out += line + "\n";
    return out;
}

class WaylandCaptureWindowReshowTest : public SwayJotwingSuite {
protected:
    static void SetUpTestSuite() {
        SwaySession::Options options;
        options.user = "jwtest-reshow";
        startSession(options, {{"JOTWING_LOG_LEVEL", "debug"}, {"WAYLAND_DEBUG", "client"}});
    }

    void SetUp() override {
        SwayJotwingSuite::SetUp();
        firstLine = app->process().lines().size();
    }
    std::string output() override { return applicationLines(app->process().lines()); }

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

    // Every closing of this test hid the window between two frames.
    void expectHiddenBetweenFrames(int closings) {
        const Hides hides = hidesIn(app->process().lines(), firstLine);
        EXPECT_GE(hides.total, closings) << "hides seen in the protocol log";
        EXPECT_EQ(hides.owingAFrame, 0) << "of " << hides.total << " hides";
    }

    std::size_t firstLine = 0;
};

TEST_F(WaylandCaptureWindowReshowTest, EveryShowingComesUpFocusedAndReturnStoresWhatWasTyped) {
    for (int i = 1; i <= kRounds; ++i) {
        const std::string round = "return round " + std::to_string(i);
        const std::string text = "saved on showing " + std::to_string(i);
        ASSERT_TRUE(show(round));
        ASSERT_TRUE(app->type(text));
        ASSERT_TRUE(closedBy(round, [] { return app->press("Return"); }));
        ASSERT_TRUE(stored(text)) << round;
    }
    expectHiddenBetweenFrames(kRounds);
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
    expectHiddenBetweenFrames(kRounds + 1);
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
    expectHiddenBetweenFrames(2 * kRounds);
}

} // namespace
} // namespace jotwing::test
