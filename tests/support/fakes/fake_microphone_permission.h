#pragma once

#include "platform/microphone_permission.h"

#include <functional>
#include <vector>

namespace jotwing::test {

// A settable microphone status. Requests wait until the test answers them.
class FakeMicrophonePermission final : public MicrophonePermission {
public:
    int status = 3;
    std::vector<std::function<void(bool)>> pendingRequests;

    int authorizationStatus() override { return status; }
    void requestAccess(std::function<void(bool granted)> handler) override {
        pendingRequests.push_back(std::move(handler));
    }
    // Answers every pending request, as the platform would from another thread.
    void answer(bool granted) {
        auto requests = std::move(pendingRequests);
        pendingRequests.clear();
        if (granted) status = 3;
        else if (status == 0) status = 2;
        for (auto& r : requests) r(granted);
    }
};

} // namespace jotwing::test
