/*
 * Keeps jobs in a queue in the order submitted and runs them from the front, one at a time, on the
 * thread that calls runNext or runAll.
 */
#pragma once

#include "platform/serial_worker.h"

#include <deque>
#include <mutex>

namespace jotwing::test {

// Holds submitted jobs until the test runs them.
class FakeSerialWorker final : public SerialWorker {
public:
    void submit(std::function<void()> job) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    bool runNext() {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) return false;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Called with the mutex released, so a job may itself submit more work, which runAll then
        // runs too.
        job();
        return true;
    }
    void runAll() {
        while (runNext()) {
        }
    }
    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

} // namespace jotwing::test
