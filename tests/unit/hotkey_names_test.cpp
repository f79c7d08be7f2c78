#include "input/hotkey_names.h"

#include "capture/preference_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jotwing {
namespace {

using ::testing::ElementsAre;

constexpr std::int64_t kShift = StoredModifier::shift;
constexpr std::int64_t kControl = StoredModifier::control;
constexpr std::int64_t kAlt = StoredModifier::alt;
constexpr std::int64_t kSuper = StoredModifier::super;

// Shortcuts as GNOME and KDE write them: modifiers in the order Ctrl, Alt, Shift, Super, joined
// by "+", then the key named after its keysym.
TEST(HotkeyNames, ShortcutsAreWrittenAsLinuxDesktopsWriteThem) {
    struct Case {
        std::uint16_t key;
        std::int64_t flags;
        const char* text;
    } cases[] = {
        // letters and the modifier order
        {7, kAlt, "Alt+X"},
        {3, kAlt, "Alt+F"},
        {38, kControl | kShift, "Ctrl+Shift+J"},
        {45, kSuper, "Super+N"},
        {40, kSuper | kShift | kControl, "Ctrl+Shift+Super+K"},
        {46, kSuper | kShift | kAlt | kControl, "Ctrl+Alt+Shift+Super+M"},
        {0, kShift, "Shift+A"},
        {16, 0, "Y"},
        // digits, including the keys whose codes are out of order
        {18, kAlt, "Alt+1"},
        {22, kControl, "Ctrl+6"},
        {23, kControl, "Ctrl+5"},
        {29, kSuper, "Super+0"},
        // function keys
        {122, kSuper, "Super+F1"},
        {120, kAlt, "Alt+F2"},
        {96, kControl, "Ctrl+F5"},
        {111, kShift, "Shift+F12"},
        {90, kAlt, "Alt+F20"},
        // arrows and navigation
        {123, kControl | kAlt, "Ctrl+Alt+Left"},
        {124, kSuper, "Super+Right"},
        {126, kAlt, "Alt+Up"},
        {125, kAlt, "Alt+Down"},
        {116, kControl, "Ctrl+Page Up"},
        {121, kControl, "Ctrl+Page Down"},
        {115, kAlt, "Alt+Home"},
        {119, kAlt, "Alt+End"},
        // whitespace and editing keys
        {49, kAlt, "Alt+Space"},
        {49, kSuper, "Super+Space"},
        {36, kControl, "Ctrl+Return"},
        {48, kAlt, "Alt+Tab"},
        {51, kControl, "Ctrl+Backspace"},
        {117, kControl | kAlt, "Ctrl+Alt+Delete"},
        {53, kAlt, "Alt+Escape"},
        // punctuation as its character
        {43, kControl, "Ctrl+,"},
        {47, kControl, "Ctrl+."},
        {44, kControl | kShift, "Ctrl+Shift+/"},
        {41, kAlt, "Alt+;"},
        {39, kAlt, "Alt+'"},
        {33, kSuper, "Super+["},
        {30, kSuper, "Super+]"},
        {42, kAlt, "Alt+\\"},
        {27, kControl, "Ctrl+-"},
        {24, kControl, "Ctrl+="},
        {50, kSuper, "Super+`"},
        // keypad
        {83, kAlt, "Alt+Keypad 1"},
        {69, kControl, "Ctrl+Keypad +"},
        {76, kSuper, "Super+Keypad Enter"},
        // bits that are no modifier show nothing (caps lock 0x10000); codes without a key
        {7, kAlt | 0x10000, "Alt+X"},
        {10, kAlt, "Alt+Key 10"},
        {65535, kControl, "Ctrl+Key 65535"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortcutText(c.key, c.flags), c.text) << c.key << "/" << c.flags;
}

TEST(HotkeyNames, PartsAreTheKeyCapsOfAShortcut) {
    EXPECT_THAT(shortcutParts(7, kAlt), ElementsAre("Alt", "X"));
    EXPECT_THAT(shortcutParts(38, kShift | kControl), ElementsAre("Ctrl", "Shift", "J"));
    EXPECT_THAT(shortcutParts(116, kSuper), ElementsAre("Super", "Page Up"));
    EXPECT_THAT(shortcutParts(49, 0), ElementsAre("Space"));
}

} // namespace
} // namespace jotwing
