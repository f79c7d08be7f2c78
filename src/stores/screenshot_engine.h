#pragma once

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/process_runner.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace jotwing {

// The command-line screen capture tool: the program and the options that come before the target
// file's path. The tool must write a PNG of the whole main screen, pointer included, to the path.
struct ScreenCaptureTool {
    std::string program;
    std::vector<std::string> options;

    // scrot: -z silent, -p with the pointer, -o overwrite an existing file of the same name.
    static ScreenCaptureTool scrot() { return {"/usr/bin/scrot", {"-z", "-p", "-o"}}; }
};

// Captures the screen into "screenshot_<seconds>.png" under "Quillpad/Screenshots" in the
// application-support directory. One instance per process, owned by the composition root.
class ScreenshotEngine {
public:
    ScreenshotEngine(FileSystem& files, ProcessRunner& runner, const Clock& clock, Log& log,
                     ScreenCaptureTool tool = ScreenCaptureTool::scrot());

    const std::filesystem::path& screenshotsDirectory() const { return screenshotsDirectory_; }

    // Runs the capture tool and waits for it (the calling thread blocks). Gives the image's path,
    // or nothing when the tool could not run or failed.
    std::optional<std::string> captureScreen();

private:
    ProcessRunner& runner_;
    const Clock& clock_;
    Log& log_;
    ScreenCaptureTool tool_;
    std::filesystem::path screenshotsDirectory_;
};

} // namespace jotwing
