#pragma once

#include "base/time.h"

namespace jotwing {

// The present moment. Read afresh wherever the system needs "now"; tests use virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
};

class SystemClock final : public Clock {
public:
    Instant now() const override {
        return std::chrono::time_point_cast<Duration>(std::chrono::system_clock::now());
    }
};

} // namespace jotwing
