/*
 * Reads persisted preferences through one constant table that gives each key its type, its
 * fallbacks and its permitted range. A lookup finds the table entry for a key, fetches the value
 * from the store as the entry's type and drops an integer outside the entry's range. What is left
 * empty is then filled in one of two ways: the read functions use the entry's value for an absent
 * key, the shown functions its default. The two differ for the hotkey keys, so callers must choose
 * the family that fits their purpose.
 */
#include "capture/preference_keys.h"

#include <array>

namespace jotwing {

std::string PreferenceKey::hasShownHotkeyFailedAlert(const BundleInfo& bundle) {
    return std::string(hasShownHotkeyFailedAlertPrefix) + bundle.buildVersion.value_or("");
}

namespace {

using T = PreferenceType;
using V = PreferenceValue;

// The columns are key, type, value when absent, default, range and prefix flag. The array size
// must follow the number of rows: a size too large still compiles and leaves blank entries whose
// empty key would match an empty lookup.
const std::array<PreferenceDefinition, 18> kTable{{
    {PreferenceKey::defaultAction, T::text, V{std::string("auto")}, V{std::string("auto")}},
    {PreferenceKey::appendToDailyLog, T::boolean, V{true}, V{true}},
    {PreferenceKey::speechModel, T::text, V{std::string("parakeet")}, V{std::string("parakeet")}},
    {PreferenceKey::saveNotesTo, T::text, V{std::string("apple-notes")}, V{std::string("apple-notes")}},
    {PreferenceKey::cloudAI, T::boolean, V{false}, V{false}},
    // The hotkey keys read 0 while absent; the hotkey monitor then writes the default.
    {PreferenceKey::hotkeyKeyCode, T::integer, V{std::int64_t{0}}, V{std::int64_t{7}}, PreferenceRange::keyCode},
    {PreferenceKey::hotkeyModifierFlags, T::integer, V{std::int64_t{0}}, V{StoredModifier::alt}, PreferenceRange::modifierMask},
    {PreferenceKey::flowHotkeyKeyCode, T::integer, V{std::int64_t{0}}, V{std::int64_t{3}}, PreferenceRange::keyCode},
    {PreferenceKey::flowHotkeyModifierFlags, T::integer, V{std::int64_t{0}}, V{StoredModifier::alt}, PreferenceRange::modifierMask},
    {PreferenceKey::hasCompletedOnboarding, T::boolean, V{false}, V{false}},
    {PreferenceKey::hasShownHotkeyFailedAlertPrefix, T::boolean, V{false}, V{false}, PreferenceRange::any, true},
    {PreferenceKey::anonymousId, T::text, std::nullopt, std::nullopt},
    {PreferenceKey::hasLaunched, T::boolean, V{false}, V{false}},
    {PreferenceKey::notesFolderPath, T::text, std::nullopt, std::nullopt},
    {PreferenceKey::dateOnlyReminderHour, T::integer, V{std::int64_t{PreferenceKey::defaultDateOnlyReminderHour}},
     V{std::int64_t{PreferenceKey::defaultDateOnlyReminderHour}}, PreferenceRange::hourOfDay},
    {PreferenceKey::logCaptureTexts, T::boolean, V{false}, V{false}},
    {PreferenceKey::saveRemindersTo, T::text, std::nullopt, std::nullopt},
    {PreferenceKey::gnomeKeybindingConsent, T::text, std::nullopt, std::nullopt},
}};

bool inRange(const PreferenceDefinition& entry, std::int64_t value) {
    switch (entry.range) {
    case PreferenceRange::any: return true;
    case PreferenceRange::keyCode: return value >= 0 && value <= 65535;
    // Clearing the four known bits must leave nothing: 0x80000 (alt) passes, while 0x80001 leaves
    // 1 and is refused. Zero, no modifier at all, passes.
    case PreferenceRange::modifierMask: return value >= 0 && (value & ~StoredModifier::all) == 0;
    case PreferenceRange::hourOfDay: return value >= 0 && value <= 23;
    }
    return false;
}

} // namespace

std::span<const PreferenceDefinition> preferenceTable() { return kTable; }

// The first matching row wins, so a prefix row would hide a later row whose key begins with the
// same text. The pointer refers to the static table and stays valid.
const PreferenceDefinition* findPreference(std::string_view key) {
    for (const auto& entry : kTable) {
        if (entry.isPrefix ? key.starts_with(entry.key) : key == entry.key) return &entry;
    }
    return nullptr;
}

// The store is asked with the caller's full key, not the row's, so keys made from one prefix with
// different suffixes keep separate values.
std::optional<PreferenceValue> AppPreferences::stored(std::string_view key) const {
    const PreferenceDefinition* entry = findPreference(key);
    if (!entry) return std::nullopt;
    switch (entry->type) {
    case T::boolean:
        if (auto v = store_.getBool(key)) return V{*v};
        return std::nullopt;
    case T::integer:
        if (auto v = store_.getInt(key); v && inRange(*entry, *v)) return V{*v};
        return std::nullopt;
    case T::text:
        if (auto v = store_.getString(key)) return V{std::move(*v)};
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// The validated stored value when it has type T, else the table's value for an absent key.
template <typename T>
std::optional<T> readAs(const AppPreferences& prefs, std::string_view key) {
    // Here T is the template parameter, hiding the file's alias for PreferenceType. Asking for a
    // type other than the row's yields nothing, since the fallback below is checked for its type
    // too.
    if (auto v = prefs.stored(key); v && std::holds_alternative<T>(*v)) return std::get<T>(std::move(*v));
    const PreferenceDefinition* entry = findPreference(key);
    if (entry && entry->whenAbsent && std::holds_alternative<T>(*entry->whenAbsent)) return std::get<T>(*entry->whenAbsent);
    return std::nullopt;
}

} // namespace

bool AppPreferences::readBool(std::string_view key) const { return readAs<bool>(*this, key).value_or(false); }

// A stored dateOnlyReminderHour of 24 fails the range check and reads as 9; an unknown key reads
// as 0.
std::int64_t AppPreferences::readInt(std::string_view key) const { return readAs<std::int64_t>(*this, key).value_or(0); }

std::optional<std::string> AppPreferences::readString(std::string_view key) const {
    return readAs<std::string>(*this, key);
}

std::int64_t AppPreferences::shownInt(std::string_view key) const {
    // The local copy must outlive the pointer that get_if returns into it.
    const PreferenceValue v = shown(key);
    const auto* n = std::get_if<std::int64_t>(&v);
    return n ? *n : 0;
}

std::string AppPreferences::shownText(std::string_view key) const {
    const PreferenceValue v = shown(key);
    const auto* text = std::get_if<std::string>(&v);
    return text ? *text : std::string();
}

// With nothing stored, hotkeyKeyCode gives 7 here but 0 from readInt. A row without a default
// gives an empty value of its type, and an unknown key gives false.
PreferenceValue AppPreferences::shown(std::string_view key) const {
    if (auto v = stored(key)) return *v;
    const PreferenceDefinition* entry = findPreference(key);
    if (entry && entry->defaultValue) return *entry->defaultValue;
    if (entry && entry->type == T::text) return V{std::string()};
    if (entry && entry->type == T::integer) return V{std::int64_t{0}};
    return V{false};
}

} // namespace jotwing
