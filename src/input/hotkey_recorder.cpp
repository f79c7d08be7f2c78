#include "input/hotkey_recorder.h"

#include "capture/notification_names.h"
#include "input/hotkey_names.h"

#include <variant>

namespace jotwing {

const HotkeyRecorderVariant HotkeyRecorderVariant::capture{
    PreferenceKey::hotkeyKeyCode, PreferenceKey::hotkeyModifierFlags, NotificationName::hotkeyChanged,
    7, ModifierFlag::option, "Reset to Option+X"};

const HotkeyRecorderVariant HotkeyRecorderVariant::flow{
    PreferenceKey::flowHotkeyKeyCode, PreferenceKey::flowHotkeyModifierFlags, NotificationName::flowHotkeyChanged,
    3, ModifierFlag::option, "Reset to Option+F"};

std::string shortcutText(std::uint16_t keyCode, std::int64_t modifierFlags) {
    return modifierSymbols(modifierFlags) + keyDisplayName(keyCode);
}

namespace {
std::int64_t shownInt(const AppPreferences& prefs, std::string_view key) {
    const PreferenceValue v = prefs.shown(key);
    const auto* i = std::get_if<std::int64_t>(&v);
    return i ? *i : 0;
}
} // namespace

HotkeyRecorder::HotkeyRecorder(const HotkeyRecorderVariant& variant, Preferences& preferences,
                               NotificationCenter& notifications, KeyEventMonitors& monitors, MainQueue& mainQueue)
    : keyCode(static_cast<std::uint16_t>(shownInt(AppPreferences(preferences), variant.keyCodeKey))),
      modifierFlags(shownInt(AppPreferences(preferences), variant.modifierKey)),
      variant_(variant),
      preferences_(preferences),
      notifications_(notifications),
      view_(monitors, mainQueue) {
    view_.onKeyPress = [this](std::uint16_t code, std::int64_t flags) { handleKeyPress(code, flags); };
    view_.onCancel = [this] { isRecording = false; };
    recordingObserver_ = isRecording.subscribeChanges([this](const bool& recording) { updateNativeView(recording); });
}

void HotkeyRecorder::updateNativeView(bool recording) {
    const bool was = view_.isRecording;
    view_.isRecording = recording;
    if (!was && recording) view_.startMonitoring();
    else if (was && !recording) view_.stopMonitoring();
}

void HotkeyRecorder::handleKeyPress(std::uint16_t code, std::int64_t flags) {
    if ((flags & ModifierFlag::all) == 0) return;
    keyCode = code;
    modifierFlags = flags;
    isRecording = false;
    store();
}

void HotkeyRecorder::resetToDefault() {
    keyCode = variant_.resetKeyCode;
    modifierFlags = variant_.resetModifierFlags;
    store();
}

void HotkeyRecorder::store() {
    preferences_.writeInt(variant_.keyCodeKey, keyCode.get());
    preferences_.writeInt(variant_.modifierKey, modifierFlags.get());
    notifications_.post(variant_.notification);
}

} // namespace jotwing
