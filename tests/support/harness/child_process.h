#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jotwing::test {

// A program run by a test: its standard output (and standard error, merged) read line by line
// with bounded waits, its standard input writable. Ended at the end of the test, also when the
// test fails: SIGTERM, then SIGKILL after 5 s; killed by the system when the test process dies
// (a ctest timeout), so that it never outlives the test holding its output. Make it on a thread
// that lives as long as it does: the death signal follows the thread that started it.
class ChildProcess {
public:
    struct Options {
        std::vector<std::string> argv;
        // Changes to this process's environment: a value sets, nothing unsets.
        std::vector<std::pair<std::string, std::optional<std::string>>> environment;
        bool mergeStandardError = true;
    };

    explicit ChildProcess(Options options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }

    // The first line from `from` on (counting every line read so far) that satisfies `match`,
    // waiting at most `timeout` for it. Returns its index and text.
    std::optional<std::pair<std::size_t, std::string>> waitForLine(const std::function<bool(const std::string&)>& match,
                                                                   std::chrono::milliseconds timeout,
                                                                   std::size_t from = 0);
    // The same, for a line that contains `text`.
    std::optional<std::string> waitForLineContaining(std::string_view text,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Every line read so far (reads what is waiting first).
    const std::vector<std::string>& lines();
    bool hasLineContaining(std::string_view text);
    std::string transcript(); // all lines, for failure messages

    bool writeLine(const std::string& line);
    // Closes its standard input: it reads end of file.
    void closeInput();
    void signal(int number) const;
    // The exit status (128 + signal when killed), or nothing while it runs after `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool running();

private:
    bool readAvailable(int timeoutMs);
    void stop();

    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string error_;
    std::string partial_;
    std::vector<std::string> lines_;
    std::optional<int> status_;
};

} // namespace jotwing::test
