#pragma once

#include "base/lifetime.h"
#include "base/log.h"
#include "platform/application_lifecycle.h"

#include <QObject>

#include <memory>
#include <string>

class QSocketNotifier;

namespace jotwing {

// Quitting through the Qt event loop. SIGTERM, SIGINT and SIGHUP reach the event loop through a
// self-pipe (a signal handler may do nothing else) and quit as the menu's Quit does: the quit
// hook runs first and the loop ends when it calls `done`, or after a time limit, so that a hook
// that never finishes cannot keep the session from ending. A second signal quits at once.
// Main thread; needs a QCoreApplication. One instance per process.
class QtApplicationLifecycle final : public ApplicationLifecycle {
public:
    explicit QtApplicationLifecycle(Log& log, double quitTimeLimitSeconds = 10.0);
    ~QtApplicationLifecycle() override;
    QtApplicationLifecycle(const QtApplicationLifecycle&) = delete;
    QtApplicationLifecycle& operator=(const QtApplicationLifecycle&) = delete;

    // Routes the three signals into the event loop; false (logged) when that failed.
    bool installSignalHandlers();

    void setQuitHook(QuitHook hook) override;
    void terminate() override;
    // An accessory keeps running when its last window closes.
    void setActivationPolicy(ActivationPolicy policy) override;

    // Quits as `terminate` does; the caller of the event loop then starts the program again.
    void restart();
    bool restartRequested() const { return restart_; }

private:
    void requestQuit(const std::string& why, bool fromSignal);
    void readSignals();
    void finish();

    Log& log_;
    double timeLimit_;
    QuitHook hook_;
    bool quitting_ = false;
    bool finished_ = false;
    bool restart_ = false;
    QObject context_;
    std::unique_ptr<QSocketNotifier> notifier_;
    Lifetime lifetime_;
};

} // namespace jotwing
