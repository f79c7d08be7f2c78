#pragma once

#include "platform/application_lifecycle.h"

#include <optional>

namespace jotwing::test {

// Runs the quit hook when the test (or the logic, through `terminate`) asks to quit, and records
// whether the process would have quit.
class FakeApplicationLifecycle final : public ApplicationLifecycle {
public:
    void setQuitHook(QuitHook h) override { hook = std::move(h); }
    void terminate() override { requestQuit(); }
    void setActivationPolicy(ActivationPolicy p) override { policy = p; }

    // As if the session sent SIGTERM.
    void requestQuit() {
        ++quitRequests;
        if (!hook) {
            quit = true;
            return;
        }
        hook([this] { quit = true; });
    }

    QuitHook hook;
    std::optional<ActivationPolicy> policy;
    int quitRequests = 0;
    bool quit = false;
};

} // namespace jotwing::test
