#pragma once

#include "platform/process_runner.h"

namespace jotwing {

// posix_spawn + waitpid. The program is started directly with its argument list (no shell, no
// PATH search: give an absolute path).
class PosixProcessRunner final : public ProcessRunner {
public:
    ProcessResult run(const std::string& program, const std::vector<std::string>& arguments) override;
};

} // namespace jotwing
