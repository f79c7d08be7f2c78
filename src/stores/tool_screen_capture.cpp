/*
 * Runs the configured tool once per capture, blocking until it exits or reaches its time limit,
 * and reduces the outcome to true or false with the reason logged.
 */
#include "stores/tool_screen_capture.h"

#include "base/time.h"

#include <filesystem>

namespace jotwing {

std::string ScreenCaptureTool::escapeTemplate(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        // Doubling makes each special literal: "a%b$.png" becomes "a%%b$$.png".
        if (c == '%' || c == '$') out += c;
        out += c;
    }
    return out;
}

std::string ToolScreenCapture::name() const { return std::filesystem::path(tool_.program).filename().string(); }

bool ToolScreenCapture::captureInto(const std::filesystem::path& target) {
    // A copy, so the target path added last does not pile up in the stored options.
    std::vector<std::string> arguments = tool_.options;
    arguments.push_back(tool_.nameIsTemplate ? ScreenCaptureTool::escapeTemplate(target.string()) : target.string());
    const ProcessResult result = runner_.run(tool_.program, arguments, tool_.timeLimit);
    const std::string tool = name();
    if (!result.started) {
        log_.error("❌ Failed to run " + tool + ": " + result.error);
        return false;
    }
    if (result.timedOut)
        log_.warning("⚠️ " + tool + " did not finish within " + describeLimit(tool_.timeLimit) + " and was stopped");
    // A timed-out run fails even with exit status 0, and logs both messages.
    if (result.timedOut || result.exitStatus != 0) {
        log_.error("❌ " + tool + " failed with status: " + std::to_string(result.exitStatus));
        return false;
    }
    return true;
}

} // namespace jotwing
