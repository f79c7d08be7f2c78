/*
 * Covers three decisions behind taking a screenshot on Linux: which capture method suits the
 * session, whether raw pixels received from KWin match their described layout, and whether a file
 * written by the desktop portal may be removed. Each is a plain function of its arguments, tested
 * with a table of cases. The last also looks at real folders, so its test builds a temporary home
 * with a link in it.
 */
#include "backends/desktop/portal_screen_capture.h"
#include "backends/wayland/kwin_screen_capture.h"
#include "main/screen_capture_choice.h"
#include "support/fixtures/temp_dir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

namespace jotwing {
namespace {

// The choice goes in a fixed order. Without Wayland it is scrot; on Wayland it is grim if the
// compositor offers wlr-screencopy and grim is installed, then KWin's interface, then the portal
// as the fallback that needs no offer.
TEST(ScreenCaptureChoice, TheSessionAndWhatItOffersPickTheCapture) {
    using K = ScreenCaptureKind;
    const struct Case {
        SessionKind session;
        bool wlr, grim, kwin;
        K expected;
    } cases[] = {
        {SessionKind::x11, false, false, false, K::scrot},
        {SessionKind::x11, true, true, true, K::scrot}, // X11 keeps scrot whatever else is there
        {SessionKind::none, false, false, false, K::scrot},
        {SessionKind::wayland, true, true, false, K::grim},    // sway and other wlroots compositors
        {SessionKind::wayland, true, true, true, K::grim},
        {SessionKind::wayland, true, false, false, K::portal}, // wlr-screencopy, but no grim to use it
        {SessionKind::wayland, true, false, true, K::kwin},
        {SessionKind::wayland, false, true, true, K::kwin},    // KDE Plasma
        {SessionKind::wayland, false, true, false, K::portal}, // GNOME and the rest
        {SessionKind::wayland, false, false, false, K::portal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sessionName(c.session)) + " wlr=" + std::to_string(c.wlr) +
                     " grim=" + std::to_string(c.grim) + " kwin=" + std::to_string(c.kwin));
        EXPECT_EQ(chooseScreenCapture(c.session, {c.wlr, c.grim, c.kwin}), c.expected);
    }
}

TEST(ScreenCaptureChoice, OutsideWaylandNothingIsAsked) {
    const ScreenCaptureOffers offers = probeScreenCaptureOffers(SessionKind::x11, std::nullopt);
    EXPECT_FALSE(offers.wlrScreencopy);
    EXPECT_FALSE(offers.kwinScreenShot2);
}

// A layout is width, height, bytes per line and format. The byte count must equal bytes per line
// times height: 5120 * 800 = 4096000, and one byte less is an error. A line may be longer than its
// pixels, as with 16 bytes for 3 pixels of 4 bytes, but not shorter. An empty size is reported
// before the byte count is compared.
TEST(KWinRawImage, TheLayoutMustDescribeTheBytes) {
    const auto rgb32 = static_cast<std::uint32_t>(QImage::Format_RGB32);
    const struct Case {
        RawImageLayout layout;
        std::size_t bytes;
        const char* problem; // empty: none
    } cases[] = {
        {{1280, 800, 5120, rgb32}, 5120u * 800, ""},
        {{3, 2, 16, rgb32}, 32, ""}, // lines padded beyond the pixels
        {{1280, 800, 5120, rgb32}, 5120u * 800 - 1, "expected 4096000 bytes, received 4095999"},
        {{1280, 800, 5120, rgb32}, 0, "expected 4096000 bytes, received 0"},
        {{0, 800, 5120, rgb32}, 0, "the picture has no size"},
        {{1280, 0, 5120, rgb32}, 0, "the picture has no size"},
        {{1280, 800, 1280, rgb32}, 1280u * 800, "a line of 1280 bytes is too short for 1280 pixels"},
        {{2, 2, 8, 0}, 16, "unknown pixel format 0"},
        {{2, 2, 8, 9999}, 16, "unknown pixel format 9999"},
        {{0xffffffffu, 0xffffffffu, 0xffffffffu, rgb32}, 16, "the picture is larger than any screen"},
        {{16384, 16385, 65536, rgb32}, 16, "the picture is larger than any screen"}, // over 1 GiB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const auto problem = rawImageProblem(c.layout, c.bytes);
        EXPECT_EQ(problem.value_or(""), c.problem);
    }
}

// Removal needs the file to lie inside the pictures folder once dots and links are resolved.
// Comparing path prefixes alone would accept the rows through ".." and "linked" and delete a
// user's document. An empty folder, the root or the home folder itself never qualifies.
TEST(PortalOutput, OnlyAFileInsideThePicturesFolderIsTheirs) {
    namespace fs = std::filesystem;
    test::TempDir root;
    const fs::path home = root.path() / "home";
    const fs::path pictures = home / "Pictures";
    fs::create_directories(pictures / "Screenshots");
    fs::create_directories(home / "Documents");
    fs::create_symlink(home / "Documents", pictures / "linked");
    const struct Case {
        fs::path file;
        fs::path pictures;
        bool removed;
    } cases[] = {
        {pictures / "Screenshot from 2026-01-01.png", pictures, true},
        {pictures / "Screenshots" / "Screenshot.png", pictures, true},
        {pictures / ".." / "Documents" / "thesis.png", pictures, false},
        {pictures / "linked" / "thesis.png", pictures, false}, // a folder link leading out of Pictures
        {home / "Documents" / "a.png", pictures, false},
        {"/tmp/out.png", pictures, false}, // where some portals write: theirs to keep
        {pictures, pictures, false},
        {home / "a.png", home, false},     // Pictures unset (the home folder): nothing is removed
        {"/a.png", "/", false},
        {pictures / "a.png", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string() + " in " + c.pictures.string());
        EXPECT_EQ(isPortalOutputToRemove(c.file, c.pictures, home), c.removed);
    }
}

} // namespace
} // namespace jotwing
