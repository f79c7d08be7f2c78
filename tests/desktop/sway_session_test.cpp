// The sway rig itself: sway comes up as the throw-away user with a private runtime folder and
// session bus, a Wayland client started in it gets keyboard focus, programs out of the user's
// reach get a reachable copy, and nothing of the session outlives the rig.
#include "support/fixtures/temp_dir.h"
#include "support/harness/sway_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>

namespace jotwing::test {
namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

fs::path textTarget() {
    const char* build = std::getenv("JOTWING_BINARY_DIR");
    return fs::path(build ? build : ".") / "tests" / "jotwing_text_target";
}

// sway's process id, from its IPC socket's name (sway-ipc.UID.PID.sock).
pid_t swayPid(const std::string& socket) {
    const auto name = fs::path(socket).filename().string();
    const auto end = name.rfind(".sock");
    const auto start = name.rfind('.', end - 1);
    return static_cast<pid_t>(std::stol(name.substr(start + 1, end - start - 1)));
}

TEST(SwaySession, RunsProgramsAsItsUserInItsOwnSessionAndEndsEverything) {
    ASSERT_TRUE(SwaySession::available()) << "missing: " << SwaySession::missingTools();
    pid_t sway = 0;
    {
        SwaySession session;
        ASSERT_TRUE(session.started()) << session.error();
        sway = swayPid(session.swaySocket());

        struct stat runtime {};
        ASSERT_EQ(::stat(session.runtimeDir().c_str(), &runtime), 0);
        EXPECT_EQ(runtime.st_mode & 0777, 0700u);
        EXPECT_EQ(runtime.st_uid, ::getpwnam(session.user().c_str())->pw_uid);

        const auto who = session.run({"sh", "-c", "id -un; echo \"$WAYLAND_DISPLAY\"; echo \"${DISPLAY-unset}\""});
        ASSERT_EQ(who.exitCode, 0) << who.describe();
        EXPECT_EQ(who.out, session.user() + "\n" + session.waylandDisplay() + "\nunset\n");

        const auto bus = session.run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                      "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"});
        EXPECT_EQ(bus.exitCode, 0) << bus.describe();

        EXPECT_EQ(session.focusedWindowAppId(), std::nullopt);
        auto client = session.start({session.reachable(textTarget()).string()}, {{"QT_QPA_PLATFORM", "wayland"}});
        ASSERT_TRUE(client->started()) << client->error();
        EXPECT_TRUE(session.waitForFocusedAppId("jotwing_text_target"))
            << "focused: " << session.focusedWindowAppId().value_or("nothing") << "\n" << client->transcript();
    }
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(sway))) << "sway outlived the rig";
}

TEST(SwaySession, CopiesAProgramOutOfItsUsersReach) {
    ASSERT_TRUE(SwaySession::available()) << "missing: " << SwaySession::missingTools();
    SwaySession session;
    ASSERT_TRUE(session.started()) << session.error();

    TempDir hidden; // root's, mode 0700: the user cannot enter it
    ::chmod(hidden.path().c_str(), 0700);
    const fs::path program = hidden.path() / "hello";
    std::ofstream(program) << "#!/bin/sh\necho hello from $(id -un)\n";
    ::chmod(program.c_str(), 0755);
    EXPECT_NE(session.run({program.string()}).exitCode, 0);

    const auto copy = session.reachable(program);
    ASSERT_NE(copy, program);
    const auto ran = session.run({copy.string()});
    EXPECT_EQ(ran.out, "hello from " + session.user() + "\n") << ran.describe();

    // A program the user can reach already stays where it is.
    EXPECT_EQ(session.reachable("/bin/true"), fs::path("/bin/true"));
    EXPECT_EQ(trimmed(session.run({"true"}).out), "");
}

} // namespace
} // namespace jotwing::test
