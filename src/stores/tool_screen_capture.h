#pragma once

#include "base/log.h"
#include "platform/process_runner.h"
#include "platform/screen_capture.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// A command-line screen capture tool: the program and the options that come before the target
// file's path. The tool must write a PNG of the whole screen, pointer included, to the path.
struct ScreenCaptureTool {
    std::string program;
    std::vector<std::string> options;
    // The tool expands `%` (strftime) and `$` specials in the file name, so the path is escaped.
    bool nameIsTemplate = false;
    // A run still going after this long is stopped and counts as failed (a stalled display server
    // would otherwise hold the main thread for good).
    std::chrono::milliseconds timeLimit{10'000};

    // scrot (X11): -z silent, -p with the pointer.
    static ScreenCaptureTool scrot() { return {"/usr/bin/scrot", {"-z", "-p"}, true}; }
    // grim (Wayland compositors with wlr-screencopy): -c with the pointer.
    static ScreenCaptureTool grim() { return {"/usr/bin/grim", {"-c"}, false}; }

    // `path` as a name template that expands to exactly `path`: "%%" and "$$".
    static std::string escapeTemplate(std::string_view path);
};

// Captures by running a tool through the process runner and waiting for it.
class ToolScreenCapture final : public ScreenCapture {
public:
    ToolScreenCapture(ProcessRunner& runner, Log& log, ScreenCaptureTool tool)
        : runner_(runner), log_(log), tool_(std::move(tool)) {}

    std::string name() const override; // the program's file name
    bool captureInto(const std::filesystem::path& target) override;

private:
    ProcessRunner& runner_;
    Log& log_;
    ScreenCaptureTool tool_;
};

} // namespace jotwing
