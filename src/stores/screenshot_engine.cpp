#include "stores/screenshot_engine.h"

#include "base/uuid.h"

#include <cctype>

namespace jotwing {

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

std::string describe(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

} // namespace

std::string ScreenCaptureTool::escapeTemplate(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        if (c == '%' || c == '$') out += c;
        out += c;
    }
    return out;
}

ScreenshotEngine::ScreenshotEngine(FileSystem& files, ProcessRunner& runner, const Clock& clock, Log& log,
                                   ScreenCaptureTool tool)
    : files_(files), runner_(runner), clock_(clock), log_(log), tool_(std::move(tool)),
      screenshotsDirectory_(files.applicationSupportDirectory() / "Quillpad" / "Screenshots") {
    // A directory that cannot be made shows up later as a failing capture.
    files.createDirectories(screenshotsDirectory_);
    // What a capture cut short by the end of a process left there.
    files.removeLeftoverTemporaryFiles(screenshotsDirectory_);
}

std::optional<std::string> ScreenshotEngine::captureScreen() {
    log_.info("📸 Capturing current screen...");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();

    std::string error;
    const auto privateDirectory = files_.makePrivateDirectory(screenshotsDirectory_, &error);
    if (!privateDirectory) {
        log_.error("❌ Cannot prepare the screenshot: " + error);
        return std::nullopt;
    }
    const std::string written = (*privateDirectory / "screenshot.png").string();
    auto done = [&](std::optional<std::string> kept) {
        files_.removePrivateDirectory(*privateDirectory);
        return kept;
    };

    std::vector<std::string> arguments = tool_.options;
    arguments.push_back(tool_.nameIsTemplate ? ScreenCaptureTool::escapeTemplate(written) : written);
    const ProcessResult result = runner_.run(tool_.program, arguments, tool_.timeLimit);
    const std::string tool = std::filesystem::path(tool_.program).filename().string(); // "scrot"
    if (!result.started) {
        log_.error("❌ Failed to run " + tool + ": " + result.error);
        return done(std::nullopt);
    }
    if (result.timedOut) log_.warning("⚠️ " + tool + " did not finish within " + describe(tool_.timeLimit) + " and was stopped");
    if (result.timedOut || result.exitStatus != 0) {
        log_.error("❌ " + tool + " failed with status: " + std::to_string(result.exitStatus));
        return done(std::nullopt);
    }
    // A tool can succeed without writing where it was asked to.
    if (files_.readFileStart(written, kPngSignature.size()) != std::optional<std::string>(kPngSignature)) {
        log_.error("❌ " + tool + " wrote no PNG to: " + written);
        return done(std::nullopt);
    }
    return done(keep(written, seconds));
}

std::optional<std::string> ScreenshotEngine::keep(const std::filesystem::path& written, std::int64_t seconds) {
    constexpr int kAttempts = 16;
    FsStatus moved;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string token = newUUIDString().substr(0, 8);
        for (char& c : token) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::filesystem::path target =
            screenshotsDirectory_ / ("screenshot_" + std::to_string(seconds) + "_" + token + ".png");
        moved = files_.moveWithoutReplacing(written, target);
        if (moved) {
            log_.info("✅ Screenshot saved: " + target.string());
            return target.string();
        }
        if (!moved.targetExists) break;
    }
    log_.error("❌ Cannot keep the screenshot: " + moved.error);
    return std::nullopt;
}

} // namespace jotwing
