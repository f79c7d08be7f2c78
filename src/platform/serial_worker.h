#pragma once

#include <functional>

namespace jotwing {

// Runs jobs one at a time, in submission order, off the main thread.
// `submit` may be called from any thread.
class SerialWorker {
public:
    virtual ~SerialWorker() = default;
    virtual void submit(std::function<void()> job) = 0;
};

} // namespace jotwing
