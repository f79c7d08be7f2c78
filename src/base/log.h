#pragma once

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// How much an event matters. error: the user loses something by it (a note, a reminder, a
// setting, a feature); warning: something went wrong and was handled, or works in a lesser way;
// info: the application's normal events; debug: detail that helps to follow a fault.
enum class LogLevel { error, warning, info, debug };

// "error", "warning", "info", "debug".
std::string_view levelName(LogLevel level);
// The level of that name (as levelName spells it, any case), or nothing.
std::optional<LogLevel> levelNamed(std::string_view name);

// One line per event, no time stamps. Callable from any thread.
class Log {
public:
    virtual ~Log() = default;
    virtual void write(LogLevel level, std::string_view text) = 0;
    void error(std::string_view text) { write(LogLevel::error, text); }
    void warning(std::string_view text) { write(LogLevel::warning, text); }
    void info(std::string_view text) { write(LogLevel::info, text); }
    void debug(std::string_view text) { write(LogLevel::debug, text); }
    // Whether lines may carry what the user wrote (note texts, reminder titles). Off unless asked
    // for: the log of a session started at login ends up in the journal.
    virtual bool showsUserText() const { return false; }
};

// What a log line says of a text the user wrote: the text itself where the log shows such texts,
// else only its length, as "(12 characters)".
std::string loggedText(const Log& log, std::string_view text);

// What goes before a line's text in the application's output: "error: ", "warning: ", "debug: ",
// and nothing for info, so that the normal events read as they are and a fault is found by its
// word (grep, or the journal's search).
std::string_view levelPrefix(LogLevel level);

// The application's log: standard output, one line per event, flushed per line. Errors and
// warnings stay on standard output with their level word before them rather than going to
// standard error, so that the order of events survives wherever the output is kept. Lines more
// detailed than `shown` are left out.
class StdoutLog final : public Log {
public:
    // The variable that names the most detailed level shown; info when it is not set.
    static constexpr char levelVariable[] = "JOTWING_LOG_LEVEL";
    // The level `levelVariable` names, info when it is unset or names none (see
    // `levelSettingProblem`).
    static LogLevel levelFromEnvironment();
    // Why the value of `levelVariable` is not used, when it is set and names no level.
    static std::optional<std::string> levelSettingProblem();

    explicit StdoutLog(bool showUserText = false, LogLevel shown = levelFromEnvironment(),
                       std::FILE* stream = stdout)
        : showUserText_(showUserText), shown_(shown), stream_(stream) {}
    void write(LogLevel level, std::string_view text) override;
    bool shows(LogLevel level) const { return level <= shown_; }
    bool showsUserText() const override { return showUserText_.load(std::memory_order_relaxed); }
    void setShowsUserText(bool show) { showUserText_.store(show, std::memory_order_relaxed); }

private:
    std::atomic<bool> showUserText_;
    const LogLevel shown_;
    std::FILE* const stream_;
};

} // namespace jotwing
