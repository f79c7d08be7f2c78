#pragma once

#include "base/app_events.h"
#include "base/log.h"
#include "base/published.h"
#include "base/subscription.h"
#include "capture/preference_keys.h"
#include "input/hotkey_names.h"
#include "input/key_catcher.h"
#include "platform/key_event_monitors.h"
#include "platform/main_queue.h"
#include "platform/preferences.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// What tells the capture hotkey's recorder from the flow hotkey's.
struct HotkeyRecorderVariant {
    std::string_view keyCodeKey;
    std::string_view modifierKey;
    std::string_view notification;
    std::uint16_t resetKeyCode;
    std::int64_t resetModifierFlags;
    // The other recorder's shortcut, which this one must not take: both would be grabbed on the
    // same keys and one of them would never fire.
    std::string_view otherKeyCodeKey;
    std::string_view otherModifierKey;
    std::string_view otherHotkeyName;

    static const HotkeyRecorderVariant capture; // HotkeyRecorderView with HotkeyRecorderHandler
    static const HotkeyRecorderVariant flow;    // FlowHotkeyRecorderView with FlowHotkeyRecorderHandler
};

// The logic of one hotkey recorder control: the button shows `shortcutText` (or "Press keys..."
// while recording); a click starts recording; the next combination with at least one of the
// four modifiers becomes the shortcut: bindings first, then the preferences, then the variant's
// notification. Escape cancels. While recording every key press of the application is
// swallowed. The other recorder's shortcut is refused with `conflict` set, and recording goes on.
// A change announced by another recorder of the same variant is shown too. The view binds to the
// published values. Main thread only.
class HotkeyRecorder {
public:
    HotkeyRecorder(const HotkeyRecorderVariant& variant, Preferences& preferences, AppEvents& notifications,
                   KeyEventMonitors& monitors, MainQueue& mainQueue, Log& log);
    HotkeyRecorder(const HotkeyRecorder&) = delete;
    HotkeyRecorder& operator=(const HotkeyRecorder&) = delete;

    // The bindings, first read from the preferences (their defaults while absent or unusable).
    Published<std::uint16_t> keyCode;
    Published<std::int64_t> modifierFlags;
    Published<bool> isRecording{false};
    // Why the last shortcut was refused; none once a shortcut is taken or recording starts anew.
    Published<std::optional<std::string>> conflict{std::nullopt};

    // The recorder button's action.
    void startRecording();
    // Ends recording with the shortcut as it was (Escape, or the view going away).
    void cancelRecording();
    void handleKeyPress(std::uint16_t keyCode, std::int64_t modifierFlags);
    // The reset button's action; leaves the recording state as it is.
    void resetToDefault();

    std::string shortcutText() const { return jotwing::shortcutText(keyCode.get(), modifierFlags.get()); }
    // The reset button's tooltip: "Reset to Alt+X".
    std::string resetHelpText() const;
    const KeyCatcher& nativeView() const { return view_; }

private:
    void updateNativeView(bool recording);
    void store();
    // Whether the other recorder's shortcut is this one; says so in `conflict` and the log.
    bool refuseTheOthers(std::uint16_t keyCode, std::int64_t modifierFlags, std::string_view hint);
    void reloadFromPreferences();

    const HotkeyRecorderVariant& variant_;
    AppPreferences preferences_;
    AppEvents& notifications_;
    Log& log_;
    KeyCatcher view_;
    Subscription recordingObserver_;
    Subscription changeObserver_;
};

} // namespace jotwing
