#pragma once

#include <QCoreApplication>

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

} // namespace jotwing::test
