/*
 * Runs real programs through PosixProcessRunner, first on its own and then beneath
 * ScreenshotEngine, which starts a capture tool and returns the picture's path or nothing. The
 * runner tests fix how exits, signals, time limits and failed starts are reported; the engine
 * tests then look for those results in its log lines. Tests that need a picture start an Xvfb
 * session before capturing, and are skipped where scrot or Xvfb is not installed. FakeFoundation
 * supplies the log that is checked and, in most of them, the file system.
 */
#include "backends/desktop/posix_process_runner.h"
#include "stores/screenshot_engine.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/file_bytes.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/xvfb_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>

namespace jotwing {
namespace {

using namespace test;
using ::testing::ElementsAre;

// Returns fewer than `n` bytes for a shorter file and an empty string for one that cannot be
// opened, because the buffer is cut to what was actually read.
std::string firstBytes(const std::string& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

TEST(PosixProcessRunner, PassesArgumentsLiterallyAndReportsHowTheProgramEnded) {
    PosixProcessRunner runner;
    // No shell sees the argument: its quote and semicolon arrive as they are.
    const ProcessResult literal =
        runner.run("/bin/sh", {"-c", "test \"$1\" = 'a \"b\"; exit 9'", "sh", "a \"b\"; exit 9"});
    // The script exits 0 only if $1 equals the text exactly. The "sh" passed before it fills $0,
    // which moves the text to $1.
    EXPECT_TRUE(literal.started);
    EXPECT_EQ(literal.exitStatus, 0);

    EXPECT_EQ(runner.run("/bin/sh", {"-c", "exit 3"}).exitStatus, 3);
    // The shell kills itself, so it has no exit code of its own. The runner reports a signal as
    // 128 plus its number, here 137.
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "kill -9 $$"}).exitStatus, 128 + 9);

    // A program that cannot be started is told apart by `started` and an error text, not by an
    // exit status.
    const ProcessResult missing = runner.run("/nonexistent/tool", {});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error, "/nonexistent/tool: No such file or directory");
}

using Steady = std::chrono::steady_clock;

