#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <functional>

namespace jotwing::test {

// For integration tests on the application's Qt main queue: runs the Qt event loop until `done`
// holds, for at most `timeout` of real time.
inline bool processEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Runs a program to its end while the event loop goes on handling events; whether it ended with
// status 0 within `timeout` (else it is killed).
inline bool runWhileHandlingEvents(const QString& program, const QStringList& arguments,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return false;
    const bool done = processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, timeout);
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace jotwing::test
