#pragma once

#include "base/bundle_info.h"
#include "platform/preferences.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace jotwing {

namespace PreferenceKey {
inline constexpr std::string_view defaultAction = "defaultAction";
inline constexpr std::string_view appendToDailyLog = "appendToDailyLog";
inline constexpr std::string_view speechModel = "speechModel";
inline constexpr std::string_view saveNotesTo = "saveNotesTo";
inline constexpr std::string_view cloudAI = "cloudAI";
inline constexpr std::string_view hotkeyKeyCode = "hotkeyKeyCode";
inline constexpr std::string_view hotkeyModifierFlags = "hotkeyModifierFlags";
inline constexpr std::string_view flowHotkeyKeyCode = "flowHotkeyKeyCode";
inline constexpr std::string_view flowHotkeyModifierFlags = "flowHotkeyModifierFlags";
inline constexpr std::string_view hasCompletedOnboarding = "hasCompletedOnboarding";
inline constexpr std::string_view hasShownHotkeyFailedAlertPrefix = "hasShownHotkeyFailedAlert_";
inline constexpr std::string_view anonymousId = "jotwing_anonymous_id";
inline constexpr std::string_view hasLaunched = "jotwing_has_launched";
// Where the notes folder runner writes; absent: ~/Notes/Jotwing.
inline constexpr std::string_view notesFolderPath = "notesFolderPath";
// The hour (0-23) at which a reminder due on a day without a time of day is notified.
inline constexpr std::string_view dateOnlyReminderHour = "dateOnlyReminderHour";
inline constexpr int defaultDateOnlyReminderHour = 9;
// A debugging aid, in no window: true makes the application's log carry note texts and reminder
// titles from the next start on.
inline constexpr std::string_view logCaptureTexts = "logCaptureTexts";
// Where reminders go: "jotwing" (Jotwing's own store only) or "desktop" (the desktop's task lists);
// absent until decided once at the first start (`ReminderPlace`).
inline constexpr std::string_view saveRemindersTo = "saveRemindersTo";
// Whether the user let Jotwing add its shortcuts to GNOME's custom keybindings: "granted" or
// "declined"; absent until asked.
inline constexpr std::string_view gnomeKeybindingConsent = "gnomeKeybindingConsent";

// "hasShownHotkeyFailedAlert_" followed by the build version, or the bare prefix without one.
std::string hasShownHotkeyFailedAlert(const BundleInfo& bundle);
} // namespace PreferenceKey

// The modifier bits of a stored shortcut, as Jotwing.conf holds them (hotkeyModifierFlags, flowHotkeyModifierFlags).
namespace StoredModifier {
inline constexpr std::int64_t shift = 0x20000;
inline constexpr std::int64_t control = 0x40000;
inline constexpr std::int64_t alt = 0x80000;
inline constexpr std::int64_t super = 0x100000;
inline constexpr std::int64_t all = shift | control | alt | super;
} // namespace StoredModifier

enum class PreferenceType { boolean, integer, text };
using PreferenceValue = std::variant<bool, std::int64_t, std::string>;

enum class PreferenceRange { any, keyCode, modifierMask, hourOfDay };

struct PreferenceDefinition {
    std::string_view key;
    PreferenceType type;
    // What a read gives while the key is absent (or holds an unusable value); none for a text
    // that reads as no value.
    std::optional<PreferenceValue> whenAbsent;
    // The table's default: what the settings window shows while the key is absent.
    std::optional<PreferenceValue> defaultValue;
    PreferenceRange range = PreferenceRange::any;
    bool isPrefix = false; // the key is this text followed by a suffix
};

// Every persisted preference, once.
std::span<const PreferenceDefinition> preferenceTable();
// The definition of `key`, also for keys made from a prefix; nullptr for an unknown key.
const PreferenceDefinition* findPreference(std::string_view key);

// Typed access to the preferences through the table: a stored value of the wrong type, or out
// of range for a key code or modifier mask, reads as absent.
class AppPreferences {
public:
    explicit AppPreferences(Preferences& store) : store_(store) {}

    // The validated stored value, or nothing when absent or unusable.
    std::optional<PreferenceValue> stored(std::string_view key) const;

    bool readBool(std::string_view key) const;
    std::int64_t readInt(std::string_view key) const;
    std::optional<std::string> readString(std::string_view key) const;
    // The stored value, else the table's default (what the settings window shows).
    PreferenceValue shown(std::string_view key) const;
    // `shown` of an integer or a text preference (0 or empty for a key of another type).
    std::int64_t shownInt(std::string_view key) const;
    std::string shownText(std::string_view key) const;
    // The hour at which reminders without a time of day are notified.
    int dateOnlyReminderHour() const { return static_cast<int>(readInt(PreferenceKey::dateOnlyReminderHour)); }

    void writeBool(std::string_view key, bool value) { store_.setBool(key, value); }
    void writeInt(std::string_view key, std::int64_t value) { store_.setInt(key, value); }
    void writeString(std::string_view key, std::string_view value) { store_.setString(key, value); }

    Preferences& store() { return store_; }

private:
    Preferences& store_;
};

} // namespace jotwing
