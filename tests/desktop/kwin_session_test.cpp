// The KWin rig itself: a headless KWin Wayland session comes up on a bus of its own, takes
// Wayland clients and answers for its global shortcuts, and leaves nothing behind.
#include "backends/wayland/wayland_globals.h"
#include "support/harness/kwin_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace jotwing::test {
namespace {

using namespace std::chrono_literals;

TEST(KWinSessionTest, StartsAWaylandSessionWithGlobalShortcutsAndEndsIt) {
    ASSERT_TRUE(KWinSession::available()) << "kwin_wayland is missing: scripts/install-deps.sh installs kwin-wayland";
    std::optional<pid_t> kwin;
    std::string socket;
    {
        KWinSession session;
        ASSERT_TRUE(session.started()) << session.error();
        socket = session.runtimeDir() + "/" + session.waylandDisplay();
        EXPECT_TRUE(std::filesystem::exists(socket));
        kwin = session.bus().ownerOf("org.kde.KWin");
        ASSERT_TRUE(kwin);
        EXPECT_EQ(session.bus().ownerOf("org.kde.kglobalaccel"), kwin) << "KWin hosts the global shortcuts itself";

        // A Wayland client sees the compositor's globals (an absolute path needs no runtime dir).
        const auto globals = WaylandGlobals::read(socket.c_str());
        ASSERT_TRUE(globals);
        EXPECT_TRUE(globals->version("wl_compositor"));
        EXPECT_TRUE(globals->version("xdg_wm_base"));

        // KGlobalAccel answers on the session bus.
        auto& call = session.start({"gdbus", "call", "--session", "--dest", "org.kde.kglobalaccel", "--object-path",
                                    "/kglobalaccel", "--method", "org.kde.KGlobalAccel.allMainComponents"});
        EXPECT_EQ(call.waitForExit(20s), 0) << call.transcript();
    }
    // Gone with the session: the compositor and its socket.
    EXPECT_NE(::kill(*kwin, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(socket));
}

} // namespace
} // namespace jotwing::test
