#pragma once

#include <string>
#include <vector>

namespace jotwing {

struct ProcessResult {
    bool started = false;
    std::string error; // why the program could not be started, when !started
    // The exit status once it ended; 128 + the signal number when a signal ended it; -1 when the
    // status could not be collected.
    int exitStatus = 0;
};

// Runs a program with an argument list (no shell involved) and waits until it has ended; the
// calling thread blocks meanwhile. The child inherits the environment and standard streams.
// Callable from any thread.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

} // namespace jotwing
