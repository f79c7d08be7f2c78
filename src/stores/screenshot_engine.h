#pragma once

#include "base/log.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process_runner.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// The command-line screen capture tool: the program and the options that come before the target
// file's path. The tool must write a PNG of the whole main screen, pointer included, to the path.
struct ScreenCaptureTool {
    std::string program;
    std::vector<std::string> options;
    // The tool expands `%` (strftime) and `$` specials in the file name, so the path is escaped.
    bool nameIsTemplate = false;
    // A run still going after this long is stopped and counts as failed (a stalled X server would
    // otherwise hold the main thread for good).
    std::chrono::milliseconds timeLimit{10'000};

    // scrot: -z silent, -p with the pointer. It writes into an empty directory of ours, so it
    // never meets a file of the same name.
    static ScreenCaptureTool scrot() { return {"/usr/bin/scrot", {"-z", "-p"}, true}; }

    // `path` as a name template that expands to exactly `path`: "%%" and "$$".
    static std::string escapeTemplate(std::string_view path);
};

// Captures the screen into "screenshot_<seconds>_<8 random hex digits>.png" under
// "Quillpad/Screenshots" in the application-support directory. The tool writes into a new
// directory that only this user can enter; the picture then moves into the folder under a name
// that replaces nothing there, so neither a capture in the same second nor a symbolic link planted
// at a guessed name is ever written over. One instance per process, owned by the composition root.
class ScreenshotEngine {
public:
    ScreenshotEngine(FileSystem& files, ProcessRunner& runner, const Clock& clock, Log& log,
                     ScreenCaptureTool tool = ScreenCaptureTool::scrot());

    const std::filesystem::path& screenshotsDirectory() const { return screenshotsDirectory_; }

    // Runs the capture tool and waits for it, at most for the tool's time limit (the calling
    // thread blocks). Gives the image's path once the tool succeeded and the file holds a PNG, or
    // nothing when the tool could not run, failed, ran too long or wrote no PNG.
    std::optional<std::string> captureScreen();

private:
    // Moves the tool's picture into the folder under a free name; gives its path.
    std::optional<std::string> keep(const std::filesystem::path& written, std::int64_t seconds);

    FileSystem& files_;
    ProcessRunner& runner_;
    const Clock& clock_;
    Log& log_;
    ScreenCaptureTool tool_;
    std::filesystem::path screenshotsDirectory_;
};

} // namespace jotwing
