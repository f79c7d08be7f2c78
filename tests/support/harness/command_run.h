#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jotwing::test {

// A program run to its end with `input` on its standard input and both outputs kept apart.
struct CommandRun {
    int exitCode = -1; // -1: could not run, killed after the time-out, or ended by a signal
    std::string out;
    std::string err;
    std::string error; // why it could not run or did not end

    // For failure messages.
    std::string describe() const;
};

struct CommandOptions {
    // Changes to this process's environment: a value sets, nothing unsets.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::string input;
    std::chrono::milliseconds timeout{30'000};
};

// Starts `argv` (a path, or a name found on PATH) and waits for it at most the time-out, after
// which it is killed. Input it does not read (it ended first) is dropped.
CommandRun runCommand(const std::vector<std::string>& argv, const CommandOptions& options = {});

// The same, started now and finished by `finish` (for several runs at once).
class StartedCommand {
public:
    StartedCommand(const std::vector<std::string>& argv, const CommandOptions& options);
    ~StartedCommand();
    StartedCommand(const StartedCommand&) = delete;
    StartedCommand& operator=(const StartedCommand&) = delete;
    CommandRun finish();

private:
    CommandOptions options_;
    CommandRun result_;
    int pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::chrono::steady_clock::time_point started_;
    bool finished_ = false;
};

} // namespace jotwing::test
