#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace jotwing::test {

// A program started by a test, in a process group of its own, so that whatever it starts in turn
// ends with it. Ended at destruction: SIGTERM to the group, SIGKILL after 5 s.
class ProcessGroup {
public:
    // `environment` entries ("NAME=value") are added to this process's environment.
    explicit ProcessGroup(std::vector<std::string> argv, std::vector<std::string> environment = {},
                          bool quiet = true);
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The exit status once it ended by itself within `timeout`; none otherwise (it still runs).
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();
    void stop();

    // Runs a program to its end (at most `timeout`); its exit status, or -1.
    static int run(std::vector<std::string> argv, std::vector<std::string> environment = {},
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

} // namespace jotwing::test
