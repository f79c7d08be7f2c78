#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace jotwing {

// Paces synthetic key strokes on a grid from the start of a run, so that the cost of posting is
// part of each interval; a stroke held up by a busy machine is made up for by the next few, at
// most `catchUpLimit` worth of them. Sleeps on the calling thread (the typing worker's).
class StrokePacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds catchUpLimit{20};

    void start() { last_ = Clock::now(); }
    void pause(std::chrono::microseconds interval) {
        const auto next = last_ + interval;
        const auto now = Clock::now();
        if (next > now) std::this_thread::sleep_until(next);
        last_ = std::max(next, now - std::chrono::duration_cast<Clock::duration>(catchUpLimit));
    }

private:
    Clock::time_point last_{};
};

} // namespace jotwing