// True once process `pid` has ended (gone, or a zombie waiting for its new parent), polling for
// at most `timeout`.
bool endsWithin(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Steady::now() + timeout;
    for (;;) {
        const auto stat = readFileBytes("/proc/" + std::to_string(pid) + "/stat");
        if (!stat) return true;
        // The line looks like "123 (sleep) Z 1 ...", with the state two characters after the
        // closing parenthesis. The name may itself contain spaces or parentheses, so the last one
        // is searched for.
        const auto close = stat->rfind(')');
        if (close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z') return true;
        // Tested after the state has been read, so even a zero timeout gets one look at the
        // process.
        if (Steady::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(PosixProcessRunner, ATimeLimitKillsTheProgramAndWhatItStarted) {
    TempDir dir;
    // The script receives this path as $1 and writes the id of its background child there, which
    // is how the test learns whom to look for.
    const std::string pidFile = (dir.path() / "child.pid").string();
    PosixProcessRunner runner;
    const auto started = Steady::now();
    // The shell starts a child of its own and waits for it: both must go.
    const ProcessResult r = runner.run("/bin/sh", {"-c", "sleep 60 & echo $! > \"$1\"; wait", "sh", pidFile},
                                       std::chrono::milliseconds(300));
    const auto took = Steady::now() - started;
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 128 + 9);
    // The lower bound shows that the program was not stopped early. The upper one is far below the
    // 60 seconds of the sleep, so the test cannot pass by the program ending by itself.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(10)) << "the wait is bounded";
    const auto pidText = readFileBytes(pidFile);
    ASSERT_TRUE(pidText.has_value());
    // The child belongs to the killed shell and not to this process, so it cannot be waited for
    // directly; its end is polled through /proc.
    EXPECT_TRUE(endsWithin(static_cast<pid_t>(std::stol(*pidText)), std::chrono::seconds(10)))
        << "the shell's child was killed with it";

    // Within the limit nothing changes.
    const ProcessResult quick = runner.run("/bin/sh", {"-c", "exit 4"}, std::chrono::seconds(30));
    // The same runner is used again: an earlier timeout must not carry over into the next result.
    EXPECT_FALSE(quick.timedOut);
    EXPECT_EQ(quick.exitStatus, 4);
}

TEST(ScreenshotTimeLimit, AHangingToolEndsWithinTheBoundAsAFailedCapture) {
    FakeFoundation f;
    PosixProcessRunner runner;
    SystemClock clock;
    // The last "sh" fills $0, so an argument appended after it reaches the script only as $1,
    // which the script ignores.
    ScreenshotEngine engine(f.files, runner, clock, f.log,
                            ScreenCaptureTool{"/bin/sh", {"-c", "sleep 60", "sh"}, false, std::chrono::milliseconds(200)});
    const auto started = Steady::now();
    EXPECT_EQ(engine.captureScreen(), std::nullopt);
    EXPECT_LT(Steady::now() - started, std::chrono::seconds(10));
    // The whole log is matched in order: the timeout is reported first, then the failure it leads
    // to, with status 137 from 128 + 9.
    EXPECT_THAT(f.log.lines(), ElementsAre("📸 Capturing current screen...",
                                           "⚠️ sh did not finish within 200 ms and was stopped",
                                           "❌ sh failed with status: 137"));
}

TEST(ScrotScreenshot, WritesAPngOfTheScreen) {
    if (::access("/usr/bin/scrot", X_OK) != 0) GTEST_SKIP() << "/usr/bin/scrot is not installed";
    if (!XvfbSession::available()) GTEST_SKIP() << "Xvfb is not installed";
    XvfbSession x;
    ASSERT_TRUE(x.started()) << x.error();

    FakeFoundation f;
    PosixProcessRunner runner;
    SystemClock clock;
    ScreenshotEngine engine(f.files, runner, clock, f.log);
    const auto path = engine.captureScreen();
    ASSERT_TRUE(path.has_value()) << ::testing::PrintToString(f.log.lines());
    // These are the eight bytes that begin every PNG file. The escape \x89 ends before the P
    // because P is not a hexadecimal digit.
    EXPECT_EQ(firstBytes(*path, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(f.log.lines().back(), "✅ Screenshot saved: " + *path);
    EXPECT_THAT(*path, ::testing::MatchesRegex(".*/Quillpad/Screenshots/screenshot_[0-9]+_[0-9a-f]{8}\\.png"));
    // Two captures in quick succession can fall in the same second, so the time in the name is not
    // enough to keep them apart; the eight hexadecimal digits after it must differ.
    const auto second = engine.captureScreen();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *path);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(engine.screenshotsDirectory()))
        names.push_back(e.path().filename());
    // Also shows that no temporary file is left in the folder.
    EXPECT_EQ(names.size(), 2u) << "the two pictures and nothing else: " << ::testing::PrintToString(names);
}

// Links planted where the pictures of the coming seconds used to go, pointing at a file of the
// user's: no capture writes through them, and captures started at once in the same second each
// keep a picture of their own.
TEST(ScrotScreenshot, NoCaptureWritesThroughALinkOrOverAnotherCapture) {
    if (::access("/usr/bin/scrot", X_OK) != 0) GTEST_SKIP() << "/usr/bin/scrot is not installed";
    if (!XvfbSession::available()) GTEST_SKIP() << "Xvfb is not installed";
    XvfbSession x;
    ASSERT_TRUE(x.started()) << x.error();

    FakeFoundation f; // its clock stands still: every capture is made in the same second
    PosixProcessRunner runner;
    const std::filesystem::path folder = f.files.applicationSupportDirectory() / "Quillpad" / "Screenshots";
    std::filesystem::create_directories(folder);
    const std::filesystem::path precious = f.files.root() / "thesis.tex";
    // The unnamed stream is closed at the end of the statement, so the text is on disk before any
    // capture starts.
    std::ofstream(precious) << "\\documentclass{article}\n";
    // Taken from the same clock that the engines below receive, so the planted names match the
    // second of the captures and the two after it.
    const auto second = std::chrono::duration_cast<std::chrono::seconds>(f.time.now().time_since_epoch()).count();
    for (int s = 0; s < 3; ++s)
        std::filesystem::create_symlink(precious, folder / ("screenshot_" + std::to_string(second + s) + ".png"));

    constexpr int kAtOnce = 4;
    // Sized in advance so that each thread can write to its own element without a lock. The index
    // is captured by value because the loop goes on changing it.
    std::vector<std::optional<std::string>> paths(kAtOnce);
    {
        std::vector<std::thread> captures;
        for (int i = 0; i < kAtOnce; ++i)
            captures.emplace_back([&, i] {
                ScreenshotEngine engine(f.files, runner, f.clock(), f.log);
                paths[static_cast<std::size_t>(i)] = engine.captureScreen();
            });
        // Every thread must be joined before its std::thread is destroyed, otherwise the program
        // terminates; it also makes the paths ready to read.
        for (auto& t : captures) t.join();
    }
    // Unchanged text means that no capture followed a link to this file.
    EXPECT_EQ(fileText(precious), "\\documentclass{article}\n");
    std::set<std::string> distinct;
    for (const auto& p : paths) {
        ASSERT_TRUE(p.has_value()) << ::testing::PrintToString(f.log.lines());
        // Looks at the path itself and does not follow it, so a picture reached through a link
        // would be noticed.
        EXPECT_FALSE(std::filesystem::is_symlink(*p));
        EXPECT_EQ(firstBytes(*p, 8), "\x89PNG\r\n\x1a\n");
        distinct.insert(*p);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kAtOnce));
    // The links are still links: no capture replaced one with its picture.
    for (int s = 0; s < 3; ++s)
        EXPECT_TRUE(std::filesystem::is_symlink(folder / ("screenshot_" + std::to_string(second + s) + ".png")));
}

// scrot expands % and $ in its file name; the capture must land where the path says all the same.
TEST(ScrotScreenshot, ADataDirectoryWithPercentAndDollarReceivesTheFile) {
    if (::access("/usr/bin/scrot", X_OK) != 0) GTEST_SKIP() << "/usr/bin/scrot is not installed";
    if (!XvfbSession::available()) GTEST_SKIP() << "Xvfb is not installed";
    XvfbSession x;
    ASSERT_TRUE(x.started()) << x.error();

    TempDir root;
    const std::filesystem::path data = root.path() / "pct%Y$dir$$%";
    // A real file system object is built here because the special characters must be in the data
    // directory itself; FakeFoundation then serves only for its log.
    PosixFileSystem files({data, root.path() / "config", root.path() / "home"});
    FakeFoundation f;
    PosixProcessRunner runner;
    SystemClock clock;
    ScreenshotEngine engine(files, runner, clock, f.log);
    const auto path = engine.captureScreen();
    ASSERT_TRUE(path.has_value()) << ::testing::PrintToString(f.log.lines());
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), data / "Quillpad" / "Screenshots");
    EXPECT_EQ(firstBytes(*path, 8), "\x89PNG\r\n\x1a\n");
    std::vector<std::string> entries;
    // A name expanded by scrot would show up as a second entry next to the data directory. The
    // config and home folders are not created by a capture, so one entry is expected.
    for (const auto& e : std::filesystem::directory_iterator(root.path())) entries.push_back(e.path().filename());
    EXPECT_THAT(entries, ElementsAre("pct%Y$dir$$%")) << "nothing written beside it under an expanded name";
}

