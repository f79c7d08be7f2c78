#pragma once

// Waiting for what a Qt Quick window shows to reach the screen, for the window benchmarks.
#include <QCoreApplication>
#include <QQuickWindow>

#include <atomic>
#include <chrono>
#include <functional>

namespace jotwing::bench {

// Follows a window's frames: `shownWhen` is checked as each frame is prepared (on the main
// thread, before the scene is handed to the renderer); the wait ends when that frame, or a later
// one, has been swapped to the screen.
class FrameWatch {
public:
    FrameWatch(QQuickWindow* window, std::function<bool()> shownWhen) : shownWhen_(std::move(shownWhen)) {
        prepared_ = QObject::connect(window, &QQuickWindow::afterAnimating, [this] {
            const int frame = ++preparedFrames_;
            if (marked_ < 0 && shownWhen_()) marked_ = frame;
        });
        swapped_ = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++swappedFrames_; },
                                    Qt::DirectConnection);
        // Frames counted from here: the swaps of frames prepared before are not this wait's.
        swappedFrames_ = 0;
    }
    ~FrameWatch() {
        QObject::disconnect(prepared_);
        QObject::disconnect(swapped_);
    }
    bool wait() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (marked_ < 0 || swappedFrames_.load() < marked_) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    }

private:
    std::function<bool()> shownWhen_;
    QMetaObject::Connection prepared_, swapped_;
    int preparedFrames_ = 0;
    int marked_ = -1;
    std::atomic<int> swappedFrames_{0};
};

} // namespace jotwing::bench
