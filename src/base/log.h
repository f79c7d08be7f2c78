#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace jotwing {

// One line per event, no levels, no time stamps. Callable from any thread.
class Log {
public:
    virtual ~Log() = default;
    virtual void line(std::string_view text) = 0;
    // Whether lines may carry what the user wrote (note texts, reminder titles). Off unless asked
    // for: the log of a session started at login ends up in the journal.
    virtual bool showsUserText() const { return false; }
};

// What a log line says of a text the user wrote: the text itself where the log shows such texts,
// else only its length, as "(12 characters)".
std::string loggedText(const Log& log, std::string_view text);

// Standard output, flushed per line.
class StdoutLog final : public Log {
public:
    explicit StdoutLog(bool showUserText = false) : showUserText_(showUserText) {}
    void line(std::string_view text) override;
    bool showsUserText() const override { return showUserText_.load(std::memory_order_relaxed); }
    void setShowsUserText(bool show) { showUserText_.store(show, std::memory_order_relaxed); }

private:
    std::atomic<bool> showUserText_;
};

} // namespace jotwing
