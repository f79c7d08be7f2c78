#pragma once

#include "platform/process_runner.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace jotwing::test {

// Records every run; answers with scripted results (an exit status of 0 when none is left).
// `onRun`, when set, acts as the program would (for instance by writing the target file).
class FakeProcessRunner final : public ProcessRunner {
public:
    struct Call {
        std::string program;
        std::vector<std::string> arguments;
        std::optional<std::chrono::milliseconds> timeLimit;
    };
    using ProcessRunner::run;
    ProcessResult run(const std::string& program, const std::vector<std::string>& arguments,
                      std::optional<std::chrono::milliseconds> timeLimit) override {
        calls.push_back({program, arguments, timeLimit});
        ProcessResult r{true, {}, 0};
        if (!results.empty()) {
            r = results.front();
            results.pop_front();
        }
        if (r.started && onRun) onRun(program, arguments);
        return r;
    }
    std::vector<Call> calls;
    std::deque<ProcessResult> results;
    std::function<void(const std::string&, const std::vector<std::string>&)> onRun;
};

} // namespace jotwing::test
