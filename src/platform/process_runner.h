#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace jotwing {

struct ProcessResult {
    bool started = false;
    std::string error; // why the program could not be started, when !started
    // The exit status once it ended; 128 + the signal number when a signal ended it; -1 when the
    // status could not be collected.
    int exitStatus = 0;
    // The program outlived its time limit and was killed (exitStatus then says how it ended).
    bool timedOut = false;
};

// Runs a program with an argument list (no shell involved) and waits until it has ended; the
// calling thread blocks meanwhile. With a time limit, a program still running when it has passed
// is killed, with whatever it started, and the wait ends shortly after. The child inherits the
// environment and standard streams. Callable from any thread.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const std::string& program, const std::vector<std::string>& arguments,
                              std::optional<std::chrono::milliseconds> timeLimit) = 0;
    ProcessResult run(const std::string& program, const std::vector<std::string>& arguments) {
        return run(program, arguments, std::nullopt);
    }
};

} // namespace jotwing
