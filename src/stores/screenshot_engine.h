#pragma once

#include "base/log.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process_runner.h"
#include "platform/screen_capture.h"
#include "stores/tool_screen_capture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace jotwing {

// Captures the screen into "screenshot_<seconds>_<8 random hex digits>.png" under
// "Quillpad/Screenshots" in the application-support directory. The capture writes into a new
// directory that only this user can enter; the picture, once it is a PNG, then moves into the
// folder under a name that replaces nothing there, so neither a capture in the same second nor a
// symbolic link planted at a guessed name is ever written over. Whatever takes the picture (a
// tool, the compositor, a portal) stays behind the `ScreenCapture` seam. One instance per
// process, owned by the composition root.
class ScreenshotEngine {
public:
    ScreenshotEngine(FileSystem& files, std::unique_ptr<ScreenCapture> capture, const Clock& clock, Log& log);
    // With a command-line tool run through `runner` (scrot unless told otherwise).
    ScreenshotEngine(FileSystem& files, ProcessRunner& runner, const Clock& clock, Log& log,
                     ScreenCaptureTool tool = ScreenCaptureTool::scrot());

    const std::filesystem::path& screenshotsDirectory() const { return screenshotsDirectory_; }
    const ScreenCapture& capture() const { return *capture_; }

    // Takes the picture and waits for it, at most for the capture's own time bound (the calling
    // thread blocks). Gives the image's path once the capture succeeded and the file holds a PNG,
    // or nothing when it failed, ran too long or wrote no PNG.
    std::optional<std::string> captureScreen();

private:
    // Moves the picture into the folder under a free name; gives its path.
    std::optional<std::string> keep(const std::filesystem::path& written, std::int64_t seconds);

    FileSystem& files_;
    std::unique_ptr<ScreenCapture> capture_;
    const Clock& clock_;
    Log& log_;
    std::filesystem::path screenshotsDirectory_;
};

} // namespace jotwing
