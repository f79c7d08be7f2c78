/*
 * Drives ScreenshotEngine through fakes for the process runner, the clock, the log and the
 * capture, while the files themselves are real ones in temporary folders. Each test programs a
 * fake, calls captureScreen and then compares the path given back, the bytes on disk, the
 * arguments the tool was given and the exact log lines. A capture writes to screenshot.png in a
 * private directory inside the screenshots folder, and the picture counts as kept once it stands
 * in that folder under its own name. The fakes have to be programmed before captureScreen, since
 * the write happens during that call.
 */
#include "stores/screenshot_engine.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_process_runner.h"
#include "support/fakes/fake_screen_capture.h"
#include "support/fixtures/file_bytes.h"
#include "support/fixtures/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace jotwing {
namespace {

using namespace test;
using ::testing::ElementsAre;

// The PNG signature with no image data after it. The engine keeps a file holding just these bytes,
// so a test picture need not be decodable.
const std::string kPng{"\x89PNG\r\n\x1a\n", 8};

// Acts as scrot does: expands the name template ("%%" and "$$" are the only specials a caller of
// ours passes) and writes `bytes` there, when the directory exists.
void actLikeScrot(FakeProcessRunner& runner, std::string bytes = kPng) {
    // The bytes are captured by value because the lambda stays in the runner after this function
    // has returned, and serves later runs until onRun is replaced.
    runner.onRun = [bytes](const std::string&, const std::vector<std::string>& arguments) {
        std::string path;
        const std::string& name = arguments.back();
        for (std::size_t i = 0; i < name.size(); ++i) {
            // A doubled mark loses its first character and a lone one is copied as it is: "a%%b"
            // gives "a%b", and "a%b" stays. A name passed with its "%%" unescaped would therefore
            // come out as a different path, and the engine would find no file at its target.
            if ((name[i] == '%' || name[i] == '$') && i + 1 < name.size() && name[i + 1] == name[i]) ++i;
            path += name[i];
        }
        // An ofstream makes no directories. If the parent is absent the open fails, the write does
        // nothing and no exception is thrown, so the fake leaves no file, just as a failing tool
        // would.
        std::ofstream(path, std::ios::binary) << bytes;
    };
}

// The names in a folder, hidden ones included.
std::set<std::string> namesIn(const std::filesystem::path& dir) {
    // directory_iterator leaves out just "." and "..", so a private directory that was not removed
    // shows up here although its name begins with a dot.
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The engine is built from f and runner, so it has to be declared after them. The constructor body
// runs once the members exist, which is early enough because the runner is first used in
// captureScreen.
struct ScreenshotEngineTest : ::testing::Test {
    ScreenshotEngineTest() { actLikeScrot(runner); }
    FakeFoundation f;
    FakeProcessRunner runner;
    ScreenshotEngine engine{f.files, runner, f.clock(), f.log};
    // Spelled out instead of asked from the engine, so the comparisons in the tests fix the folder
    // layout.
    std::string dir() const { return (f.files.applicationSupportDirectory() / "Quillpad" / "Screenshots").string(); }
};

TEST_F(ScreenshotEngineTest, RunsScrotWithAnArgumentListAndGivesThePath) {
    EXPECT_TRUE(f.files.isDirectory(dir())) << "made at construction";
    // 0.7 s past a whole second: the fraction is dropped, not rounded.
    f.time.setNow(Instant(std::chrono::milliseconds(1'763'485'200'700)));
    const auto path = engine.captureScreen();

    ASSERT_TRUE(path);
    // The digits are the clock's 1763485200.7 s with the fraction cut off; rounding would give
    // 1763485201. The eight hex digits differ between captures, hence a pattern and not a fixed
    // name.
    EXPECT_THAT(*path, ::testing::MatchesRegex(dir() + "/screenshot_1763485200_[0-9a-f]{8}\\.png"));
    EXPECT_EQ(readFileBytes(*path), kPng);
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].program, "/usr/bin/scrot");
    // The tool writes into a private directory of its own, which is gone afterwards.
    const std::filesystem::path written(runner.calls[0].arguments.back());
    // The target is the last argument, which is where the fake looks for it. It is compared
    // unescaped, which works as long as the temporary path has no % or $ in it.
    EXPECT_THAT(runner.calls[0].arguments, ElementsAre("-z", "-p", written.string()));
    EXPECT_EQ(written.parent_path().parent_path(), dir());
    EXPECT_TRUE(PosixFileSystem::isTemporaryDirectoryName(written.parent_path().filename().string()));
    // Comparing the whole set proves two things at once: the picture is there, and neither the
    // private directory nor screenshot.png stayed beside it.
    EXPECT_EQ(namesIn(dir()), std::set<std::string>{std::filesystem::path(*path).filename()});
    EXPECT_EQ(runner.calls[0].timeLimit, std::chrono::milliseconds(10'000));
    EXPECT_THAT(f.log.lines(), ElementsAre("📸 Capturing current screen...", "✅ Screenshot saved: " + *path));
}

// Captures within one second never share a file: each keeps its own picture.
TEST_F(ScreenshotEngineTest, CapturesInOneSecondKeepAFileEach) {
    std::set<std::string> paths;
    // The first and last capture are 0.4 s apart, which crosses at most one second boundary. At
    // least three of the five therefore share their seconds, and the rest of the name must tell
    // them apart.
    for (int i = 0; i < 5; ++i) {
        // The digit after the signature differs each round, so getting an earlier round's file
        // back would fail the byte comparison.
        actLikeScrot(runner, kPng + std::to_string(i));
        const auto path = engine.captureScreen();
        ASSERT_TRUE(path);
        EXPECT_EQ(readFileBytes(*path), kPng + std::to_string(i));
        paths.insert(*path);
        f.time.advance(0.1);
    }
    EXPECT_EQ(paths.size(), 5u);
    // Five distinct paths could still hide leftovers; the count in the folder rules those out.
    EXPECT_EQ(namesIn(dir()).size(), 5u);
}

TEST_F(ScreenshotEngineTest, FailuresGiveNothingAndTheirLogLines) {
    struct Case {
        const char* name;
        // In order: whether the tool started, the error if it did not, its exit status, and
        // whether the time limit ended it. Status 137 is 128 + 9, the usual form for a process
        // ended by SIGKILL.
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
        {"success without a file", {true, {}, 0}, "", {"❌ scrot wrote no PNG to: "}},
        {"success with a file that is no PNG", {true, {}, 0}, "GIF89a..", {"❌ scrot wrote no PNG to: "}},
    };
    // One engine runs all the rows, so each row also shows that the failures before it did no
    // lasting harm. The log is cleared for each row but runner.calls keeps growing, hence
    // calls.back() further down.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.log.clear();
        // One result is queued for one capture. With none queued the run counts as a success,
        // which the last capture of this test relies on.
        runner.results.push_back(c.result);
        // Without onRun no file appears at all. The first three rows do write a valid PNG, so they
        // show that a failed run is refused whatever it left behind.
        if (c.written.empty()) runner.onRun = nullptr;
        else actLikeScrot(runner, c.written);
        EXPECT_EQ(engine.captureScreen(), std::nullopt);
        std::vector<std::string> expected{"📸 Capturing current screen..."};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        // The path the tool was given ends the "no PNG" line.
        if (expected.back().ends_with("to: ")) expected.back() += runner.calls.back().arguments.back();
        EXPECT_EQ(f.log.lines(), expected);
        // For the run that took too long the warning comes first and the status error last, so the
        // final entry is an error in that row too.
        EXPECT_EQ(f.log.entries().back().level, LogLevel::error) << "no screenshot for the user";
        EXPECT_TRUE(namesIn(dir()).empty()) << "nothing is left behind";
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
    // Index 0 is the "Capturing" line. A limit of 250 ms is told in milliseconds, whereas the
    // default of 10'000 ms reads as "10 s".
    EXPECT_EQ(f.log.lines()[1], "⚠️ scrot did not finish within 250 ms and was stopped");
    EXPECT_EQ(f.log.entries()[1].level, LogLevel::warning);
}

// scrot expands % and $ in its file name: a data directory containing them must still receive
// the file, and the path given back is the real one.
TEST(ScreenshotEngineTemplate, EscapesTheNameForScrotAndGivesThePlainPath) {
    TempDir root;
    // The folder name holds a lone %, a lone $, a doubled %% and a $ at its end. Escaped it reads
    // "pct%%Y$$HOME%%%%dir$$", and the fake halves that back to the real name.
    PosixFileSystem files({root.path() / "pct%Y$HOME%%dir$", root.path() / "config", root.path() / "home"});
    FakeFoundation f;
    FakeProcessRunner runner;
    actLikeScrot(runner);
    ScreenshotEngine engine(files, runner, f.clock(), f.log);
    const auto path = engine.captureScreen();

    const std::string folder = (root.path() / "pct%Y$HOME%%dir$/Quillpad/Screenshots").string();
    ASSERT_TRUE(path);
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), folder);
    EXPECT_EQ(readFileBytes(*path), kPng);
    ASSERT_EQ(runner.calls.size(), 1u);
    const std::string given = runner.calls[0].arguments.back();
    const std::string escapedFolder = (root.path() / "pct%%Y$$HOME%%%%dir$$/Quillpad/Screenshots/").string();
    EXPECT_TRUE(given.starts_with(escapedFolder)) << given;
    EXPECT_TRUE(given.ends_with("/screenshot.png")) << given;
    // Another tool takes its path as it is.
    FakeProcessRunner other;
    actLikeScrot(other);
    ScreenshotEngine literal(files, other, f.clock(), f.log, ScreenCaptureTool{"/usr/bin/other", {}});
    // The result is ignored on purpose of the check below, which needs the argument alone. The
    // fake still halves "%%" here, so it aims at a folder that does not exist and writes nothing.
    literal.captureScreen();
    EXPECT_TRUE(other.calls.at(0).arguments.back().starts_with(folder + "/.")) << other.calls.at(0).arguments.back();
}

