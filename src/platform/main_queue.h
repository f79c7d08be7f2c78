#pragma once

#include "base/subscription.h"

#include <functional>

namespace jotwing {

// A repeating timer stops when its handle is destroyed or cancelled.
using TimerHandle = Subscription;

// The main thread's queue. `post` and `postAfter` may be called from any thread; the job
// always runs on the main thread, in posting order for equal due times.
// `scheduleRepeating` is called on the main thread only.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> job) = 0;
    virtual void postAfter(double seconds, std::function<void()> job) = 0;
    virtual TimerHandle scheduleRepeating(double intervalSeconds, std::function<void()> tick) = 0;
};

} // namespace jotwing
