#include "platform/linux/posix_process_runner.h"
#include "stores/screenshot_engine.h"
#include "support/fake_foundation.h"
#include "support/xvfb_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace jotwing {
namespace {

using namespace test;
using ::testing::ElementsAre;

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
    EXPECT_TRUE(literal.started);
    EXPECT_EQ(literal.exitStatus, 0);

    EXPECT_EQ(runner.run("/bin/sh", {"-c", "exit 3"}).exitStatus, 3);
    EXPECT_EQ(runner.run("/bin/sh", {"-c", "kill -9 $$"}).exitStatus, 128 + 9);

    const ProcessResult missing = runner.run("/nonexistent/tool", {});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error, "/nonexistent/tool: No such file or directory");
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
    EXPECT_EQ(firstBytes(*path, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(f.log.lines().back(), "✅ Screenshot saved: " + *path);
    EXPECT_THAT(*path, ::testing::MatchesRegex(".*/Quillpad/Screenshots/screenshot_[0-9]+\\.png"));
    // -o: a second capture within the same second replaces the file instead of renaming it.
    EXPECT_TRUE(engine.captureScreen().has_value());
}

TEST(ScrotScreenshot, AMissingToolAndAFailingToolGiveTheirLogLines) {
    FakeFoundation f;
    PosixProcessRunner runner;
    SystemClock clock;
    {
        ScreenshotEngine engine(f.files, runner, clock, f.log, ScreenCaptureTool{"/nonexistent/scrot", {"-z"}});
        EXPECT_EQ(engine.captureScreen(), std::nullopt);
        EXPECT_THAT(f.log.lines(), ElementsAre("📸 Capturing current screen...",
                                               "❌ Failed to run screencapture: /nonexistent/scrot: No such file or "
                                               "directory"));
    }
    f.log.clear();
    {
        ScreenshotEngine engine(f.files, runner, clock, f.log, ScreenCaptureTool{"/bin/false", {}});
        EXPECT_EQ(engine.captureScreen(), std::nullopt);
        EXPECT_THAT(f.log.lines(),
                    ElementsAre("📸 Capturing current screen...", "❌ screencapture failed with status: 1"));
    }
}

TEST(ScrotScreenshot, NoDisplayIsAFailingCapture) {
    if (::access("/usr/bin/scrot", X_OK) != 0) GTEST_SKIP() << "/usr/bin/scrot is not installed";
    FakeFoundation f;
    PosixProcessRunner runner;
    SystemClock clock;
    ScreenshotEngine engine(f.files, runner, clock, f.log,
                            ScreenCaptureTool{"/usr/bin/scrot", {"-D", ":99999", "-z", "-p", "-o"}});
    EXPECT_EQ(engine.captureScreen(), std::nullopt);
    EXPECT_THAT(f.log.lines().back(), ::testing::StartsWith("❌ screencapture failed with status: "));
}

} // namespace
} // namespace jotwing
