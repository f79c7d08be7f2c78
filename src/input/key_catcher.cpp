/*
 * Catches key presses for a shortcut recorder through an application-wide monitor, and reports
 * them to its owner's callbacks. The monitor's handler returns false to swallow an event and true
 * to let it pass.
 */
#include "input/key_catcher.h"

#include "capture/preference_keys.h"

namespace jotwing {

KeyCatcher::KeyCatcher(KeyEventMonitors& monitors, MainQueue& mainQueue)
    : monitors_(monitors), mainQueue_(mainQueue) {}

KeyCatcher::~KeyCatcher() {
    // Reports still waiting in the main queue are guarded by this lifetime, so ending it first
    // keeps them from running on a destroyed object.
    lifetime_.end();
    stopMonitoring();
}

void KeyCatcher::startMonitoring() {
    // Only one token is kept, so an earlier monitor must be removed before its token is
    // overwritten.
    stopMonitoring();
    const Lifetime::Watch alive = lifetime_.watch();
    localMonitor_ = monitors_.addLocalMonitor([this, alive](const KeyEvent& event) {
        if (alive.expired()) return true;
        return handleMonitoredKey(event);
    });
}

void KeyCatcher::stopMonitoring() {
    if (!localMonitor_) return;
    monitors_.removeMonitor(*localMonitor_);
    localMonitor_.reset();
}

bool KeyCatcher::handleMonitoredKey(const KeyEvent& event) {
    if (!isRecording) return true;
    if (event.keyCode == escapeKeyCode) {
        mainQueue_.post(lifetime_.guard([this] {
            if (auto cancel = onCancel) cancel();
        }));
        return false;
    }
    // A key without a code cannot be a shortcut; it is swallowed all the same.
    if (event.keyCode) {
        // Posted rather than called, since the owner may answer by ending the recording, which
        // would remove the monitor from inside its own handler.
        mainQueue_.post(lifetime_.guard([this, code = *event.keyCode, flags = event.modifierFlags & StoredModifier::all] {
            if (auto press = onKeyPress) press(code, flags);
        }));
    }
    return false;
}

void KeyCatcher::keyDown(const KeyEvent& event) {
    if (!isRecording || !event.keyCode) return;
    if (auto press = onKeyPress) press(*event.keyCode, event.modifierFlags & StoredModifier::all);
}

} // namespace jotwing
