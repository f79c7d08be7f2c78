#pragma once

#include <functional>

namespace jotwing {

// Speech recognition authorisation. Status: 0 not determined, 1 denied, 2 restricted,
// 3 authorised.
class SpeechAuthorization {
public:
    virtual ~SpeechAuthorization() = default;
    // Calls `handler` once with the status, on any thread (possibly before returning).
    virtual void requestAuthorization(std::function<void(int status)> handler) = 0;
};

} // namespace jotwing
