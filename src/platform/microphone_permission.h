#pragma once

#include <functional>

namespace jotwing {

// Microphone access. Status: 0 not determined, 1 restricted, 2 denied, 3 authorised.
class MicrophonePermission {
public:
    virtual ~MicrophonePermission() = default;
    // Main thread; answers promptly (a bounded query of the audio system).
    virtual int authorizationStatus() = 0;
    // Asks for access; `handler` is called once with the answer on an arbitrary thread.
    virtual void requestAccess(std::function<void(bool granted)> handler) = 0;
};

} // namespace jotwing
