#pragma once

#include "platform/permission_status.h"

#include <functional>

namespace jotwing {

// Microphone access.
class MicrophonePermission {
public:
    virtual ~MicrophonePermission() = default;
    // Main thread; answers promptly (a bounded query of the audio system).
    virtual PermissionStatus authorizationStatus() = 0;
    // Asks for access; `handler` is called once with the answer on an arbitrary thread.
    virtual void requestAccess(std::function<void(bool granted)> handler) = 0;
};

} // namespace jotwing
