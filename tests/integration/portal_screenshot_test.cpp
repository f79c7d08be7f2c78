// The screenshot portal's client against a small portal of the test's own on a private session bus.

#include "backends/desktop/portal_screen_capture.h"
#include "stores/screenshot_engine.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/file_bytes.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/child_process.h"
#include "support/harness/private_dbus_session.h"
#include "support/harness/session_services.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace jotwing {
namespace {

namespace fs = std::filesystem;
using namespace test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Only the eight signature bytes are PNG; the rest is plain text. The tests therefore rest on the
// signature and on equal bytes, and a check that decoded the picture would reject it.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "portal pixels";

// One bus and one Qt application for all tests of the program. The bus comes up first and goes
// down last, so the application never outlives it. The members are static so that the fixture can
// reach them without the environment object.
class BusEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        bus = std::make_unique<PrivateDbusSession>();
        // Static because QCoreApplication keeps references to both for as long as it lives.
        static int argc = 1;
        static char name[] = "portal_screenshot_test";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override {
        app.reset();
        bus.reset();
    }
    static inline std::unique_ptr<PrivateDbusSession> bus;
    static inline std::unique_ptr<QCoreApplication> app;
};
// Registered during static initialisation, before the tests run; googletest owns and deletes the
// object.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

std::string portalScript() {
    const char* source = std::getenv("JOTWING_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/support/harness/screenshot_portal.py";
}

class PortalScreenshot : public ::testing::Test {
protected:
    // The bus was started by the environment, where a failure is only recorded, so each test
    // checks it here and reports the reason.
    void SetUp() override {
        ASSERT_TRUE(BusEnvironment::bus && BusEnvironment::bus->started())
            << (BusEnvironment::bus ? BusEnvironment::bus->error() : "no bus");
        ASSERT_TRUE(SessionServices::available()) << "the test portal needs /usr/bin/python3 with python3-dbus and python3-gi";
        fs::create_directories(pictures);
        fs::create_directories(elsewhere);
    }

    // The test portal, answering every request with `answer` (see screenshot_portal.py).
    void startPortal(const std::string& answer) {
        portal = std::make_unique<ChildProcess>(ChildProcess::Options{{"/usr/bin/python3", "-u", portalScript(), answer}, {}, true});
        ASSERT_TRUE(portal->started()) << portal->error();
        ASSERT_TRUE(portal->waitForLine([](const std::string& l) { return l == "ready"; }, std::chrono::seconds(20)))
            << portal->transcript();
    }

    // Both directories are given explicitly, so the capture treats the temp folder as the user's
    // home and Pictures. The limit is long by default and shortened only where the portal never
    // answers.
    std::unique_ptr<ScreenshotEngine> engine(std::chrono::milliseconds answerLimit = std::chrono::seconds(20)) {
        PortalScreenCapture::Options options;
        options.answerLimit = answerLimit;
        options.picturesDirectory = pictures;
        options.homeDirectory = home.path();
        return std::make_unique<ScreenshotEngine>(f.files, std::make_unique<PortalScreenCapture>(f.log, options),
                                                  f.clock(), f.log);
    }

    // The screenshots directory itself may remain but must be empty, including the capture's
    // private directory inside it. The last log line must be an error.
    void expectNothingKept(const ScreenshotEngine& e) {
        EXPECT_TRUE(fs::is_empty(e.screenshotsDirectory())) << "nothing is left behind";
        EXPECT_EQ(f.log.entries().back().level, LogLevel::error);
    }

    FakeFoundation f;
    // Must stay ahead of the two paths below, whose initialisers use it.
    TempDir home;
    const fs::path pictures = home.path() / "Pictures";
    const fs::path elsewhere = home.path() / "tmp";
    std::unique_ptr<ChildProcess> portal;
};

TEST_F(PortalScreenshot, APictureInThePicturesFolderMovesIntoTheScreenshotsFolder) {
    // The name as GNOME gives it, with a space and a character that the URI escapes.
    const fs::path given = pictures / "Screenshot from 2026-01-04 #1.png";
    std::ofstream(given, std::ios::binary) << kPng;
    startPortal("file:" + given.string());
    auto e = engine();
    const auto path = e->captureScreen();
    ASSERT_TRUE(path) << ::testing::PrintToString(f.log.lines()) << portal->transcript();
    // The portal's name is not kept: the file gets digits and eight hex digits of its own, such as
    // screenshot_123_0a1b2c3d.png.
    EXPECT_THAT(*path, ::testing::MatchesRegex(e->screenshotsDirectory().string() + "/screenshot_[0-9]+_[0-9a-f]{8}\\.png"));
    EXPECT_EQ(readFileBytes(*path), kPng);
    EXPECT_FALSE(fs::exists(given)) << "the portal's own file in Pictures is gone";
    // Exactly these two lines, so a warning on the way would fail the test as well.
    EXPECT_THAT(f.log.lines(), ElementsAre("📸 Capturing current screen...", "✅ Screenshot saved: " + *path));
    EXPECT_TRUE(portal->hasLineContaining("asked '' interactive=False")) << portal->transcript();
}

// The same answer as above except for the folder: only a file in Pictures is moved, one from
// anywhere else is copied.
TEST_F(PortalScreenshot, APictureElsewhereIsCopiedAndLeftWhereItIs) {
    const fs::path given = elsewhere / "out.png";
    std::ofstream(given, std::ios::binary) << kPng;
    startPortal("file:" + given.string());
    auto e = engine();
    const auto path = e->captureScreen();
    ASSERT_TRUE(path) << ::testing::PrintToString(f.log.lines()) << portal->transcript();
    EXPECT_EQ(readFileBytes(*path), kPng);
    EXPECT_EQ(readFileBytes(given), kPng) << "not ours to remove";
}

TEST_F(PortalScreenshot, APortalThatChoosesItsOwnRequestPathIsFollowed) {
    const fs::path given = elsewhere / "legacy.png";
    std::ofstream(given, std::ios::binary) << kPng;
    // A client can work out the request path in advance and listen there before it asks. This
    // portal returns a different path, and a client that listened only on its own guess would miss
    // the answer.
    startPortal("legacy:" + given.string());
    auto e = engine();
    const auto path = e->captureScreen();
    ASSERT_TRUE(path) << ::testing::PrintToString(f.log.lines()) << portal->transcript();
    EXPECT_EQ(readFileBytes(*path), kPng);
}

TEST_F(PortalScreenshot, AnswersWithoutAPictureGiveNothingAndSayWhy) {
    const fs::path notPng = elsewhere / "picture.jpg";
    // The first bytes are those of a JPEG. The file can be read and copied, so it gets further
    // than the other cases and fails only when the copy is looked at.
    std::ofstream(notPng, std::ios::binary) << "\xff\xd8\xff\xe0 JFIF";
    const fs::path directory = elsewhere / "folder.png";
    fs::create_directories(directory);
    // The link lies in Pictures, where files are moved, and points to a good PNG outside.
    // Following it would succeed, so the case tells refusing the link apart from merely failing.
    const fs::path link = pictures / "link.png";
    const fs::path precious = elsewhere / "precious.png";
    std::ofstream(precious, std::ios::binary) << kPng;
    fs::create_symlink(precious, link);
    const struct Case {
        std::string answer;
        std::string line; // the last log line, "<dir>" for the capture's private directory
    } cases[] = {
        {"deny", "❌ The screenshot portal: the screenshot was declined (response 1)"},
        {"cancel", "❌ The screenshot portal ended the request without a picture (response 2); the desktop's privacy "
                   "settings may deny screenshots to applications"},
        {"uri:https://example.org/shot.png", "❌ The screenshot portal named no local file: \"https://example.org/shot.png\""},
        {"uri:", "❌ The screenshot portal named no local file: \"\""},
        {"file:" + (elsewhere / "missing.png").string(),
         "❌ The screenshot portal's picture cannot be read: " + (elsewhere / "missing.png").string() +
             ": No such file or directory"},
        {"file:" + directory.string(), "❌ The screenshot portal's picture is not a regular file: " + directory.string()},
        {"file:" + link.string(), "❌ The screenshot portal's picture cannot be read: " + link.string() +
                                      ": Too many levels of symbolic links"},
        {"file:" + notPng.string(), "❌ the screenshot portal wrote no PNG to: <dir>/screenshot.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        f.log.clear();
        startPortal(c.answer);
        // Built anew for each case.
        auto e = engine();
        EXPECT_EQ(e->captureScreen(), std::nullopt);
        ASSERT_FALSE(f.log.lines().empty());
        std::string expected = c.line;
        // Only the PNG case has the mark, as the private directory's name is not known beforehand.
        // It is cut out of the real log line: from where the screenshots directory begins up to
        // "/screenshot.png". The 5 below is the length of "<dir>". So the text and the place
        // inside the screenshots directory are checked, but not the exact name.
        if (const auto at = expected.find("<dir>"); at != std::string::npos) {
            const std::string last = f.log.lines().back();
            const auto dir = last.find(e->screenshotsDirectory().string());
            ASSERT_NE(dir, std::string::npos) << last;
            expected = c.line.substr(0, at) + last.substr(dir, last.size() - dir - std::string("/screenshot.png").size()) +
                       c.line.substr(at + 5);
        }
        EXPECT_EQ(f.log.lines().back(), expected);
        expectNothingKept(*e);
        // startPortal() creates the new process before the assignment drops the old one, so
        // without this two portals would be on the bus together.
        portal.reset();
    }
    // Checked after all cases: neither the link nor the file it points to was touched.
    EXPECT_EQ(readFileBytes(precious), kPng);
    EXPECT_TRUE(fs::is_symlink(link)) << "a link in Pictures is not followed, nor removed";
}

// No answer in time: the request is closed (a dialog still open goes away) and the capture
// fails within the bound. A Response sent by anyone but the portal is no answer.
TEST_F(PortalScreenshot, NoAnswerOrAnAnswerFromAnotherPeerEndsAtTheBound) {
    // "silent" sends nothing, while for "impostor" a Response comes from another peer on the bus.
    // Both must end in the same way.
    for (const std::string answer : {"silent", "impostor"}) {
        SCOPED_TRACE(answer);
        f.log.clear();
        startPortal(answer);
        auto e = engine(std::chrono::milliseconds(1500));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(e->captureScreen(), std::nullopt);
        // Far above the 1.5 s limit, to leave room for a slow machine, yet below the 20 s that
        // engine() uses by default.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
        EXPECT_EQ(f.log.lines().back(), "❌ The screenshot portal gave no answer within 1500 ms");
        // Only the fixed start of the path is compared, as the rest differs from request to
        // request.
        EXPECT_TRUE(portal->waitForLineContaining("closed /org/freedesktop/portal/desktop/request/",
                                                  std::chrono::seconds(10)))
            << portal->transcript();
        // Shows that the false Response really went out; otherwise this case would prove no more
        // than "silent".
        if (answer == "impostor") {
            EXPECT_TRUE(portal->hasLineContaining("impostor sent")) << portal->transcript();
        }
        expectNothingKept(*e);
        portal.reset();
    }
}

// No startPortal() here, so the name has no owner and the bus daemon itself answers with
// ServiceUnknown. Only the start of the line is compared, because the daemon's own wording
// follows.
TEST_F(PortalScreenshot, NoPortalOnTheBusIsAFailedCapture) {
    auto e = engine();
    EXPECT_EQ(e->captureScreen(), std::nullopt);
    EXPECT_THAT(f.log.lines().back(),
                ::testing::StartsWith("❌ The screenshot portal cannot be asked: org.freedesktop.DBus.Error.ServiceUnknown: "));
    expectNothingKept(*e);
}

} // namespace
} // namespace jotwing