TEST(ScreenshotEngineTemplate, EscapeTable) {
    // Each mark is doubled by itself. "%%$$" becomes four of each, so a pair in the input is not
    // taken for one already escaped.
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
    // This must come before the engine is built, because its constructor tries to make the
    // screenshots folder. That failure stays silent and surfaces at the first capture.
    f.files.failWrites("No space left on device");
    ScreenshotEngine engine(f.files, runner, f.clock(), f.log);
    EXPECT_TRUE(f.log.lines().empty()) << "construction logs nothing";
    ASSERT_FALSE(f.files.isDirectory(engine.screenshotsDirectory()));
    EXPECT_EQ(engine.captureScreen(), std::nullopt);
    EXPECT_THAT(f.log.lines().back(), ::testing::StartsWith("❌ Cannot prepare the screenshot: cannot create a directory in "));
}


// Any capture behind the seam gets the same naming, the same private directory and the same checks.
TEST(ScreenshotEngineSeam, EveryCaptureIsNamedKeptAndCheckedTheSameWay) {
    struct Case {
        const char* name;
        // The bytes to leave at the target, where nullopt means no file; then whether the capture
        // reports success; then its error line.
        FakeScreenCapture::Answer answer;
        bool kept;
        std::vector<std::string> lines; // after "📸 Capturing current screen..."; "<path>" is the target
    } cases[] = {
        {"a PNG", {kPng + "pixels", true, ""}, true, {"✅ Screenshot saved: <kept>"}},
        {"refused", {std::nullopt, false, "❌ KWin refused: not allowed"}, false, {"❌ KWin refused: not allowed"}},
        {"failed after writing a PNG", {kPng, false, "❌ KWin failed"}, false, {"❌ KWin failed"}},
        {"success without a file", {std::nullopt, true, ""}, false, {"❌ KWin wrote no PNG to: <path>"}},
        {"an empty file", {std::string(), true, ""}, false, {"❌ KWin wrote no PNG to: <path>"}},
        {"not a PNG", {std::string("\xff\xd8\xff\xe0 JFIF"), true, ""}, false, {"❌ KWin wrote no PNG to: <path>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFoundation f;
        auto owned = std::make_unique<FakeScreenCapture>(f.log, "KWin");
        // The reference is taken before the pointer moves into the engine. Moving a unique_ptr
        // leaves the object where it is, so the reference holds for as long as the engine lives.
        FakeScreenCapture& capture = *owned;
        capture.answers.push_back(c.answer);
        ScreenshotEngine engine(f.files, std::move(owned), f.clock(), f.log);
        EXPECT_EQ(engine.capture().name(), "KWin");
        f.time.setNow(Instant(std::chrono::seconds(1'763'485'200)));
        const auto path = engine.captureScreen();

        ASSERT_EQ(capture.targets.size(), 1u);
        const std::filesystem::path target = capture.targets[0];
        EXPECT_EQ(target.filename(), "screenshot.png");
        EXPECT_EQ(target.parent_path().parent_path(), engine.screenshotsDirectory());
        EXPECT_TRUE(PosixFileSystem::isTemporaryDirectoryName(target.parent_path().filename().string()));
        EXPECT_FALSE(std::filesystem::exists(target.parent_path())) << "the private directory is gone";
        EXPECT_EQ(path.has_value(), c.kept);
        std::vector<std::string> expected{"📸 Capturing current screen..."};
        for (std::string line : c.lines) {
            // Both paths have a random part, so the placeholders can be filled in only after the
            // capture. With no path returned, "?" makes the line differ instead of reading an
            // empty optional.
            if (const auto at = line.find("<path>"); at != std::string::npos) line.replace(at, 6, target.string());
            if (const auto at = line.find("<kept>"); at != std::string::npos) line.replace(at, 6, path.value_or("?"));
            expected.push_back(line);
        }
        EXPECT_EQ(f.log.lines(), expected);
        if (c.kept) {
            EXPECT_THAT(*path, ::testing::MatchesRegex(engine.screenshotsDirectory().string() +
                                                       "/screenshot_1763485200_[0-9a-f]{8}\\.png"));
            EXPECT_EQ(readFileBytes(*path), *c.answer.bytes);
            EXPECT_EQ(namesIn(engine.screenshotsDirectory()).size(), 1u);
        } else {
            EXPECT_EQ(f.log.entries().back().level, LogLevel::error);
            EXPECT_TRUE(namesIn(engine.screenshotsDirectory()).empty()) << "nothing is left behind";
        }
    }
}

TEST(ScreenshotEngineSeam, GrimTakesThePathAsItIsWithThePointer) {
    FakeFoundation f;
    FakeProcessRunner runner;
    // Writes to the argument exactly as given, unlike actLikeScrot, so a doubled % or $ would miss
    // the existing folder and the capture would fail.
    runner.onRun = [](const std::string&, const std::vector<std::string>& arguments) {
        std::ofstream(arguments.back(), std::ios::binary) << kPng;
    };
    TempDir root;
    PosixFileSystem files({root.path() / "pct%Y$dir", root.path() / "config", root.path() / "home"});
    ScreenshotEngine engine(files, runner, f.clock(), f.log, ScreenCaptureTool::grim());
    EXPECT_EQ(engine.capture().name(), "grim");
    const auto path = engine.captureScreen();
    ASSERT_TRUE(path) << ::testing::PrintToString(f.log.lines());
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].program, "/usr/bin/grim");
    ASSERT_EQ(runner.calls[0].arguments.size(), 2u);
    EXPECT_EQ(runner.calls[0].arguments[0], "-c");
    EXPECT_TRUE(runner.calls[0].arguments[1].starts_with((root.path() / "pct%Y$dir/Quillpad/Screenshots/.").string()))
        << "no template escaping: " << runner.calls[0].arguments[1];
    EXPECT_EQ(runner.calls[0].timeLimit, std::chrono::milliseconds(10'000));
    runner.results.push_back({true, {}, 1});
    EXPECT_EQ(engine.captureScreen(), std::nullopt);
    EXPECT_EQ(f.log.lines().back(), "❌ grim failed with status: 1");
}

} // namespace
} // namespace jotwing
