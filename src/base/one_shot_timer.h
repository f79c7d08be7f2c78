#pragma once

#include "platform/main_queue.h"

#include <functional>
#include <utility>

namespace jotwing {

// At most one pending job on the main queue: `start` replaces what is pending, and `cancel` or
// destroying the timer drops it, so nothing stale waits in the queue. Main thread only.
class OneShotTimer {
public:
    explicit OneShotTimer(MainQueue& queue) : queue_(queue) {}
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    void start(double seconds, std::function<void()> job) {
        job_ = std::move(job);
        handle_ = queue_.scheduleRepeating(seconds, [this] {
            OneShotTimer* self = this; // cancelling ends this closure: read nothing from it after
            auto run = std::move(self->job_);
            self->handle_.cancel();
            if (run) run();
        });
    }

    void cancel() {
        handle_.cancel();
        job_ = nullptr;
    }

    bool pending() const { return handle_.active(); }

private:
    MainQueue& queue_;
    std::function<void()> job_;
    TimerHandle handle_;
};

} // namespace jotwing
