/*
 * Turns two system sources into ClockChange notices: a timer descriptor on the real-time clock and
 * logind's sleep signal. The constructor sets each up on its own, so one may fail with a warning
 * while the other works. After that the Qt event loop drives everything, calling timerReadable()
 * through the notifier and sleepPrepared() through the receiver. One wake from suspend can reach
 * the observers both ways.
 */
#include "backends/desktop/linux_clock_changes.h"

#include <QDBusConnectionInterface>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace jotwing {

namespace {
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

// The D-Bus connection needs a QObject slot to call; this one hands the call to its owner, which
// holds it and so outlives it.
class SleepReceiver : public QObject {
    Q_OBJECT
public:
    explicit SleepReceiver(LinuxClockChanges& owner) : owner_(owner) {}

public Q_SLOTS:
    void prepareForSleep(bool start) { owner_.sleepPrepared(start); }

private:
    LinuxClockChanges& owner_;
};

LinuxClockChanges::LinuxClockChanges(Log& log, QDBusConnection systemBus)
    : log_(log), systemBus_(std::move(systemBus)), receiver_(std::make_unique<SleepReceiver>(*this)) {
    timerFd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ < 0 || !armTimer()) {
        // The message is built before close(), which could overwrite errno.
        log_.warning(std::string("⚠️ Cannot watch the wall clock: ") + std::strerror(errno));
        if (timerFd_ >= 0) ::close(timerFd_);
        timerFd_ = -1;
    } else {
        notifier_ = std::make_unique<QSocketNotifier>(timerFd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { timerReadable(); });
    }

    // Signals from the service's owner only: the bus filters by the name logind holds.
    if (systemBus_.isConnected() &&
        systemBus_.connect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), receiver_.get(),
                           SLOT(prepareForSleep(bool)))) {
        sleepWatched_ = true;
    } else {
        const QString why = systemBus_.isConnected() ? systemBus_.lastError().message()
                                                     : QStringLiteral("no system bus: ") + systemBus_.lastError().message();
        log_.warning("⚠️ Cannot watch for waking from sleep: " + why.toStdString());
    }
}

LinuxClockChanges::~LinuxClockChanges() {
    if (sleepWatched_)
        systemBus_.disconnect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), receiver_.get(),
                              SLOT(prepareForSleep(bool)));
    // The notifier goes before its descriptor is closed, so Qt never polls a closed or reused
    // number.
    notifier_.reset();
    if (timerFd_ >= 0) ::close(timerFd_);
}

bool LinuxClockChanges::armTimer() {
    // An absolute time a century away; the kernel cancels the wait when the clock is set.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    itimerspec deadline{};
    // LL keeps the product in 64 bits: 3,153,600,000 seconds is more than a 32-bit int holds.
    // it_interval stays zero, so the timer fires once per arming.
    deadline.it_value.tv_sec = now.tv_sec + 100LL * 365 * 24 * 3600;
    return ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &deadline, nullptr) == 0;
}

void LinuxClockChanges::timerReadable() {
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(timerFd_, &expirations, sizeof expirations);
    if (n < 0 && errno == EAGAIN) return;
    // Worked out before armTimer(), whose own calls may change errno.
    const bool clockSet = n < 0 && errno == ECANCELED;
    if (!armTimer()) {
        log_.warning(std::string("⚠️ Cannot watch the wall clock any more: ") + std::strerror(errno));
        notifier_.reset();
        ::close(timerFd_);
        timerFd_ = -1;
    }
    if (clockSet) observers_.notify(ClockChange::wallClockSet);
}

// logind signals twice per sleep, with true before it and false after it; only the second is
// passed on.
void LinuxClockChanges::sleepPrepared(bool goingToSleep) {
    if (!goingToSleep) observers_.notify(ClockChange::resumedFromSleep);
}

} // namespace jotwing

#include "linux_clock_changes.moc"
