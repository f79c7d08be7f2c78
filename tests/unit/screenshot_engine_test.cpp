#include "stores/screenshot_engine.h"
#include "support/fake_foundation.h"
#include "support/fake_process_runner.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace jotwing {
namespace {

using namespace test;
using ::testing::ElementsAre;

const std::string kPng{"\x89PNG\r\n\x1a\n", 8};

// Acts as scrot does: expands the name template ("%%" and "$$" are the only specials a caller of
// ours passes) and writes `bytes` there, when the directory exists.
void actLikeScrot(FakeProcessRunner& runner, std::string bytes = kPng) {
    runner.onRun = [bytes](const std::string&, const std::vector<std::string>& arguments) {
        std::string path;
        const std::string& name = arguments.back();
        for (std::size_t i = 0; i < name.size(); ++i) {
            if ((name[i] == '%' || name[i] == '$') && i + 1 < name.size() && name[i + 1] == name[i]) ++i;
            path += name[i];
        }
        std::ofstream(path, std::ios::binary) << bytes;
    };
}

struct ScreenshotEngineTest : ::testing::Test {
    ScreenshotEngineTest() { actLikeScrot(runner); }
    FakeFoundation f;
    FakeProcessRunner runner;
    ScreenshotEngine engine{f.files, runner, f.clock(), f.log};
    std::string dir() const { return (f.files.applicationSupportDirectory() / "Quillpad" / "Screenshots").string(); }
};

TEST_F(ScreenshotEngineTest, RunsScrotWithAnArgumentListAndGivesThePath) {
    EXPECT_TRUE(f.files.isDirectory(dir())) << "made at construction";
    // 0.7 s past a whole second: the fraction is dropped, not rounded.
    f.time.setNow(Instant(std::chrono::milliseconds(1'763'485'200'700)));
    const auto path = engine.captureScreen();

    const std::string expected = dir() + "/screenshot_1763485200.png";
    EXPECT_EQ(path, std::optional<std::string>(expected));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].program, "/usr/bin/scrot");
    EXPECT_THAT(runner.calls[0].arguments, ElementsAre("-z", "-p", "-o", expected));
    EXPECT_EQ(runner.calls[0].timeLimit, std::chrono::milliseconds(10'000));
    EXPECT_THAT(f.log.lines(), ElementsAre("📸 Capturing current screen...", "✅ Screenshot saved: " + expected));
}

TEST_F(ScreenshotEngineTest, TwoCapturesInOneSecondShareTheName) {
    engine.captureScreen();
    f.time.advance(0.5);
    engine.captureScreen();
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].arguments.back(), runner.calls[1].arguments.back());
}

TEST_F(ScreenshotEngineTest, FailuresGiveNothingAndTheirLogLines) {
    const std::string target = dir() + "/screenshot_1700000000.png";
    struct Case {
        const char* name;
        ProcessResult result;
        std::string written; // what the tool leaves at the target
        std::vector<std::string> lines;
    } cases[] = {
        {"cannot start", {false, "/usr/bin/scrot: No such file or directory", 0}, kPng,
         {"❌ Failed to run scrot: /usr/bin/scrot: No such file or directory"}},
        {"status 1", {true, {}, 1}, kPng, {"❌ scrot failed with status: 1"}},
        {"killed", {true, {}, 137}, kPng, {"❌ scrot failed with status: 137"}},
        {"ran too long", {true, {}, 137, true}, "",
         {"⚠️ scrot did not finish within 10 s and was stopped", "❌ scrot failed with status: 137"}},
        {"success without a file", {true, {}, 0}, "", {"❌ scrot wrote no PNG to: " + target}},
        {"success with a file that is no PNG", {true, {}, 0}, "GIF89a..", {"❌ scrot wrote no PNG to: " + target}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.log.clear();
        std::filesystem::remove(target);
        runner.results.push_back(c.result);
        if (c.written.empty()) runner.onRun = nullptr;
        else actLikeScrot(runner, c.written);
        EXPECT_EQ(engine.captureScreen(), std::nullopt);
        std::vector<std::string> expected{"📸 Capturing current screen..."};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(f.log.lines(), expected);
    }
    // Still usable afterwards.
    actLikeScrot(runner);
    EXPECT_TRUE(engine.captureScreen().has_value());
}

TEST(ScreenshotEngineTimeLimit, TheToolsLimitReachesTheRunner) {
    FakeFoundation f;
    FakeProcessRunner runner;
    actLikeScrot(runner);
    ScreenCaptureTool tool = ScreenCaptureTool::scrot();
    tool.timeLimit = std::chrono::milliseconds(250);
    ScreenshotEngine engine(f.files, runner, f.clock(), f.log, tool);
    runner.results.push_back({true, {}, 137, true});
    EXPECT_EQ(engine.captureScreen(), std::nullopt);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].timeLimit, std::chrono::milliseconds(250));
    EXPECT_EQ(f.log.lines()[1], "⚠️ scrot did not finish within 250 ms and was stopped");
}

// scrot expands % and $ in its file name: a data directory containing them must still receive
// the file, and the path given back is the real one.
TEST(ScreenshotEngineTemplate, EscapesTheNameForScrotAndGivesThePlainPath) {
    TempDir root;
    PosixFileSystem files({root.path() / "pct%Y$HOME%%dir$", root.path() / "config", root.path() / "home"});
    FakeFoundation f;
    FakeProcessRunner runner;
    actLikeScrot(runner);
    ScreenshotEngine engine(files, runner, f.clock(), f.log);
    const auto path = engine.captureScreen();

    const std::string plain = (root.path() / "pct%Y$HOME%%dir$/Quillpad/Screenshots/screenshot_1700000000.png").string();
    EXPECT_EQ(path, std::optional<std::string>(plain));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].arguments.back(),
              (root.path() / "pct%%Y$$HOME%%%%dir$$/Quillpad/Screenshots/screenshot_1700000000.png").string());
    // Another tool takes its path as it is.
    FakeProcessRunner other;
    actLikeScrot(other);
    ScreenshotEngine literal(files, other, f.clock(), f.log, ScreenCaptureTool{"/usr/bin/other", {}});
    literal.captureScreen();
    EXPECT_EQ(other.calls.at(0).arguments.back(), plain);
}

TEST(ScreenshotEngineTemplate, EscapeTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"/a/b.png", "/a/b.png"}, {"%", "%%"}, {"$", "$$"}, {"%%$$", "%%%%$$$$"}, {"a%Yb$c", "a%%Yb$$c"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ScreenCaptureTool::escapeTemplate(in), out) << in;
}

// The tool behaves as a real one would: it cannot write into a directory that does not exist.
TEST(ScreenshotEngineDirectory, AnUncreatableDirectoryShowsUpAsAFailingCapture) {
    FakeFoundation f;
    FakeProcessRunner runner;
    actLikeScrot(runner);
    f.files.failWrites("No space left on device");
    ScreenshotEngine engine(f.files, runner, f.clock(), f.log);
    EXPECT_TRUE(f.log.lines().empty()) << "construction logs nothing";
    ASSERT_FALSE(f.files.isDirectory(engine.screenshotsDirectory()));
    EXPECT_EQ(engine.captureScreen(), std::nullopt);
    EXPECT_THAT(f.log.lines().back(), ::testing::StartsWith("❌ scrot wrote no PNG to: "));
}

} // namespace
} // namespace jotwing
