#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// What `jotwing capture` was asked to do.
struct CaptureRequest {
    bool help = false;
    bool dryRun = false;  // print the parse, save nothing
    bool verbose = false; // the capture's log lines go to standard error
    bool fromStandardInput = false;
    std::string text;  // the words of the command line, joined by single spaces
    std::string error; // a usage error, written for the user; empty when the request is valid

    bool valid() const { return error.empty(); }
};

// The largest text a capture takes, in bytes of UTF-8: far beyond any thought jotted down, small
// enough for every store and for the notes folder's file writes.
inline constexpr std::size_t kMaxCaptureBytes = 1024 * 1024;

// Room for the line breaks that close a text read from standard input, beyond kMaxCaptureBytes.
inline constexpr std::size_t kClosingLineBreakRoom = 64;

// The reason given for a text above kMaxCaptureBytes.
std::string tooLongMessage();

// `arguments` are those after "capture".
CaptureRequest parseCaptureArguments(const std::vector<std::string>& arguments);

// The text to capture, or why there is none to capture (a message for the user).
struct CaptureText {
    std::optional<std::string> text;
    std::string error;
};

// Checks a text before anything is saved: at most kMaxCaptureBytes, valid UTF-8, no NUL, not
// blank. Text read from standard input first loses the line breaks at its end (`echo` adds one).
CaptureText prepareCaptureText(std::string raw, bool fromStandardInput);

std::string captureUsageText(std::string_view program);

} // namespace jotwing
