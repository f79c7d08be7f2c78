/*
 * Turns the words after `capture` into a CaptureRequest, and checks a text before it may be saved.
 * For '-', parseCaptureArguments only sets fromStandardInput; the text must then be read elsewhere
 * and passed to prepareCaptureText, which trims and checks it. Both hand failures back as messages
 * for the user, and nothing here prints or keeps state between calls.
 */
#include "app/capture_request.h"

#include "base/utf8.h"

namespace jotwing {

// The words "1 MiB" are fixed while the byte count follows kMaxCaptureBytes (now 1048576), so a
// new limit needs both changed, and the usage text too.
std::string tooLongMessage() {
    return "the text is longer than 1 MiB (" + std::to_string(kMaxCaptureBytes) + " bytes)";
}

CaptureRequest parseCaptureArguments(const std::vector<std::string>& arguments) {
    CaptureRequest request;
    // Help wins wherever it stands among the options, as for the command itself.
    for (const auto& arg : arguments) {
        // What follows "--" is text, so `-- --help` captures "--help" rather than showing the
        // help.
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            request.help = true;
            return request;
        }
    }
    std::vector<std::string> words;
    bool optionsEnded = false;
    int dashes = 0;
    for (const auto& arg : arguments) {
        if (optionsEnded) {
            words.push_back(arg);
        } else if (arg == "--") {
            // Only the first "--" is dropped: `-- a -- b` gives the text "a -- b".
            optionsEnded = true;
        } else if (arg == "-") {
            // Counted rather than acted on, so that `- word` and `word -` are refused alike,
            // wherever the '-' stands.
            ++dashes;
        } else if (arg == "--dry-run" || arg == "-n") {
            request.dryRun = true;
        } else if (arg == "--verbose" || arg == "-v") {
            request.verbose = true;
        } else if (arg.starts_with("-")) {
            // Must stay after the tests for "--" and "-", which begin with '-' as well.
            request.error = "unknown option '" + arg + "' for capture (a text that begins with '-' goes after '--')";
            return request;
        } else {
            words.push_back(arg);
        }
    }
    if (dashes > 0) {
        if (dashes > 1 || !words.empty())
            request.error = "'-' reads the text from standard input; give no other text with it";
        // Set even when there is an error, so a caller has to look at valid() before it reads any
        // input.
        request.fromStandardInput = true;
        return request;
    }
    // Counts words, not characters: a single empty argument passes here, and prepareCaptureText
    // refuses it as empty.
    if (words.empty()) {
        request.error = "capture needs a text, or '-' to read it from standard input";
        return request;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) request.text += ' ';
        request.text += words[i];
    }
    return request;
}

CaptureText prepareCaptureText(std::string raw, bool fromStandardInput) {
    auto refused = [](std::string why) { return CaptureText{std::nullopt, std::move(why)}; };
    // Takes "\r\n" ends too: "idea\r\n" becomes "idea". Breaks inside the text stay, and so do
    // those at the end of a command line text.
    if (fromStandardInput) {
        while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.pop_back();
    }
    // Measured after the trimming, so a piped text of exactly 1048576 bytes plus its closing line
    // break is still accepted.
    if (raw.size() > kMaxCaptureBytes) return refused(tooLongMessage());
    if (const std::size_t bad = firstInvalidUtf8Byte(raw); bad != raw.size())
        return refused("the text is not valid UTF-8 (at byte " + std::to_string(bad) + ")");
    // NUL is valid UTF-8, so the check above lets it through.
    if (raw.find('\0') != std::string::npos) return refused("the text holds a NUL character (binary data?)");
    if (raw.empty()) return refused("the text is empty");
    if (isBlank(raw)) return refused("the text is blank");
    return CaptureText{std::move(raw), {}};
}

std::string captureUsageText(std::string_view program) {
    const std::string p(program);
    return "Usage: " + p + " capture [OPTION]... TEXT...\n"
           "  or:  " + p + " capture [OPTION]... -\n"
           "Saves TEXT as the capture window would: a reminder when it names a time or asks to be\n"
           "reminded, else a note (with the Default Action, notes folder and daily log of the\n"
           "settings), and prints one line saying what was saved. Several words are joined by\n"
           "spaces; '-' reads the text from standard input. The text may hold up to 1 MiB of UTF-8.\n"
           "A text that asks for a screenshot has the screen captured first, as the window does.\n"
           "Works whether or not Jotwing is running.\n"
           "\n"
           "  -n, --dry-run     print how the text parses, as one JSON object, and save nothing\n"
           "  -v, --verbose     write the capture's log to standard error\n"
           "  -h, --help        show this help and exit\n"
           "      --            the words after it are text, even when they begin with '-'\n"
           "\n"
           "Exit status: 0 when the capture was saved (a warning on standard error names any\n"
           "place it could not also reach), 1 when nothing was saved, with the reason on standard\n"
           "error, 2 on a wrong command line.\n"
           "\n"
           "Examples:\n"
           "  " + p + " capture remind me to call mom tomorrow at 5 pm\n"
           "  echo 'idea: a shorter standup' | " + p + " capture -\n"
           "  " + p + " capture --dry-run 'gym tomorrow morning'\n";
}

} // namespace jotwing
