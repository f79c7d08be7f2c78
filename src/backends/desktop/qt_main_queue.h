#pragma once

#include "platform/main_queue.h"

namespace jotwing {

// The Qt event loop of the application's main thread. Needs a QCoreApplication.
class QtMainQueue final : public MainQueue {
public:
    void post(std::function<void()> job) override;
    void postAfter(double seconds, std::function<void()> job) override;
    TimerHandle scheduleRepeating(double intervalSeconds, std::function<void()> tick) override;
};

} // namespace jotwing
