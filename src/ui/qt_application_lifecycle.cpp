/*
 * Ends the Qt event loop once, after giving a hook time to finish work. A signal handler writes
 * the signal's number to a pipe, a socket notifier reads it in the event loop, and from there
 * signals, terminate and restart go through one request function. It sets the quitting flag,
 * starts the time limit and runs the hook; whichever comes first of the hook's callback, the time
 * limit or another signal sets the finished flag and exits. The pipe is global because a signal
 * handler receives no object.
 */
#include "ui/qt_application_lifecycle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace jotwing {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};

// Saves errno because the interrupted code may be about to read it. The pipe does not block, so a
// full one drops the byte rather than hanging the process.
extern "C" void forwardSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

std::string signalName(int number) {
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    }
    return "signal " + std::to_string(number);
}

} // namespace

QtApplicationLifecycle::QtApplicationLifecycle(Log& log, double quitTimeLimitSeconds)
    : log_(log), timeLimit_(quitTimeLimitSeconds) {}

QtApplicationLifecycle::~QtApplicationLifecycle() {
    lifetime_.end();
    if (!notifier_) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The default actions return before the pipe closes; otherwise a late signal would be written
    // to a closed descriptor.
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
    notifier_.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

bool QtApplicationLifecycle::installSignalHandlers() {
    if (notifier_) return true;
    if (!QCoreApplication::instance()) {
        log_.error("❌ Could not route quit signals into the event loop: there is no application object yet");
        return false;
    }
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        log_.error(std::string("❌ Could not route quit signals into the event loop: ") + std::strerror(errno));
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_, [this] { readSignals(); });
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) {
        if (::sigaction(number, &action, nullptr) != 0) {
            log_.error("❌ Could not handle " + signalName(number) + ": " + std::strerror(errno));
            return false;
        }
    }
    return true;
}

void QtApplicationLifecycle::setQuitHook(QuitHook hook) { hook_ = std::move(hook); }

void QtApplicationLifecycle::setActivationPolicy(ActivationPolicy policy) {
    QGuiApplication::setQuitOnLastWindowClosed(policy != ActivationPolicy::accessory);
}

void QtApplicationLifecycle::terminate() { requestQuit("🛑 Quitting - finishing work in progress first", false); }

void QtApplicationLifecycle::restart() {
    // A quit already under way stays as it is: a later restart does not turn it into one.
    if (quitting_) return;
    restart_ = true;
    requestQuit("🔄 Restarting - finishing work in progress first", false);
}

void QtApplicationLifecycle::readSignals() {
    unsigned char buffer[16];
    ssize_t n = 0;
    // Reads until the pipe is empty, where the non-blocking read returns -1. Two SIGINT bytes in
    // one batch act as two signals: the first starts the quit, the second ends it at once.
    while ((n = ::read(signalPipe[0], buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const std::string name = signalName(buffer[i]);
            const bool again = quitting_;
            requestQuit(again ? "🛑 Received " + name + " again - quitting now"
                              : "🛑 Received " + name + " - finishing work in progress before quitting",
                        true);
        }
    }
}

void QtApplicationLifecycle::requestQuit(const std::string& why, bool fromSignal) {
    if (finished_) return;
    if (quitting_) {
        if (fromSignal) {
            log_.info(why);
            finish();
        }
        return;
    }
    quitting_ = true;
    log_.info(why);
    // Started before the hook runs, so a hook that returns but never reports back still ends in a
    // quit; 10.0 seconds become 10000 ms.
    QTimer::singleShot(static_cast<int>(timeLimit_ * 1000), &context_, [this] {
        if (finished_) return;
        std::ostringstream limit;
        limit << timeLimit_;
        log_.warning("⚠️ Work in progress did not finish within " + limit.str() + " seconds - quitting anyway");
        finish();
    });
    if (!hook_) {
        finish();
        return;
    }
    hook_(lifetime_.guard([this] {
        // Let the hook return before the loop ends.
        QTimer::singleShot(0, &context_, [this] { finish(); });
    }));
}

void QtApplicationLifecycle::finish() {
    if (finished_) return;
    finished_ = true;
    QCoreApplication::exit(0);
}

} // namespace jotwing
