#include "stores/screenshot_engine.h"

namespace jotwing {

ScreenshotEngine::ScreenshotEngine(FileSystem& files, ProcessRunner& runner, const Clock& clock, Log& log,
                                   ScreenCaptureTool tool)
    : runner_(runner), clock_(clock), log_(log), tool_(std::move(tool)),
      screenshotsDirectory_(files.applicationSupportDirectory() / "Quillpad" / "Screenshots") {
    // A directory that cannot be made shows up later as a failing capture.
    files.createDirectories(screenshotsDirectory_);
}

std::optional<std::string> ScreenshotEngine::captureScreen() {
    log_.line("📸 Capturing current screen...");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
    const std::string target = (screenshotsDirectory_ / ("screenshot_" + std::to_string(seconds) + ".png")).string();

    std::vector<std::string> arguments = tool_.options;
    arguments.push_back(target);
    const ProcessResult result = runner_.run(tool_.program, arguments);
    if (!result.started) {
        log_.line("❌ Failed to run screencapture: " + result.error);
        return std::nullopt;
    }
    if (result.exitStatus == 0) {
        log_.line("✅ Screenshot saved: " + target);
        return target;
    }
    log_.line("❌ screencapture failed with status: " + std::to_string(result.exitStatus));
    return std::nullopt;
}

} // namespace jotwing
