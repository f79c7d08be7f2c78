#pragma once

#include "base/subscription.h"

#include <functional>

namespace jotwing {

enum class ClockChange {
    wallClockSet,      // the wall clock was set (by hand, or a large correction)
    resumedFromSleep,  // the machine woke up; the main queue's delays did not run while it slept
};

// Tells when the wall clock moved other than by the passing of time, so that whoever waits for
// a wall-clock moment re-arms. Main thread only; the handler runs on the main thread.
class ClockChanges {
public:
    virtual ~ClockChanges() = default;
    [[nodiscard]] virtual Subscription observeClockChanges(std::function<void(ClockChange)> handler) = 0;
};

} // namespace jotwing
