#pragma once

#include "base/lifetime.h"
#include "platform/key_event_monitors.h"
#include "platform/main_queue.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace jotwing {

// The invisible key catcher behind a hotkey recorder button. While monitoring it sees every
// key-down of the application first and swallows it: Escape (with any modifiers) reports a
// cancel, any other key reports its code and modifiers; both reports run later on the main
// queue. Main thread only.
class KeyCatcher {
public:
    static constexpr std::uint16_t escapeKeyCode = 53;

    KeyCatcher(KeyEventMonitors& monitors, MainQueue& mainQueue);
    ~KeyCatcher();
    KeyCatcher(const KeyCatcher&) = delete;
    KeyCatcher& operator=(const KeyCatcher&) = delete;

    bool isRecording = false;
    // Set by the owner; they must not keep the owner alive.
    std::function<void(std::uint16_t keyCode, std::int64_t modifierFlags)> onKeyPress;
    std::function<void()> onCancel;

    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return localMonitor_.has_value(); }
    // A key-down that reached the view itself (it has the keyboard focus and no monitor took it).
    void keyDown(const KeyEvent& event);
    bool acceptsFirstResponder() const { return true; }

private:
    bool handleMonitoredKey(const KeyEvent& event);

    KeyEventMonitors& monitors_;
    MainQueue& mainQueue_;
    std::optional<KeyEventMonitorToken> localMonitor_;
    Lifetime lifetime_;
};

} // namespace jotwing
