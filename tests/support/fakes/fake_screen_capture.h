#pragma once

#include "base/log.h"
#include "platform/screen_capture.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace jotwing::test {

// Answers each capture with the next scripted answer: the bytes it writes to the target (none:
// nothing written) and whether it reports success; a failure logs `failureLine` as an error.
// With no script left it writes a minimal PNG signature and succeeds.
class FakeScreenCapture final : public ScreenCapture {
public:
    struct Answer {
        std::optional<std::string> bytes;
        bool succeeds = true;
        std::string failureLine;
    };
    static inline const std::string kPng{"\x89PNG\r\n\x1a\n", 8};

    FakeScreenCapture(Log& log, std::string name = "fake capture") : log_(log), name_(std::move(name)) {}

    std::string name() const override { return name_; }
    bool captureInto(const std::filesystem::path& target) override {
        targets.push_back(target);
        Answer answer{kPng, true, {}};
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer.bytes) std::ofstream(target, std::ios::binary) << *answer.bytes;
        if (!answer.succeeds) log_.error(answer.failureLine);
        return answer.succeeds;
    }

    std::deque<Answer> answers;
    std::vector<std::filesystem::path> targets;

private:
    Log& log_;
    std::string name_;
};

} // namespace jotwing::test
