#include "stores/screenshot_engine.h"
#include "support/fake_foundation.h"
#include "support/fake_process_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace jotwing {
namespace {

using namespace test;
using ::testing::ElementsAre;

struct ScreenshotEngineTest : ::testing::Test {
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
    EXPECT_THAT(f.log.lines(), ElementsAre("📸 Capturing current screen...", "✅ Screenshot saved: " + expected));
}

TEST_F(ScreenshotEngineTest, TwoCapturesInOneSecondShareTheName) {
    engine.captureScreen();
    f.time.advance(0.5);
    engine.captureScreen();
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].arguments.back(), runner.calls[1].arguments.back());
}

TEST_F(ScreenshotEngineTest, FailuresGiveNothingAndTheirLogLine) {
    struct Case {
        ProcessResult result;
        std::string line;
    } cases[] = {
        {{false, "/usr/bin/scrot: No such file or directory", 0},
         "❌ Failed to run screencapture: /usr/bin/scrot: No such file or directory"},
        {{true, {}, 1}, "❌ screencapture failed with status: 1"},
        {{true, {}, 137}, "❌ screencapture failed with status: 137"},
    };
    for (const auto& c : cases) {
        f.log.clear();
        runner.results.push_back(c.result);
        EXPECT_EQ(engine.captureScreen(), std::nullopt);
        EXPECT_THAT(f.log.lines(), ElementsAre("📸 Capturing current screen...", c.line));
    }
    // Still usable afterwards.
    EXPECT_TRUE(engine.captureScreen().has_value());
}

TEST(ScreenshotEngineDirectory, AnUncreatableDirectoryShowsUpAsAFailingCapture) {
    FakeFoundation f;
    FakeProcessRunner runner;
    f.files.failWrites("No space left on device");
    ScreenshotEngine engine(f.files, runner, f.clock(), f.log);
    EXPECT_TRUE(f.log.lines().empty()) << "construction logs nothing";
    runner.results.push_back({true, {}, 2});
    EXPECT_EQ(engine.captureScreen(), std::nullopt);
    EXPECT_EQ(f.log.lines().back(), "❌ screencapture failed with status: 2");
}

} // namespace
} // namespace jotwing
