// Screenshots on a wlroots compositor: a headless sway offers wlr-screencopy, the chooser takes
// grim, and the engine keeps grim's picture of the whole output.
#include "backends/wayland/wayland_globals.h"
#include "backends/desktop/posix_process_runner.h"
#include "main/screen_capture_choice.h"
#include "stores/screenshot_engine.h"
#include "support/fakes/fake_foundation.h"
#include "support/harness/sway_session.h"

#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace jotwing {
namespace {

using namespace test;

// Points this process at the session's compositor for the test's length.
class ScopedVariable {
public:
    // Only the pointer `name` is kept, so the string must outlive this object; the string literals
    // used below do.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        // Copied before `setenv`, which may invalidate the pointer `getenv` returned. An empty
        // optional means the variable was unset, which is distinct from set to an empty string.
        if (const char* old = std::getenv(name)) previous_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts the old value back, or removes a variable that did not exist before, so later tests in
    // this process see the environment unchanged.
    ~ScopedVariable() {
        if (previous_) ::setenv(name_, previous_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(SwayScreenshot, GrimIsChosenAndItsPictureOfTheWholeOutputIsKept) {
    ASSERT_TRUE(SwaySession::available()) << "missing: " << SwaySession::missingTools();
    ASSERT_EQ(::access("/usr/bin/grim", X_OK), 0) << "/usr/bin/grim is missing: scripts/install-deps.sh installs grim";
    SwaySession::Options options;
    options.user = "jwtest-shots";
    // The picture's size is checked against these numbers at the end: change 1024 and 640 in both
    // places.
    options.width = 1024;
    options.height = 640;
    SwaySession sway(options);
    ASSERT_TRUE(sway.started()) << sway.error() << sway.transcript();
    // This process (root) reaches the user's socket; grim inherits the variables.
    ScopedVariable runtime("XDG_RUNTIME_DIR", sway.runtimeDir().string());
    // Declared after `sway`, so both variables are restored before the session is torn down.
    ScopedVariable display("WAYLAND_DISPLAY", sway.waylandDisplay());

    // Given no socket path, this finds the compositor through the environment, so it must follow
    // the two variables above.
    const auto globals = WaylandGlobals::read();
    const ScreenCaptureOffers offers = probeScreenCaptureOffers(SessionKind::wayland, globals);
    EXPECT_TRUE(offers.wlrScreencopy);
    EXPECT_TRUE(offers.grimInstalled);
    ASSERT_EQ(chooseScreenCapture(SessionKind::wayland, offers), ScreenCaptureKind::grim);

    FakeFoundation f;
    PosixProcessRunner runner;
    SystemClock clock;
    ScreenshotEngine engine(f.files, makeScreenCapture(SessionKind::wayland, globals, runner, f.log), clock, f.log);
    EXPECT_EQ(engine.capture().name(), "grim");
    const auto path = engine.captureScreen();
    ASSERT_TRUE(path) << ::testing::PrintToString(f.log.lines()) << sway.transcript();
    // The whole path must match: `screenshot_17_0a1b2c3d.png` would pass as a file name, but seven
    // hex digits or capitals would not.
    EXPECT_THAT(*path, ::testing::MatchesRegex(".*/Quillpad/Screenshots/screenshot_[0-9]+_[0-9a-f]{8}\\.png"));
    const QImage image(QString::fromStdString(*path), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1024);
    EXPECT_EQ(image.height(), 640);
    EXPECT_EQ(f.log.lines().back(), "✅ Screenshot saved: " + *path);
    // The choice must be the first line logged to `f.log`, and the save the last.
    EXPECT_EQ(f.log.lines().front(), "📸 Screenshots: grim (wlr-screencopy)");
}

} // namespace
} // namespace jotwing
