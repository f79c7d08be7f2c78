#pragma once

#include "base/app_events.h"
#include "base/lifetime.h"
#include "base/log.h"
#include "base/subscription.h"
#include "capture/preference_keys.h"
#include "platform/accessibility_api.h"
#include "platform/clock.h"
#include "platform/hot_key_service.h"
#include "platform/key_event_monitors.h"
#include "platform/main_queue.h"
#include "platform/preferences.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// What a hotkey monitor works with. Everything here outlives the monitor.
struct HotkeyMonitorServices {
    HotKeyService& hotKeys;
    KeyEventMonitors& keyEventMonitors;
    AccessibilityAPI& accessibility;
    Preferences& preferences;
    AppEvents& notifications;
    MainQueue& mainQueue;
    const Clock& clock;
    Log& log;
};

// The two global shortcuts: capture (default Alt+X) and flow (default Alt+F). Each is
// caught along three paths at once (a registered hot key, a system-wide key monitor and an
// in-application key monitor); a press that arrives along several within 0.3 s fires once.
// Nothing is registered until 0.5 s after construction, so the owner can set the callbacks
// first. Main thread only.
class HotkeyMonitor {
public:
    static constexpr std::uint32_t captureHotkeyNumber = 1;
    static constexpr std::uint32_t flowHotkeyNumber = 2;
    static constexpr double deduplicationInterval = 0.3;

    explicit HotkeyMonitor(const HotkeyMonitorServices& services);
    ~HotkeyMonitor();
    HotkeyMonitor(const HotkeyMonitor&) = delete;
    HotkeyMonitor& operator=(const HotkeyMonitor&) = delete;

    // Set by the owner right after construction; they must not keep the owner alive.
    std::function<void()> onHotkeyPressed;
    std::function<void()> onFlowHotkeyPressed;

    // Tears every path down and builds it again from the loaded shortcuts.
    void setupHotkeys();
    // The shortcut as the status menu shows it, such as "Alt+X".
    std::string hotkeyDisplayString() const;
    std::string flowHotkeyDisplayString() const;
    // What registers the hot keys, as the log names it ("KGlobalAccel").
    std::string_view mechanism() const { return hotKeys_.mechanism(); }
    // A shortcut another program holds, as shown ("Alt+X"), and whether it is the flow hotkey.
    struct Taken {
        std::string shortcut;
        bool flow = false;
    };
    // The shortcuts whose last registration was refused as taken by another program. Each is tried
    // again every `takenRetryInterval` until it is free.
    std::vector<Taken> takenHotkeys() const;
    static constexpr double takenRetryInterval = 2.0;

    // The stored modifier bits as the hot-key service's bits.
    static HotKeyModifiers hotKeyModifiers(std::int64_t modifierFlags) { return jotwing::hotKeyModifiers(modifierFlags); }

    // Whether accessibility works: the trust flag (never prompting) or else the probe.
    bool checkAccessibility();

    bool lastKnownPermissionStatus() const { return lastKnownPermissionStatus_; }
    std::uint16_t currentKeyCode() const { return currentKeyCode_; }
    HotKeyModifiers currentModifierFlags() const { return currentModifierFlags_; }
    std::uint16_t flowKeyCode() const { return flowKeyCode_; }
    HotKeyModifiers flowModifierFlags() const { return flowModifierFlags_; }

private:
    struct Texts;
    static const Texts captureTexts_;
    static const Texts flowTexts_;

    void loadHotkeySettings();
    void loadFlowHotkeySettings();
    void loadSettings(const Texts& texts, std::uint16_t& keyCode, HotKeyModifiers& modifierFlags);

    void unregisterCaptureHotkey();
    void unregisterFlowHotkey();
    void removeGlobalMonitor();
    void removeLocalMonitors();
    void registerCaptureHotkey();
    void registerFlowHotkey();
    // One registration, its log lines (only the success's when `logFailure` is false) and whether
    // it was refused as taken; returns the service's error.
    HotKeyError registerHotkey(const Texts& texts, std::uint16_t keyCode, HotKeyModifiers modifiers, std::uint32_t number,
                       std::optional<HotKeyRef>& ref, bool& taken, bool logFailure);
    void watchTakenHotkeys();
    void retryTakenHotkeys();
    void installHotKeyHandler();
    void installGlobalMonitor();
    void installLocalMonitor();
    void installFlowLocalMonitor();

    bool matches(const KeyEvent& event, std::uint16_t keyCode, std::string_view modifierKey) const;
    void handleCaptureHotkey(std::string_view source);
    void handleFlowHotkey(std::string_view source);
    void handleHotkey(const Texts& texts, std::optional<Instant>& lastTime,
                      const std::function<void()>& callback, std::string_view source);
    void postLater(std::string_view notification);

    HotKeyService& hotKeys_;
    KeyEventMonitors& monitors_;
    AccessibilityAPI& accessibility_;
    AppPreferences preferences_;
    AppEvents& notifications_;
    MainQueue& mainQueue_;
    const Clock& clock_;
    Log& log_;

    std::optional<HotKeyRef> hotkeyRef_;
    std::optional<HotKeyRef> flowHotkeyRef_;
    std::optional<HotKeyHandlerRef> eventHandlerRef_;
    std::optional<KeyEventMonitorToken> localMonitor_;
    std::optional<KeyEventMonitorToken> flowLocalMonitor_;
    std::optional<KeyEventMonitorToken> globalMonitor_;
    std::optional<Instant> lastCaptureTime_; // none: the distant past
    std::optional<Instant> lastFlowTime_;
    bool lastKnownPermissionStatus_ = false;
    // What the previous set-up ended with. The monitor observes the notification it posts when
    // the system-wide monitor works against the trust check; posting only on a change keeps
    // that from re-running the set-up forever.
    bool previousPermissionStatus_ = false;
    std::uint16_t currentKeyCode_ = 7;
    HotKeyModifiers currentModifierFlags_ = HotKeyModifiers::alt;
    std::uint16_t flowKeyCode_ = 3;
    HotKeyModifiers flowModifierFlags_ = HotKeyModifiers::alt;
    bool captureTaken_ = false;
    bool flowTaken_ = false;
    TimerHandle takenRetry_;

    std::vector<Subscription> observers_;
    Lifetime lifetime_;
};

} // namespace jotwing
