/*
 * Checks how AppPreferences turns raw store contents into typed values. Tests that need a store
 * build a fresh MemoryPreferences, so no value leaks between them. They compare three views of a
 * key: stored gives nothing for a value the table rejects, the read functions fall back to a
 * default, and shown can give a different fallback from readInt. A list of cases drives stored
 * through one parameterized test, and the last tests pin the alert key's format and the uniqueness
 * of table keys.
 */
#include "capture/preference_keys.h"
#include "support/fakes/memory_preferences.h"

#include <gtest/gtest.h>

namespace jotwing {
namespace {

using test::MemoryPreferences;

TEST(PreferenceKeys, FreshStoreReadsTheTableDefaults) {
    MemoryPreferences store;
    AppPreferences prefs(store);
    EXPECT_EQ(prefs.readString(PreferenceKey::saveNotesTo), "apple-notes");
    EXPECT_TRUE(prefs.readBool(PreferenceKey::appendToDailyLog));
    EXPECT_EQ(prefs.readString(PreferenceKey::defaultAction), "auto");
    EXPECT_EQ(prefs.readString(PreferenceKey::speechModel), "parakeet");
    EXPECT_FALSE(prefs.readBool(PreferenceKey::cloudAI));
    EXPECT_EQ(prefs.readInt(PreferenceKey::hotkeyKeyCode), 0) << "0 until the hotkey monitor writes 7";
    EXPECT_EQ(prefs.readInt(PreferenceKey::flowHotkeyModifierFlags), 0);
    EXPECT_FALSE(prefs.readBool(PreferenceKey::hasCompletedOnboarding));
    // This key has no default, so absence reaches the caller as an empty optional.
    EXPECT_FALSE(prefs.readString(PreferenceKey::anonymousId).has_value());
    EXPECT_FALSE(prefs.readBool(PreferenceKey::hasLaunched));
    // What the settings window shows while the hotkey keys are absent.
    EXPECT_EQ(std::get<std::int64_t>(prefs.shown(PreferenceKey::hotkeyKeyCode)), 7);
    EXPECT_EQ(std::get<std::int64_t>(prefs.shown(PreferenceKey::flowHotkeyKeyCode)), 3);
    EXPECT_EQ(std::get<std::int64_t>(prefs.shown(PreferenceKey::hotkeyModifierFlags)), 0x80000);
    // Must follow the reads above, since it proves that none of them left a value behind.
    EXPECT_TRUE(store.all().empty()) << "reading never writes a default";
}

// One row of the validation test. The name also becomes part of the generated test name, so it
// must stay unique after punctuation and spaces turn into underscores.
struct StoredCase {
    const char* name;
    std::string_view key;
    MemoryPreferences::Value stored;
    std::optional<PreferenceValue> expected; // none: reads as absent
};

// Rows sit on both sides of each limit: key codes 65535 and 65536, hours 23 and 24. Text is
// checked for type only, so "other" survives, and nothing is converted: the text "7" is no key
// code. The four modifier bits add up to 0x1E0000. 0x80000 | 0x800000 has one bit inside that mask
// and one outside, and the whole value is rejected, not trimmed to the allowed bit.
const StoredCase kStoredCases[] = {
    {"valid text", PreferenceKey::saveNotesTo, std::string("local"), PreferenceValue{std::string("local")}},
    {"unknown text value is kept", PreferenceKey::defaultAction, std::string("other"), PreferenceValue{std::string("other")}},
    {"text key holding a Boolean", PreferenceKey::saveNotesTo, true, std::nullopt},
    {"Boolean key holding text", PreferenceKey::appendToDailyLog, std::string("false"), std::nullopt},
    {"Boolean key holding an integer", PreferenceKey::appendToDailyLog, std::int64_t{0}, std::nullopt},
    {"valid key code", PreferenceKey::hotkeyKeyCode, std::int64_t{65535}, PreferenceValue{std::int64_t{65535}}},
    {"key code zero", PreferenceKey::hotkeyKeyCode, std::int64_t{0}, PreferenceValue{std::int64_t{0}}},
    {"key code too large", PreferenceKey::hotkeyKeyCode, std::int64_t{65536}, std::nullopt},
    {"negative key code", PreferenceKey::flowHotkeyKeyCode, std::int64_t{-1}, std::nullopt},
    {"key code as text", PreferenceKey::hotkeyKeyCode, std::string("7"), std::nullopt},
    {"all four modifiers", PreferenceKey::hotkeyModifierFlags, std::int64_t{0x1E0000}, PreferenceValue{std::int64_t{0x1E0000}}},
    {"modifier outside the four", PreferenceKey::hotkeyModifierFlags, std::int64_t{0x80000 | 0x800000}, std::nullopt},
    {"first hour of the day", PreferenceKey::dateOnlyReminderHour, std::int64_t{0}, PreferenceValue{std::int64_t{0}}},
    {"last hour of the day", PreferenceKey::dateOnlyReminderHour, std::int64_t{23}, PreferenceValue{std::int64_t{23}}},
    {"hour past the day", PreferenceKey::dateOnlyReminderHour, std::int64_t{24}, std::nullopt},
    {"negative hour", PreferenceKey::dateOnlyReminderHour, std::int64_t{-1}, std::nullopt},
    {"negative modifiers", PreferenceKey::flowHotkeyModifierFlags, std::int64_t{-0x80000}, std::nullopt},
    {"per-build alert key", "hasShownHotkeyFailedAlert_42", true, PreferenceValue{true}},
    {"unknown key", "somethingElse", true, std::nullopt},
};

class StoredTable : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredTable, ValidatesAgainstTheTable) {
    const StoredCase& c = GetParam();
    MemoryPreferences store;
    // The setter follows the type held in the row, so a mismatched value enters the store with its
    // wrong type intact.
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>) store.setBool(c.key, v);
            else if constexpr (std::is_same_v<V, std::int64_t>) store.setInt(c.key, v);
            else store.setString(c.key, v);
        },
        c.stored);
    // The comparison covers the held type as well as the value, so a Boolean true would not match
    // an integer 1.
    EXPECT_EQ(AppPreferences(store).stored(c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(PreferenceKeys, StoredTable, ::testing::ValuesIn(kStoredCases),
                         [](const ::testing::TestParamInfo<StoredCase>& param) {
                             std::string name = param.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "key code as text" becomes key_code_as_text. The cast matters
                             // because isalnum is undefined for negative char values.
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(PreferenceKeys, UnusableValuesReadAsTheAbsentDefault) {
    MemoryPreferences store;
    // The default is true, so reading true shows that "no" was discarded, not parsed as false.
    store.setString(PreferenceKey::appendToDailyLog, "no");
    store.setInt(PreferenceKey::hotkeyKeyCode, 1'000'000);
    store.setBool(PreferenceKey::saveNotesTo, false);
    AppPreferences prefs(store);
    EXPECT_TRUE(prefs.readBool(PreferenceKey::appendToDailyLog));
    EXPECT_EQ(prefs.readInt(PreferenceKey::hotkeyKeyCode), 0);
    EXPECT_EQ(prefs.readString(PreferenceKey::saveNotesTo), "apple-notes");
    EXPECT_EQ(std::get<std::int64_t>(prefs.shown(PreferenceKey::hotkeyKeyCode)), 7);
}

TEST(PreferenceKeys, HotkeyAlertKeyCarriesTheBuildNumber) {
    EXPECT_EQ(PreferenceKey::hasShownHotkeyFailedAlert(BundleInfo{"id", "1.0", std::string("42")}),
              "hasShownHotkeyFailedAlert_42");
    // Without a build number the underscore stays, so all such builds share one key.
    EXPECT_EQ(PreferenceKey::hasShownHotkeyFailedAlert(BundleInfo{"id", "1.0", std::nullopt}),
              "hasShownHotkeyFailedAlert_");
}

TEST(PreferenceKeys, TheTableHoldsEachKeyOnce) {
    const auto table = preferenceTable();
    // Adding or removing a table row means updating this count.
    EXPECT_EQ(table.size(), 18u);
    // Starting j at i + 1 compares each pair once and never a row with itself.
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].key, table[j].key);
}

} // namespace
} // namespace jotwing
