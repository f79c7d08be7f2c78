// Screenshots on KDE Plasma: a headless KWin serves ScreenShot2, the chooser takes it, KWin
// refuses a program without a desktop entry that asks for it, and serves it once an entry in
// KWin's XDG_DATA_HOME names this program as Exec.
#include "backends/wayland/wayland_globals.h"
#include "backends/desktop/posix_process_runner.h"
#include "backends/wayland/kwin_screen_capture.h"
#include "main/screen_capture_choice.h"
#include "stores/screenshot_engine.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/file_bytes.h"
#include "support/harness/kwin_session.h"

#include <QCoreApplication>
#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace jotwing {
namespace {

namespace fs = std::filesystem;
using namespace test;
using ::testing::HasSubstr;

// A variable of process `pid`'s environment.
std::optional<std::string> environmentOf(pid_t pid, const std::string& name) {
    const auto text = readFileBytes("/proc/" + std::to_string(pid) + "/environ");
    if (!text) return std::nullopt;
    for (std::size_t at = 0; at < text->size();) {
        const std::size_t end = std::min(text->find('\0', at), text->size());
        const std::string entry = text->substr(at, end - at);
        if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
        at = end + 1;
    }
    return std::nullopt;
}

TEST(KWinScreenshot, ServedOnlyToTheProgramOfADesktopEntryThatAsksForIt) {
    ASSERT_TRUE(KWinSession::available()) << "kwin_wayland is missing: scripts/install-deps.sh installs kwin-wayland";
    KWinSession kwin;
    ASSERT_TRUE(kwin.started()) << kwin.error();
    // The session's bus is this process's while the rig lives; Qt connects to it at first use.
    const std::string socket = kwin.runtimeDir() + "/" + kwin.waylandDisplay();
    ::setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    static int argc = 1;
    static char name[] = "kwin_screenshot_test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    const auto globals = WaylandGlobals::read();
    const ScreenCaptureOffers offers = probeScreenCaptureOffers(SessionKind::wayland, globals);
    EXPECT_FALSE(offers.wlrScreencopy);
    EXPECT_TRUE(offers.kwinScreenShot2) << kwin.log();
    EXPECT_EQ(chooseScreenCapture(SessionKind::wayland, offers), ScreenCaptureKind::kwin);

    FakeFoundation f;
    SystemClock clock;
    PosixProcessRunner runner;
    ScreenshotEngine engine(f.files, makeScreenCapture(SessionKind::wayland, globals, runner, f.log), clock, f.log);
    ASSERT_EQ(engine.capture().name(), "KWin");

    // No entry for this program: refused, with the reason, and nothing kept.
    EXPECT_EQ(engine.captureScreen(), std::nullopt);
    EXPECT_THAT(f.log.lines().back(), HasSubstr("❌ KWin refused the screenshot: it allows ScreenShot2 only to a program"));
    EXPECT_EQ(f.log.entries().back().level, LogLevel::error);
    EXPECT_TRUE(fs::is_empty(engine.screenshotsDirectory()));

    // An entry in KWin's own XDG_DATA_HOME, naming this program (KWin compares /proc/PID/exe).
    const auto kwinPid = kwin.bus().ownerOf("org.kde.KWin");
    ASSERT_TRUE(kwinPid);
    const auto dataHome = environmentOf(*kwinPid, "XDG_DATA_HOME");
    ASSERT_TRUE(dataHome);
    fs::create_directories(fs::path(*dataHome) / "applications");
    std::ofstream(fs::path(*dataHome) / "applications" / "app.jotwing.KWinScreenshotTest.desktop")
        << "[Desktop Entry]\nType=Application\nName=Screenshot test\nExec=" << fs::read_symlink("/proc/self/exe").string()
        << "\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n";

    // KWin notices new entries when it next looks (its service cache checks the folders' times).
    std::optional<std::string> path;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!path && std::chrono::steady_clock::now() < deadline) {
        path = engine.captureScreen();
        if (!path) std::this_thread::sleep_for(std::chrono::milliseconds(200)); // polls KWin, bounded above
    }
    ASSERT_TRUE(path) << ::testing::PrintToString(f.log.lines()) << kwin.log();
    EXPECT_THAT(*path, ::testing::MatchesRegex(".*/Quillpad/Screenshots/screenshot_[0-9]+_[0-9a-f]{8}\\.png"));
    const QImage image(QString::fromStdString(*path), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1280);
    EXPECT_EQ(image.height(), 800);
    EXPECT_EQ(f.log.lines().back(), "✅ Screenshot saved: " + *path);
    std::size_t kept = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(engine.screenshotsDirectory())) ++kept;
    EXPECT_EQ(kept, 1u);
}

} // namespace
} // namespace jotwing
