/*
 * Feeds plain values to three pieces of start-up logic and compares what comes back: the one-line
 * session summary built from a SessionFacts, the choice of Qt platform from four optional strings,
 * and the filter for token strings. The summary is compared as a whole string, so its wording,
 * order and punctuation are all fixed by these tests. No environment variable is set here, because
 * the platform choice takes its settings as arguments.
 */
#include "backends/wayland/session_summary.h"
#include "backends/wayland/wayland_window_system.h"
#include "main/session_backends.h"

#include <gtest/gtest.h>

#include <string>

namespace jotwing {
namespace {

using State = PortalVersion::State;

TEST(SessionSummary, AWaylandSessionNamesItsGlobalsAndPortals) {
    // The line follows the summary's own list of globals, not this one. wl_compositor is given but
    // not printed, two globals that are not given are printed as none, and the layer shell comes
    // before the activation global although it is given after it.
    SessionFacts facts{"Wayland", "wayland", "sway", true,
                       WaylandGlobals({{"wl_compositor", 5}, {"xdg_activation_v1", 1}, {"zwlr_layer_shell_v1", 4}}),
                       {{"org.freedesktop.portal.GlobalShortcuts", State::absent, 0},
                        {"org.freedesktop.portal.RemoteDesktop", State::offered, 1},
                        {"org.freedesktop.portal.Screenshot", State::noAnswer, 0}}};
    // An absent portal and one that did not answer both read none, but the second adds (no
    // answer), so a reader can tell a refusal from silence.
    EXPECT_EQ(sessionSummaryLine(facts),
              "🖥️ Session: Wayland (Qt platform \"wayland\"), desktop \"sway\"; Wayland: zwlr_layer_shell_v1 v4, "
              "xdg_activation_v1 v1, zwlr_screencopy_manager_v1 none, zwp_virtual_keyboard_manager_v1 none; portals: "
              "GlobalShortcuts none, RemoteDesktop v1, Screenshot none (no answer)");
}

TEST(SessionSummary, SaysWhatItCouldNotLearn) {
    // Here std::nullopt stands for a compositor that never answered and the empty portal list for
    // portals that were not asked. Each gets a phrase of its own instead of a row of none.
    SessionFacts facts{"Wayland", "wayland", "", true, std::nullopt, {}};
    EXPECT_EQ(sessionSummaryLine(facts), "🖥️ Session: Wayland (Qt platform \"wayland\"), desktop unknown; Wayland: no "
                                         "compositor answered; portals: not asked");
}

TEST(SessionSummary, AnX11SessionIsOnePlainLine) {
    // Globals and portals are as empty as in the test above, yet the line says nothing about them:
    // an X11 session leaves both parts out.
    SessionFacts facts{"X11", "xcb", "XFCE", false, std::nullopt, {}};
    EXPECT_EQ(sessionSummaryLine(facts), "🖥️ Session: X11 (Qt platform \"xcb\"), desktop \"XFCE\"");
}

TEST(QtPlatformToAsk, NativeWaylandUnlessTheUserSaysOtherwise) {
    struct Case {
        const char* qtQpaPlatform;
        const char* jotwingSession;
        const char* waylandDisplay;
        const char* waylandSocket;
        // std::nullopt means that no platform is asked for and Qt decides. A user's Qt platform
        // comes first, so "offscreen" together with "x11" still gives std::nullopt.
        std::optional<std::string> expected;
    } cases[] = {
        {nullptr, nullptr, "wayland-0", nullptr, "wayland;xcb"},
        {nullptr, nullptr, nullptr, "5", "wayland;xcb"},
        {nullptr, "wayland", "wayland-0", nullptr, "wayland;xcb"},
        {nullptr, "x11", "wayland-0", nullptr, "xcb"},       // XWayland when asked for
        {"xcb", nullptr, "wayland-0", nullptr, std::nullopt}, // the user's own choice stands
        {"offscreen", "x11", nullptr, nullptr, std::nullopt},
        {"", nullptr, "", nullptr, std::nullopt},             // an X11 session: Qt's default
        {nullptr, nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qtPlatformToAsk(c.qtQpaPlatform, c.jotwingSession, c.waylandDisplay, c.waylandSocket), c.expected)
            << (c.qtQpaPlatform ? c.qtQpaPlatform : "-") << " " << (c.jotwingSession ? c.jotwingSession : "-") << " "
            << (c.waylandDisplay ? c.waylandDisplay : "-");
}

TEST(WaylandWindowSystem, TakesOnlyPlainTokens) {
    EXPECT_TRUE(WaylandWindowSystem::plausibleToken("a3f9_c0-ffee.1"));
    // This line and the next pin the length limit from both sides: 512 characters pass and 513 do
    // not.
    EXPECT_TRUE(WaylandWindowSystem::plausibleToken(std::string(512, 'x')));
    EXPECT_FALSE(WaylandWindowSystem::plausibleToken(std::string(513, 'x')));
    EXPECT_FALSE(WaylandWindowSystem::plausibleToken(""));
    EXPECT_FALSE(WaylandWindowSystem::plausibleToken("two words"));
    EXPECT_FALSE(WaylandWindowSystem::plausibleToken("line\nbreak"));
    // The two escaped bytes are é in UTF-8, so a letter outside ASCII is enough to refuse a token.
    EXPECT_FALSE(WaylandWindowSystem::plausibleToken("caf\xc3\xa9"));
}

} // namespace
} // namespace jotwing