TEST(ScrotScreenshot, AMissingToolAndAFailingToolGiveTheirLogLines) {
    FakeFoundation f;
    PosixProcessRunner runner;
    SystemClock clock;
    {
        ScreenshotEngine engine(f.files, runner, clock, f.log, ScreenCaptureTool{"/nonexistent/scrot", {"-z"}});
        EXPECT_EQ(engine.captureScreen(), std::nullopt);
        EXPECT_THAT(f.log.lines(), ElementsAre("📸 Capturing current screen...",
                                               "❌ Failed to run scrot: /nonexistent/scrot: No such file or "
                                               "directory"));
    }
    // ElementsAre matches the complete log, so the lines of the first engine have to go.
    f.log.clear();
    {
        // This program starts normally and exits with 1, which gives the status line and not the
        // "Failed to run" line above.
        ScreenshotEngine engine(f.files, runner, clock, f.log, ScreenCaptureTool{"/bin/false", {}});
        EXPECT_EQ(engine.captureScreen(), std::nullopt);
        EXPECT_THAT(f.log.lines(),
                    ElementsAre("📸 Capturing current screen...", "❌ false failed with status: 1"));
    }
}

TEST(ScrotScreenshot, NoDisplayIsAFailingCapture) {
    if (::access("/usr/bin/scrot", X_OK) != 0) GTEST_SKIP() << "/usr/bin/scrot is not installed";
    FakeFoundation f;
    PosixProcessRunner runner;
    SystemClock clock;
    // The display is named in the arguments, so the result does not depend on the DISPLAY of the
    // machine and no Xvfb is needed.
    ScreenshotEngine engine(f.files, runner, clock, f.log,
                            ScreenCaptureTool{"/usr/bin/scrot", {"-D", ":99999", "-z", "-p", "-o"}});
    EXPECT_EQ(engine.captureScreen(), std::nullopt);
    // Only the start is compared, because the status number is scrot's own choice.
    EXPECT_THAT(f.log.lines().back(), ::testing::StartsWith("❌ scrot failed with status: "));
    EXPECT_EQ(f.log.entries().back().level, LogLevel::error);
}

} // namespace
} // namespace jotwing
