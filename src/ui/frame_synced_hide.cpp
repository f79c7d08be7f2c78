#include "ui/frame_synced_hide.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace jotwing::ui {

FrameSyncedHide::FrameSyncedHide(QWindow& window)
    : window_(window), betweenFrames_(QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    deadline_.setSingleShot(true);
    deadline_.setInterval(longestWait);
    QObject::connect(&deadline_, &QTimer::timeout, this, [this] { hideNow(); });
    if (betweenFrames_) window_.installEventFilter(this);
}

void FrameSyncedHide::hide() {
    if (!window_.isVisible() || pending_) return;
    if (!betweenFrames_) {
        window_.hide();
        return;
    }
    pending_ = true;
    // Delivered at once when no frame callback is owed, else when the owed one arrives.
    window_.requestUpdate();
    deadline_.start();
}

void FrameSyncedHide::cancel() {
    pending_ = false;
    deadline_.stop();
}

void FrameSyncedHide::hideNow() {
    if (!pending_) return;
    cancel();
    window_.hide();
}

bool FrameSyncedHide::eventFilter(QObject* watched, QEvent* event) {
    if (pending_ && watched == &window_ && event->type() == QEvent::UpdateRequest) {
        // Before the window draws (and commits) another frame, which would be owed a callback.
        hideNow();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace jotwing::ui
