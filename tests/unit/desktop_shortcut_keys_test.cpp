/*
 * Checks the translation of a stored shortcut, a key code with modifier flags, into four
 * notations: the XDG trigger, the GTK accelerator, the sway combination and the Qt key number. A
 * row expects either all four forms or none, and a Qt number must convert back to the pair it came
 * from.
 */
#include "input/desktop_shortcut_keys.h"

#include "capture/preference_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace jotwing {
namespace {

constexpr std::int64_t kShift = StoredModifier::shift;
constexpr std::int64_t kControl = StoredModifier::control;
constexpr std::int64_t kAlt = StoredModifier::alt;
constexpr std::int64_t kSuper = StoredModifier::super;

TEST(DesktopShortcutKeys, EachDesktopsNotation) {
    struct Case {
        std::uint16_t key;
        std::int64_t flags;
        // The names differ by desktop but the order does not: Control, Alt, Shift, Super, whatever
        // order the flags were combined in.
        std::optional<std::string> xdg, gtk, sway;
        // Modifier bits and key share one number: Control 0x04000000 and Shift 0x02000000 make the
        // 0x06000000 in front of 'J'. Letters are upper case here and lower case in the other
        // three, and a keypad key adds 0x20000000.
        std::optional<std::int32_t> qt;
    } cases[] = {
        {7, kAlt, "ALT+x", "<Alt>x", "Mod1+x", 0x08000000 | 'X'},
        {3, kAlt, "ALT+f", "<Alt>f", "Mod1+f", 0x08000000 | 'F'},
        {38, kControl | kShift, "CTRL+SHIFT+j", "<Control><Shift>j", "Control+Shift+j", 0x06000000 | 'J'},
        {36, kSuper, "LOGO+Return", "<Super>Return", "Mod4+Return", 0x10000000 | 0x01000004},
        {122, kControl | kAlt | kShift | kSuper, "CTRL+ALT+SHIFT+LOGO+F1", "<Control><Alt><Shift><Super>F1",
         "Control+Mod1+Shift+Mod4+F1", 0x1e000000 | 0x01000030},
        {43, kAlt, "ALT+comma", "<Alt>comma", "Mod1+comma", 0x08000000 | ','},
        {83, kControl, "CTRL+KP_1", "<Control>KP_1", "Control+KP_1", 0x04000000 | 0x20000000 | '1'},
        {116, kAlt, "ALT+Prior", "<Alt>Prior", "Mod1+Prior", 0x08000000 | 0x01000016},
        {49, kAlt, "ALT+space", "<Alt>space", "Mod1+space", 0x08000000 | ' '},
        // a modifier key alone, and a code without a key
        {58, kAlt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {10, kAlt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(xdgShortcutTrigger(c.key, c.flags), c.xdg);
        EXPECT_EQ(gtkAccelerator(c.key, c.flags), c.gtk);
        EXPECT_EQ(swayKeyCombination(c.key, c.flags), c.sway);
        EXPECT_EQ(qtKeyCombination(c.key, c.flags), c.qt);
        // KDE's answer reads back as the stored shortcut.
        if (c.qt) {
            EXPECT_EQ(storedShortcutOfQtKey(*c.qt), std::make_pair(c.key, c.flags));
        }
    }
    EXPECT_EQ(storedShortcutOfQtKey(0x08000000 | 0x01000099), std::nullopt) << "a Qt key with no stored code";
    EXPECT_EQ(xdgShortcutTrigger(7, kAlt | 0x10000), "ALT+x") << "caps lock and other bits are no modifier";
}

} // namespace
} // namespace jotwing
