/*
 * Keeps a running flag, false at first, and passes its changes on to the observers.
 */
#pragma once

#include "base/observer_list.h"
#include "platform/desktop_alarm_service.h"

namespace jotwing::test {

// The desktop's alarm service, started and ended by the test.
class FakeDesktopAlarmService final : public DesktopAlarmService {
public:
    bool isRunning() const override { return running_; }
    Subscription observeRunning(std::function<void(bool)> handler) override { return observers_.add(std::move(handler)); }
    void setRunning(bool running) {
        // Setting the present state again notifies nobody. Otherwise the flag is stored first, so
        // a handler that calls `isRunning` reads the new value.
        if (running == running_) return;
        running_ = running;
        observers_.notify(running);
    }

private:
    bool running_ = false;
    ObserverList<bool> observers_;
};

} // namespace jotwing::test
