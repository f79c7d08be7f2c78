/*
 * Tests the choice of a typing mechanism on Wayland from the desktop's name and what the session
 * offers. A virtual keyboard wins on any desktop, then the portal on GNOME or KDE, then Mutter's
 * interface on GNOME only; otherwise there is none. The name is a list separated by colons and its
 * entries are compared whole, so "ubuntu:GNOME" counts as GNOME and "XGNOME" does not.
 */
#include "main/session_backends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jotwing {
namespace {

TEST(SessionBackends, WaylandTypingTakesTheBestMechanismTheSessionOffers) {
    struct Case {
        std::string desktop;
        bool virtualKeyboard, portal, mutter;
        WaylandTyping expected;
    };
    const std::vector<Case> cases = {
        {"sway", true, false, false, WaylandTyping::virtualKeyboard},
        {"GNOME", true, true, true, WaylandTyping::virtualKeyboard}, // a virtual keyboard needs no dialog
        {"sway", false, true, true, WaylandTyping::none},
        {"GNOME", false, true, true, WaylandTyping::remoteDesktopPortal},
        {"ubuntu:GNOME", false, true, false, WaylandTyping::remoteDesktopPortal},
        {"GNOME", false, false, true, WaylandTyping::mutterRemoteDesktop},
        {"GNOME-Classic:GNOME", false, false, false, WaylandTyping::none},
        {"KDE", false, true, false, WaylandTyping::remoteDesktopPortal},
        {"KDE", false, false, true, WaylandTyping::none},
        {"", false, true, true, WaylandTyping::none},
        {"XGNOME", false, true, true, WaylandTyping::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        EXPECT_EQ(chooseWaylandTyping({c.desktop, c.virtualKeyboard, c.portal, c.mutter}), c.expected);
    }
}

} // namespace
} // namespace jotwing
