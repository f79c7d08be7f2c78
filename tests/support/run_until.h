#pragma once

#include "support/virtual_time.h"

#include <chrono>
#include <functional>
#include <thread>

namespace jotwing::test {

// For tests whose work happens on real threads (audio, recognition): runs the virtual main queue
// until `done` holds, for at most 30 s of real time, polling every 5 ms.
inline bool runMainQueueUntil(VirtualTime& time, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        time.runUntilIdle();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    time.runUntilIdle();
    return done();
}

} // namespace jotwing::test
