#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QWindow;

namespace jotwing::ui {

// Hides a window; on Wayland only once the compositor owes it no frame callback.
//
// WORKAROUND: Qt 6.4.2's Wayland plugin receives frame callbacks on a thread of its own and, when
// a window hides, destroys the callback still owed without the lock that thread takes, so a
// callback that arrives as the window hides is destroyed twice (libwayland aborts the program, or
// the window is never drawn again). The window goes at its next update request: Qt delivers one
// only when no callback is owed (right after one arrives), and the frame it would draw is skipped.
// A compositor that sends no callback (the window on no visible output) gets `longestWait`.
class FrameSyncedHide final : public QObject {
public:
    static constexpr std::chrono::milliseconds longestWait{200};

    // `window` outlives this object.
    explicit FrameSyncedHide(QWindow& window);

    // Hides the window: now, or between two frames. Nothing when it is hidden already.
    void hide();
    // The window stays: a hide still waiting for its moment is called off.
    void cancel();
    bool pending() const { return pending_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hideNow();

    QWindow& window_;
    const bool betweenFrames_;
    bool pending_ = false;
    QTimer deadline_;
};

} // namespace jotwing::ui
