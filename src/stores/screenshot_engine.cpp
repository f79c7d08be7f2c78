/*
 * Takes a picture of the screen and keeps it as a uniquely named PNG. captureScreen has the
 * capture write into a private directory, checks the first bytes, and hands the file to keep,
 * which moves it into the screenshots folder; the private directory is removed on each way out
 * after it was made.
 */
#include "stores/screenshot_engine.h"

#include "base/uuid.h"

#include <cctype>

namespace jotwing {

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

} // namespace

ScreenshotEngine::ScreenshotEngine(FileSystem& files, std::unique_ptr<ScreenCapture> capture, const Clock& clock,
                                   Log& log)
    : files_(files), capture_(std::move(capture)), clock_(clock), log_(log),
      screenshotsDirectory_(files.applicationSupportDirectory() / "Quillpad" / "Screenshots") {
    // A directory that cannot be made shows up later as a failing capture.
    files.createDirectories(screenshotsDirectory_);
    // What a capture cut short by the end of a process left there.
    files.removeLeftoverTemporaryFiles(screenshotsDirectory_);
}

ScreenshotEngine::ScreenshotEngine(FileSystem& files, ProcessRunner& runner, const Clock& clock, Log& log,
                                   ScreenCaptureTool tool)
    : ScreenshotEngine(files, std::make_unique<ToolScreenCapture>(runner, log, std::move(tool)), clock, log) {}

std::optional<std::string> ScreenshotEngine::captureScreen() {
    log_.info("📸 Capturing current screen...");
    // Read before the capture, so the name tells when it began, however long the capture takes.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();

    std::string error;
    const auto privateDirectory = files_.makePrivateDirectory(screenshotsDirectory_, &error);
    if (!privateDirectory) {
        log_.error("❌ Cannot prepare the screenshot: " + error);
        return std::nullopt;
    }
    const std::filesystem::path written = *privateDirectory / "screenshot.png";
    auto done = [&](std::optional<std::string> kept) {
        files_.removePrivateDirectory(*privateDirectory);
        return kept;
    };

    // From here on each return goes through done, or the private directory would stay behind.
    if (!capture_->captureInto(written)) return done(std::nullopt);
    // A capture can succeed without writing where it was asked to.
    if (files_.readFileStart(written, kPngSignature.size()) != std::optional<std::string>(kPngSignature)) {
        log_.error("❌ " + capture_->name() + " wrote no PNG to: " + written.string());
        return done(std::nullopt);
    }
    // keep runs before done does, so the picture has left the private directory by the time that
    // is removed.
    return done(keep(written, seconds));
}

std::optional<std::string> ScreenshotEngine::keep(const std::filesystem::path& written, std::int64_t seconds) {
    constexpr int kAttempts = 16;
    FsStatus moved;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The first eight characters of a UUID are its first hex group, giving a name such as
        // screenshot_1700000000_3fa85f64.png.
        std::string token = newUUIDString().substr(0, 8);
        for (char& c : token) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::filesystem::path target =
            screenshotsDirectory_ / ("screenshot_" + std::to_string(seconds) + "_" + token + ".png");
        moved = files_.moveWithoutReplacing(written, target);
        if (moved) {
            log_.info("✅ Screenshot saved: " + target.string());
            return target.string();
        }
        // Only a taken name is worth another token; a different failure would just repeat.
        if (!moved.targetExists) break;
    }
    log_.error("❌ Cannot keep the screenshot: " + moved.error);
    return std::nullopt;
}

} // namespace jotwing
