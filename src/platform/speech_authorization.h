#pragma once

#include "platform/permission_status.h"

#include <functional>

namespace jotwing {

// Speech recognition authorisation.
class SpeechAuthorization {
public:
    virtual ~SpeechAuthorization() = default;
    // Calls `handler` once with the status, on any thread (possibly before returning).
    virtual void requestAuthorization(std::function<void(PermissionStatus status)> handler) = 0;
};

} // namespace jotwing
