#pragma once

#include "platform/process_runner.h"

namespace jotwing {

// posix_spawn + waitpid. The program is started directly with its argument list (no shell, no
// PATH search: give an absolute path), in a process group of its own, so that a time limit ends
// the children it started too.
class PosixProcessRunner final : public ProcessRunner {
public:
    using ProcessRunner::run;
    ProcessResult run(const std::string& program, const std::vector<std::string>& arguments,
                      std::optional<std::chrono::milliseconds> timeLimit) override;
};

} // namespace jotwing
