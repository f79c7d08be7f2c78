#pragma once

#include "support/virtual_time.h"

#include <chrono>
#include <functional>
#include <thread>

namespace jotwing::test {

// For tests and benchmarks whose work happens on real threads (audio, recognition): runs the
// virtual main queue until `done` holds, for at most `timeout` of real time, polling every `poll`.
inline bool runMainQueueUntil(VirtualTime& time, const std::function<bool()>& done,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30),
                              std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        time.runUntilIdle();
        if (done()) return true;
        std::this_thread::sleep_for(poll);
    }
    time.runUntilIdle();
    return done();
}

} // namespace jotwing::test
