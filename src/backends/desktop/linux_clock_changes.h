#pragma once

#include "base/log.h"
#include "base/observer_list.h"
#include "platform/clock_changes.h"

#include <QDBusConnection>

#include <memory>

class QSocketNotifier;

namespace jotwing {

class SleepReceiver;

// The wall clock being set, from a timer file descriptor that the kernel cancels whenever the
// real-time clock jumps (TFD_TIMER_CANCEL_ON_SET), which includes waking from suspend; and waking
// from sleep, from logind's PrepareForSleep(false) on the system bus, where logind is there.
// Needs a QCoreApplication; main thread.
class LinuxClockChanges final : public ClockChanges {
public:
    LinuxClockChanges(Log& log, QDBusConnection systemBus);
    explicit LinuxClockChanges(Log& log) : LinuxClockChanges(log, QDBusConnection::systemBus()) {}
    ~LinuxClockChanges() override;
    LinuxClockChanges(const LinuxClockChanges&) = delete;
    LinuxClockChanges& operator=(const LinuxClockChanges&) = delete;

    Subscription observeClockChanges(std::function<void(ClockChange)> handler) override {
        return observers_.add(std::move(handler));
    }

    // Whether each source is being followed.
    bool watchesWallClock() const { return timerFd_ >= 0; }
    bool watchesSleep() const { return sleepWatched_; }

private:
    friend class SleepReceiver;
    bool armTimer();
    void timerReadable();
    void sleepPrepared(bool goingToSleep);

    Log& log_;
    QDBusConnection systemBus_;
    int timerFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<SleepReceiver> receiver_;
    bool sleepWatched_ = false;
    ObserverList<ClockChange> observers_;
};

} // namespace jotwing
