#pragma once

#include "platform/clock.h"
#include "platform/main_queue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace jotwing::test {

// Virtual time shared by the fake main queue and the fake clock. Nothing runs until the test
// calls `advance` or `runUntilIdle`; jobs run in due-time order, then posting order, and the
// clock reads each job's due time while it runs. Posting is safe from any thread.
class VirtualTime final : public MainQueue, public Clock {
public:
    explicit VirtualTime(Instant start = Instant(std::chrono::milliseconds(1'700'000'000'000)));

    Instant now() const override;
    void post(std::function<void()> job) override;
    void postAfter(double seconds, std::function<void()> job) override;
    TimerHandle scheduleRepeating(double intervalSeconds, std::function<void()> tick) override;

    // Runs every job due up to now + `seconds`, then leaves the clock there.
    void advance(double seconds);
    // Runs the jobs due now, including those they post for now, until none is left.
    void runUntilIdle();
    // Sets the clock without running anything (for tests of wall-clock jumps).
    void setNow(Instant t);

    std::size_t pendingCount() const;

private:
    using Key = std::tuple<Instant, std::uint64_t>;
    void schedule(Instant due, std::function<void()> job);
    bool runNextDueBy(Instant limit);

    mutable std::mutex mutex_;
    Instant now_;
    std::uint64_t nextSeq_ = 0;
    std::map<Key, std::function<void()>> jobs_;
};

} // namespace jotwing::test
