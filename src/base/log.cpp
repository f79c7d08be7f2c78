/*
 * Turns levels into names and prefixes, reads the level setting from the environment and writes
 * filtered lines to a stream. Both readers of the variable go through levelNamed, so they agree on
 * which values count: one falls back to info, the other explains why. write puts out its text
 * unchanged, so what a user wrote has to pass through loggedText first.
 */
#include "base/log.h"

#include <array>
#include <cstdlib>
#include <mutex>

namespace jotwing {

namespace {
constexpr std::array<LogLevel, 4> kLevels{LogLevel::error, LogLevel::warning, LogLevel::info, LogLevel::debug};

// Folds ASCII letters only, so the result does not depend on the C locale as tolower's would.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}
} // namespace

std::string_view levelName(LogLevel level) {
    switch (level) {
    case LogLevel::error: return "error";
    case LogLevel::warning: return "warning";
    case LogLevel::info: return "info";
    case LogLevel::debug: return "debug";
    }
    return "info";
}

std::optional<LogLevel> levelNamed(std::string_view name) {
    for (const LogLevel level : kLevels)
        if (sameLetters(name, levelName(level))) return level;
    return std::nullopt;
}

std::string_view levelPrefix(LogLevel level) {
    switch (level) {
    case LogLevel::error: return "error: ";
    case LogLevel::warning: return "warning: ";
    case LogLevel::info: return "";
    case LogLevel::debug: return "debug: ";
    }
    return "";
}

std::string loggedText(const Log& log, std::string_view text) {
    if (log.showsUserText()) return std::string(text);
    // Counts code points, not bytes: "né" is 6E C3 A9, and A9 & 0xC0 is 0x80, so it is skipped and
    // the result is "(2 characters)".
    std::size_t characters = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters; // lead bytes only
    return "(" + std::to_string(characters) + (characters == 1 ? " character)" : " characters)");
}

LogLevel StdoutLog::levelFromEnvironment() {
    const char* value = std::getenv(levelVariable);
    return value ? levelNamed(value).value_or(LogLevel::info) : LogLevel::info;
}

std::optional<std::string> StdoutLog::levelSettingProblem() {
    const char* value = std::getenv(levelVariable);
    if (!value || levelNamed(value)) return std::nullopt;
    std::string shown(value);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?'; // one line per event
    return std::string(levelVariable) + "=\"" + shown +
           "\" names no level (error, warning, info or debug) - showing errors, warnings and info";
}

void StdoutLog::write(LogLevel level, std::string_view text) {
    if (!shows(level)) return;
    const std::string_view prefix = levelPrefix(level);
    // Static, so shared by all StdoutLog objects: two of them on one stream cannot mix their
    // prefixes, texts and line ends.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(prefix.data(), 1, prefix.size(), stream_);
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fputc('\n', stream_);
    std::fflush(stream_);
}

} // namespace jotwing
