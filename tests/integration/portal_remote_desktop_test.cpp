/*
 * Runs the remote-desktop keyboard against a scripted portal process on a private session bus and
 * compares the lines the process prints with what the client should have asked. PortalRig builds
 * the portal process, the keyboard with its token file in a temp directory, and the simulator that
 * types through it. The tests open a session, type, and read the portal's output forward with
 * linesUntil(), which moves a shared cursor, so the order of these calls matters. A token travels
 * from the portal's answer into the file and from there into the next start's request. The last
 * test exercises the token file alone, without a bus.
 */
#include "backends/wayland/portal_remote_desktop.h"
#include "backends/wayland/remote_desktop_keyboard.h"
#include "backends/wayland/restore_token_file.h"
#include "flow/keyboard_simulator.h"
#include "platform/file_system.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_keyboard_layout.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/child_process.h"
#include "support/harness/private_dbus_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::CapturedLog;
using test::ChildProcess;
using test::FakeKeyboardLayout;
using test::PrivateDbusSession;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Without JOTWING_SOURCE_DIR the path is taken relative to the current directory.
std::string scriptPath() {
    const char* source = std::getenv("JOTWING_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/support/harness/remote_desktop_portal.py";
}

// Uses the same interpreter path as the portal process, so a success here means the script's
// modules can be found there too.
bool pythonDbus() { return std::system("/usr/bin/python3 -c 'import dbus, dbus.mainloop.glib, gi' >/dev/null 2>&1") == 0; }

// The test portal (tests/support/harness/remote_desktop_portal.py) on a private session bus, and
// a remote-desktop keyboard on it whose token file lives in a temp directory.
struct PortalRig {
    // The portal must be ready before the client is built, because the client's version is read at
    // once. startAnswer bounds the wait for the answer to a start; the test with a silent portal
    // shortens it from 10 s to 1.5 s.
    explicit PortalRig(int version, std::chrono::milliseconds startAnswer = std::chrono::seconds(10)) {
        portal = std::make_unique<ChildProcess>(
            ChildProcess::Options{{"/usr/bin/python3", "-u", scriptPath(), "--version", std::to_string(version)}, {}});
        const auto up = portal->waitForLine([](const std::string& l) { return l == "ready"; }, std::chrono::seconds(20));
        ready = up.has_value();
        if (up) seen = up->first + 1;
        PortalRemoteDesktop::Options options;
        options.startAnswer = startAnswer;
        auto session = std::make_unique<PortalRemoteDesktop>(log, options);
        // Read now, since the session is moved into the keyboard a few lines below.
        portalVersion = session->version();
        auto tokens = std::make_unique<RestoreTokenFile>(files, tokenPath(), log);
        // The last argument is handed a duration and returns at once, so typing spends no real
        // time on pauses.
        keyboard = std::make_unique<RemoteDesktopKeyboard>(std::move(session), std::make_unique<FakeKeyboardLayout>(),
                                                           std::move(tokens), log,
                                                           [](std::chrono::microseconds) {});
        simulator = std::make_unique<KeyboardSimulator>(*keyboard);
    }
    std::filesystem::path tokenPath() const { return home.path() / "Jotwing" / "remote-desktop-token"; }
    // A new reader on the same path, so the answer comes from the disk and not from anything the
    // keyboard remembers.
    std::optional<std::string> storedToken() {
        RestoreTokenFile file(files, tokenPath(), log);
        return file.read();
    }
    // The portal's lines from `from` on that start with `prefix`, up to the line `until` (which
    // must come within a bounded wait).
    std::vector<std::string> linesUntil(const std::string& until) {
        const auto found = portal->waitForLine([&](const std::string& l) { return l.rfind(until, 0) == 0; },
                                               std::chrono::seconds(10), seen);
        std::vector<std::string> out;
        if (!found) return {"(no line " + until + ")"};
        const auto& all = portal->lines();
        for (std::size_t i = seen; i <= found->first; ++i) out.push_back(all[i]);
        seen = found->first + 1;
        return out;
    }
    // Sends one line to the portal and waits for a line equal to `answer`. The cursor does not
    // move, so that line turns up again in the next linesUntil().
    bool command(const std::string& line, const std::string& answer) {
        portal->writeLine(line);
        return portal->waitForLine([&](const std::string& l) { return l == answer; }, std::chrono::seconds(10), seen)
            .has_value();
    }

    // Members are destroyed in reverse order: the simulator before the keyboard it refers to, then
    // the portal process, and the bus last of all.
    PrivateDbusSession bus;
    CapturedLog log;
    test::TempDir home;
    PosixFileSystem files{PosixFileSystem::Roots{home.path(), home.path(), home.path()}};
    std::unique_ptr<ChildProcess> portal;
    bool ready = false;
    std::uint32_t portalVersion = 0;
    std::unique_ptr<RemoteDesktopKeyboard> keyboard;
    std::unique_ptr<KeyboardSimulator> simulator;
    // Index of the first portal line that no linesUntil() has returned yet.
    std::size_t seen = 0;
};

void requireTools() {
    ASSERT_TRUE(PrivateDbusSession::available()) << "dbus-daemon is not installed";
    ASSERT_TRUE(pythonDbus()) << "/usr/bin/python3 with python3-dbus and python3-gi is not installed";
}

TEST(PortalRemoteDesktop, TheTokenOfEveryStartIsStoredPrivatelyAndOfferedAtTheNext) {
    requireTools();
    PortalRig t(2);
    ASSERT_TRUE(t.bus.started()) << t.bus.error();
    ASSERT_TRUE(t.ready) << t.portal->transcript();
    EXPECT_EQ(t.portalVersion, 2u);
    ASSERT_TRUE(t.keyboard->available());

    // First start: nothing to offer; persistent grant asked for; the answer's token stored 0600.
    ASSERT_EQ(t.keyboard->openSession(), KeyEventStatus::posted) << t.portal->transcript();
    const auto first = t.linesUntil("start");
    // A start makes three lines, in this order: create, select, start. The checks below index into
    // them.
    ASSERT_EQ(first.size(), 3u) << t.portal->transcript();
    EXPECT_EQ(first[1], "select types=1 persist=2 token=none");
    // The token on the start line is the one being granted, while the one on the select line is
    // the one offered.
    EXPECT_EQ(first[2], "start grant token=token-1");
    EXPECT_EQ(t.storedToken(), "token-1");
    // The mask below drops the file type bits, leaving only the permissions.
    struct stat st {};
    ASSERT_EQ(::stat(t.tokenPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The key events arrive in order, each pressed then released, Shift left to the desktop.
    ASSERT_EQ(t.simulator->typeText("Hi 5€!").status, KeyEventStatus::posted);
    EXPECT_EQ(t.simulator->deleteCharacters(1).status, KeyEventStatus::posted);
    // The lines carry X keysyms in hex: H is 48, i is 69, the euro sign is 20ac and Backspace is
    // ff08. Six characters and one deletion make seven keys, each with 1 for down and 0 for up, so
    // fourteen lines. The capital H comes without any key event for Shift.
    EXPECT_THAT(t.linesUntil("key ff08 0"),
                ElementsAre("key 48 1", "key 48 0", "key 69 1", "key 69 0", "key 20 1", "key 20 0", "key 35 1", "key 35 0",
                            "key 20ac 1", "key 20ac 0", "key 21 1", "key 21 0", "key ff08 1", "key ff08 0"));
    t.keyboard->closeSession();
    EXPECT_THAT(t.linesUntil("session-closed"), ::testing::SizeIs(1));

    // The second start offers it, and the new token replaces it.
    ASSERT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
    const auto second = t.linesUntil("start");
    ASSERT_EQ(second.size(), 3u);
    // The token written by the first start is read back and offered. The grant then brings
    // token-2, which must be in the file instead of token-1.
    EXPECT_EQ(second[1], "select types=1 persist=2 token=token-1");
    EXPECT_EQ(second[2], "start grant token=token-2");
    EXPECT_EQ(t.storedToken(), "token-2");
    for (const auto& line : t.log.lines()) EXPECT_EQ(line.find("token-"), std::string::npos) << line; // never logged
}

TEST(PortalRemoteDesktop, ARefusedOrUnansweredStartTypesNothingAndDropsTheToken) {
    requireTools();
    // `answer` is what the portal is told to do at the next start, `startLine` is what it then
    // prints, and `extraLine` is a further line that some answers bring.
    struct Row {
        std::string answer;
        std::string startLine;
        bool tokenStored; // a token from an earlier start is offered
        std::optional<std::string> extraLine;
    };
    const std::vector<Row> cases = {
        {"cancel", "start cancel token=none", false, std::nullopt},
        {"end", "start end token=none", false, std::nullopt},
        {"nokeyboard", "start nokeyboard token=none", false, std::nullopt},
        {"silent", "start silent token=none", false, "request-closed"},
        {"cancel", "start cancel token=none", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer + (c.tokenStored ? " with a token" : ""));
        // A new rig for each row, so the portal counts its tokens from 1 again and no file is
        // carried over. The 1.5 s limit is what ends the "silent" row.
        PortalRig t(2, std::chrono::milliseconds(1500));
        ASSERT_TRUE(t.ready) << t.portal->transcript();
        // One ordinary start puts token-1 in the file. Reading up to "session-closed" moves the
        // cursor past that whole session, so the lines checked below belong to the refused start.
        if (c.tokenStored) {
            ASSERT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
            t.keyboard->closeSession();
            t.linesUntil("session-closed");
            ASSERT_EQ(t.storedToken(), "token-1");
        }
        // The portal repeats the command once it has taken it. Waiting for that makes sure the new
        // answer is in force before the session is opened.
        ASSERT_TRUE(t.command("answer " + c.answer, "answer " + c.answer));
        EXPECT_EQ(t.keyboard->openSession(), KeyEventStatus::refused);
        const auto lines = t.linesUntil("start");
        // Taken from the end, because the repeated "answer ..." line is still unread and comes
        // first.
        EXPECT_EQ(lines.back(), c.startLine);
        if (c.extraLine) {
            EXPECT_THAT(t.linesUntil(*c.extraLine), ::testing::Not(::testing::IsEmpty()));
        }
        EXPECT_THAT(t.linesUntil("session-closed"), ::testing::Not(::testing::IsEmpty())); // closed, not left open
        // In the last row this shows that a stored token is removed by the refusal; in the others,
        // that none was ever written.
        EXPECT_EQ(t.storedToken(), std::nullopt);
        // With the start refused there is no session, so typing reports that instead of opening
        // one by itself.
        EXPECT_EQ(t.simulator->typeText("no").status, KeyEventStatus::sessionClosed);
        // The next start asks afresh.
        ASSERT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
        const auto again = t.linesUntil("start");
        // The line just before "start" is the select. Counting from the end skips whatever the
        // closing of the refused session left unread.
        EXPECT_EQ(again[again.size() - 2], "select types=1 persist=2 token=none");
        // Nothing was typed in either session. The space matters: "answer nokeyboard" contains
        // "key" but not "key ".
        EXPECT_FALSE(t.portal->hasLineContaining("key "));
    }
}

TEST(PortalRemoteDesktop, ATokenThePortalDoesNotHonourIsDroppedAndTheNextStartAsksAfresh) {
    requireTools();
    PortalRig t(2);
    ASSERT_TRUE(t.ready) << t.portal->transcript();
    // Written through a second object on the same path; the keyboard finds it there at its next
    // start.
    RestoreTokenFile(t.files, t.tokenPath(), t.log).write("token-from-another-portal");
    EXPECT_EQ(t.keyboard->openSession(), KeyEventStatus::refused);
    const auto refused = t.linesUntil("start");
    EXPECT_EQ(refused[1], "select types=1 persist=2 token=token-from-another-portal");
    EXPECT_EQ(t.storedToken(), std::nullopt);
    EXPECT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
    const auto asked = t.linesUntil("start");
    EXPECT_THAT(asked, ::testing::Contains("select types=1 persist=2 token=none"));
    // The grant after the refusal is this portal's first, hence token-1, and it is stored as
    // usual.
    EXPECT_EQ(t.storedToken(), "token-1");
}

TEST(PortalRemoteDesktop, VersionOneAsksEveryTimeAndKeepsNoToken) {
    requireTools();
    PortalRig t(1);
    ASSERT_TRUE(t.ready) << t.portal->transcript();
    // Two rounds, because a token kept from the first would show only in the second round's
    // request.
    for (int start = 0; start < 2; ++start) {
        ASSERT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
        const auto lines = t.linesUntil("start");
        // In the second round the close of the first session may still be unread ahead of these
        // lines, so the select is found from the end.
        EXPECT_EQ(lines[lines.size() - 2], "select types=1 persist=none token=none");
        t.keyboard->closeSession();
    }
    EXPECT_EQ(t.storedToken(), std::nullopt);
}

TEST(PortalRemoteDesktop, ASessionThePortalClosesMidRunStopsTheRun) {
    requireTools();
    PortalRig t(2);
    ASSERT_TRUE(t.ready) << t.portal->transcript();
    ASSERT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
    // Drops the seven characters of "create " and keeps the session's name, which the portal
    // repeats when it closes it.
    const std::string session = t.linesUntil("create").back().substr(std::string("create ").size());
    ASSERT_EQ(t.simulator->typeText("ab").status, KeyEventStatus::posted);
    // Hex 62 is b, the last key of the first text. Its release shows that both letters arrived
    // before the session is closed.
    t.linesUntil("key 62 0");
    ASSERT_TRUE(t.command("close", "closed " + session)) << t.portal->transcript();
    const auto outcome = t.simulator->typeText("cd");
    EXPECT_EQ(outcome.status, KeyEventStatus::sessionClosed);
    // Not even the first letter counts as posted; hex 63 below is that letter, c.
    EXPECT_EQ(outcome.posted, 0u);
    EXPECT_FALSE(t.portal->hasLineContaining("key 63"));
    EXPECT_EQ(t.log.levelOf("The desktop closed the typing session"), LogLevel::warning);
}

TEST(RestoreTokenFile, KeepsOnePrivateTokenAndReadsNothingElse) {
    // `before` prepares the file at the given path, and `read` is what reading it must then give.
    struct Row {
        const char* name;
        std::function<void(const std::filesystem::path&)> before;
        std::optional<std::string> read;
    };
    const std::vector<Row> cases = {
        {"missing", [](const std::filesystem::path&) {}, std::nullopt},
        {"a token and a line end", [](const std::filesystem::path& p) { std::ofstream(p) << "abc-123\n"; }, "abc-123"},
        {"empty", [](const std::filesystem::path& p) { std::ofstream(p) << ""; }, std::nullopt},
        {"not a token", [](const std::filesystem::path& p) { std::ofstream(p) << "two words\n"; }, std::nullopt},
        {"a symbolic link", [](const std::filesystem::path& p) {
             // The target holds a well-formed token, so only the refusal to follow the link can
             // give an empty result.
             std::ofstream(p.string() + ".real") << "abc\n";
             std::filesystem::create_symlink(p.string() + ".real", p);
         }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each row, so no file of an earlier row is found.
        test::TempDir dir;
        PosixFileSystem files{PosixFileSystem::Roots{dir.path(), dir.path(), dir.path()}};
        CapturedLog log;
        const auto path = dir.path() / "Jotwing" / "remote-desktop-token";
        std::filesystem::create_directories(path.parent_path());
        c.before(path);
        RestoreTokenFile file(files, path, log);
        EXPECT_EQ(file.read(), c.read);
    }
    // A file left readable by others is private once a token is written, and the token replaced.
    test::TempDir dir;
    PosixFileSystem files{PosixFileSystem::Roots{dir.path(), dir.path(), dir.path()}};
    CapturedLog log;
    const auto path = RestoreTokenFile::defaultPath(files);
    EXPECT_EQ(path, dir.path() / "Jotwing" / "remote-desktop-token");
    std::filesystem::create_directories(path.parent_path());
    // The mode is set in a separate step, so the file is readable by others whatever the umask is.
    std::ofstream(path) << "old\n";
    ::chmod(path.c_str(), 0644);
    RestoreTokenFile file(files, path, log);
    EXPECT_TRUE(file.write("new"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(file.read(), "new");
    // The same rule as for reading: a value with a space is no token. The write is refused and the
    // earlier token stays.
    EXPECT_FALSE(file.write("with space"));
    EXPECT_EQ(file.read(), "new");
    file.remove();
    // After the removal, reading gives the same result as for a file that never existed.
    EXPECT_EQ(file.read(), std::nullopt);
}

} // namespace
} // namespace jotwing
