#pragma once

#include "platform/script_runner.h"

#include <deque>
#include <string>
#include <vector>

namespace jotwing::test {

// Records every script and command; answers with scripted results (success when none is left).
class FakeScriptRunner final : public ScriptRunner {
public:
    struct Call {
        std::string script;
        NotesCommand command;
    };
    ScriptResult run(std::string_view script, const NotesCommand& command) override {
        calls.push_back({std::string(script), command});
        if (results.empty()) return {};
        ScriptResult r = results.front();
        results.pop_front();
        return r;
    }
    std::vector<Call> calls;
    std::deque<ScriptResult> results;
};

} // namespace jotwing::test
