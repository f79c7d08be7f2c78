/*
 * Records a new keyboard shortcut and stores it for one of two hotkeys, described by a variant.
 * Setting the published recording flag is what starts and stops the key catcher, through a
 * subscription made in the constructor. A caught combination is checked against the other hotkey,
 * published, written to the preferences and then announced. The same announcement brings changes
 * stored elsewhere back into the published values.
 */
#include "input/hotkey_recorder.h"

#include "capture/notification_names.h"
namespace jotwing {

// Key 7 is X and key 3 below is F, so the resets give Alt+X and Alt+F. Each variant names the
// other's preference keys, which is how a clash is found.
const HotkeyRecorderVariant HotkeyRecorderVariant::capture{
    PreferenceKey::hotkeyKeyCode, PreferenceKey::hotkeyModifierFlags, NotificationName::hotkeyChanged,
    7, StoredModifier::alt,
    PreferenceKey::flowHotkeyKeyCode, PreferenceKey::flowHotkeyModifierFlags, "Flow Mode"};

const HotkeyRecorderVariant HotkeyRecorderVariant::flow{
    PreferenceKey::flowHotkeyKeyCode, PreferenceKey::flowHotkeyModifierFlags, NotificationName::flowHotkeyChanged,
    3, StoredModifier::alt,
    PreferenceKey::hotkeyKeyCode, PreferenceKey::hotkeyModifierFlags, "capture"};

// The published values are declared before variant_ and preferences_ and so are initialised first;
// they must read from the constructor's parameters, not from those members. The variant is kept by
// reference and has to outlive the recorder.
HotkeyRecorder::HotkeyRecorder(const HotkeyRecorderVariant& variant, Preferences& preferences,
                               AppEvents& notifications, KeyEventMonitors& monitors, MainQueue& mainQueue,
                               Log& log)
    : keyCode(static_cast<std::uint16_t>(AppPreferences(preferences).shownInt(variant.keyCodeKey))),
      modifierFlags(AppPreferences(preferences).shownInt(variant.modifierKey)),
      variant_(variant),
      preferences_(preferences),
      notifications_(notifications),
      log_(log),
      view_(monitors, mainQueue) {
    view_.onKeyPress = [this](std::uint16_t code, std::int64_t flags) { handleKeyPress(code, flags); };
    view_.onCancel = [this] { cancelRecording(); };
    recordingObserver_ = isRecording.subscribeChanges([this](const bool& recording) { updateNativeView(recording); });
    changeObserver_ = notifications_.addObserver(variant_.notification, [this] { reloadFromPreferences(); });
}

std::string HotkeyRecorder::resetHelpText() const {
    return "Reset to " + jotwing::shortcutText(variant_.resetKeyCode, variant_.resetModifierFlags);
}

void HotkeyRecorder::startRecording() {
    conflict = std::nullopt;
    isRecording = true;
}

void HotkeyRecorder::cancelRecording() {
    conflict = std::nullopt;
    isRecording = false;
}

// Another recorder of the same shortcut (a second settings window) stored a new one.
void HotkeyRecorder::reloadFromPreferences() {
    const auto code = static_cast<std::uint16_t>(preferences_.shownInt(variant_.keyCodeKey));
    const std::int64_t flags = preferences_.shownInt(variant_.modifierKey);
    // This recorder's own announcement arrives here as well; its values already match then, so
    // nothing is published a second time.
    if (code != keyCode.get()) keyCode = code;
    if (flags != modifierFlags.get()) modifierFlags = flags;
}

bool HotkeyRecorder::refuseTheOthers(std::uint16_t code, std::int64_t flags, std::string_view hint) {
    const auto otherCode = preferences_.shownInt(variant_.otherKeyCodeKey);
    const auto otherFlags = preferences_.shownInt(variant_.otherModifierKey);
    // Bits outside the four modifiers are masked off on both sides, so they cannot make equal
    // shortcuts look different.
    if (code != otherCode || (flags & StoredModifier::all) != (otherFlags & StoredModifier::all)) return false;
    const std::string text = jotwing::shortcutText(code, flags);
    log_.warning("⚠️ " + text + " is already the " + std::string(variant_.otherHotkeyName) + " hotkey - not changed");
    conflict = text + " is already the " + std::string(variant_.otherHotkeyName) + " hotkey. " + std::string(hint);
    return true;
}

void HotkeyRecorder::updateNativeView(bool recording) {
    // Only a change of state touches the monitor, so setting the flag to true twice does not
    // install it again.
    const bool was = view_.isRecording;
    view_.isRecording = recording;
    if (!was && recording) view_.startMonitoring();
    else if (was && !recording) view_.stopMonitoring();
}

void HotkeyRecorder::handleKeyPress(std::uint16_t code, std::int64_t flags) {
    // A key without a modifier is ignored and recording goes on, with an earlier conflict still
    // shown.
    if ((flags & StoredModifier::all) == 0) return;
    if (refuseTheOthers(code, flags, "Press a different shortcut.")) return;
    conflict = std::nullopt;
    // The values are set before store(), which reads them back from here.
    keyCode = code;
    modifierFlags = flags;
    isRecording = false;
    store();
}

void HotkeyRecorder::resetToDefault() {
    // The default itself may be taken: if flow was set to Alt+X, resetting capture is refused
    // until flow is changed.
    if (refuseTheOthers(variant_.resetKeyCode, variant_.resetModifierFlags, "Change that one first.")) return;
    conflict = std::nullopt;
    keyCode = variant_.resetKeyCode;
    modifierFlags = variant_.resetModifierFlags;
    store();
}

void HotkeyRecorder::store() {
    // Both keys are written before the announcement, because its observers read the pair from the
    // preferences.
    preferences_.writeInt(variant_.keyCodeKey, keyCode.get());
    preferences_.writeInt(variant_.modifierKey, modifierFlags.get());
    notifications_.post(variant_.notification);
}

} // namespace jotwing
