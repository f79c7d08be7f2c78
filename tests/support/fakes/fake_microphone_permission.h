#pragma once

#include "platform/microphone_permission.h"

#include <functional>
#include <vector>

namespace jotwing::test {

// A settable microphone status. Requests wait until the test answers them.
class FakeMicrophonePermission final : public MicrophonePermission {
public:
    PermissionStatus status = PermissionStatus::granted;
    std::vector<std::function<void(bool)>> pendingRequests;

    PermissionStatus authorizationStatus() override { return status; }
    void requestAccess(std::function<void(bool granted)> handler) override {
        pendingRequests.push_back(std::move(handler));
    }
    // Answers every pending request, as the platform would from another thread.
    void answer(bool granted) {
        auto requests = std::move(pendingRequests);
        pendingRequests.clear();
        if (granted) status = PermissionStatus::granted;
        else if (status == PermissionStatus::notDetermined) status = PermissionStatus::denied;
        for (auto& r : requests) r(granted);
    }
};

} // namespace jotwing::test
