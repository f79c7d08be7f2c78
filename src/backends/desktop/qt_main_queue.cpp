/*
 * Hands work to the Qt event loop through the application object, whose thread runs it, and turns
 * seconds into whole milliseconds for the timers. scheduleRepeating makes its timer directly,
 * without the hop through post, so it must be called on the main thread.
 */
#include "backends/desktop/qt_main_queue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace jotwing {

namespace {
int toMilliseconds(double seconds) {
    // The negated test sends NaN to 0 along with zero and negative values; 0.0004 s rounds to 0
    // too.
    if (!(seconds > 0)) return 0;
    return static_cast<int>(std::lround(seconds * 1000.0));
}
} // namespace

void QtMainQueue::post(std::function<void()> job) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(double seconds, std::function<void()> job) {
    const int ms = toMilliseconds(seconds);
    // QTimer must be started on the main thread: hop there first.
    post([ms, job = std::move(job)]() mutable {
        QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), std::move(job));
    });
}

TimerHandle QtMainQueue::scheduleRepeating(double intervalSeconds, std::function<void()> tick) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(toMilliseconds(intervalSeconds));
    QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
    timer->start();
    // The application is the timer's parent and may delete it before the handle is used; the
    // pointer then reads null and cancelling does nothing.
    QPointer<QTimer> guard(timer);
    return TimerHandle([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

} // namespace jotwing
