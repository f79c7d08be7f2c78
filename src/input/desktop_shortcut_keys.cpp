/*
 * Translates a stored shortcut, a key code with modifier flags, into the forms that desktops
 * expect, and finds the key code again from a Qt combination or a keysym name. One table, kKeys,
 * serves both directions, so they agree with each other. The text forms share write and differ
 * only in their Notation, while the Qt form is one integer with the modifiers as bits. kOrder ties
 * these together, since a Notation's words and kQtModifiers are read by its index. A key outside
 * the table gives an empty optional.
 */
#include "input/desktop_shortcut_keys.h"

#include "capture/preference_keys.h"

#include <array>
#include <string_view>
#include <vector>

namespace jotwing {

namespace {

struct Key {
    // Each code, keysym and Qt key stands in the table once, so the first match of a lookup is the
    // only one; a new row has to keep that.
    std::uint16_t code;
    std::string_view keysym; // xkb's keysym name
    std::int32_t qtKey;      // Qt::Key, with Qt::KeypadModifier for keypad keys
};

// Part of qtKey and left out of kQtModifierMask, which keeps keypad keys apart from the main ones:
// KP_Add is 0x2000002B, a plain '+' would be 0x2B.
constexpr std::int32_t kKeypad = 0x20000000;
// F1 to F20 count up from here: F5 is kF1 + 4, which is 0x01000034.
constexpr std::int32_t kF1 = 0x01000030;

// Letters are lower case as keysyms but upper case as Qt keys. Codes without a row, such as 10 and
// 52, cannot be written in any of the forms.
constexpr std::array kKeys{
    Key{0, "a", 'A'},  Key{1, "s", 'S'},  Key{2, "d", 'D'},  Key{3, "f", 'F'},  Key{4, "h", 'H'},
    Key{5, "g", 'G'},  Key{6, "z", 'Z'},  Key{7, "x", 'X'},  Key{8, "c", 'C'},  Key{9, "v", 'V'},
    Key{11, "b", 'B'}, Key{12, "q", 'Q'}, Key{13, "w", 'W'}, Key{14, "e", 'E'}, Key{15, "r", 'R'},
    Key{16, "y", 'Y'}, Key{17, "t", 'T'}, Key{18, "1", '1'}, Key{19, "2", '2'}, Key{20, "3", '3'},
    Key{21, "4", '4'}, Key{22, "6", '6'}, Key{23, "5", '5'}, Key{24, "equal", '='}, Key{25, "9", '9'},
    Key{26, "7", '7'}, Key{27, "minus", '-'}, Key{28, "8", '8'}, Key{29, "0", '0'},
    Key{30, "bracketright", ']'}, Key{31, "o", 'O'}, Key{32, "u", 'U'}, Key{33, "bracketleft", '['},
    Key{34, "i", 'I'}, Key{35, "p", 'P'}, Key{36, "Return", 0x01000004}, Key{37, "l", 'L'},
    Key{38, "j", 'J'}, Key{39, "apostrophe", '\''}, Key{40, "k", 'K'}, Key{41, "semicolon", ';'},
    Key{42, "backslash", '\\'}, Key{43, "comma", ','}, Key{44, "slash", '/'}, Key{45, "n", 'N'},
    Key{46, "m", 'M'}, Key{47, "period", '.'}, Key{48, "Tab", 0x01000001}, Key{49, "space", ' '},
    Key{50, "grave", '`'}, Key{51, "BackSpace", 0x01000003}, Key{53, "Escape", 0x01000000},
    Key{65, "KP_Decimal", kKeypad | '.'}, Key{67, "KP_Multiply", kKeypad | '*'}, Key{69, "KP_Add", kKeypad | '+'},
    Key{71, "Clear", 0x0100000b}, Key{72, "XF86AudioRaiseVolume", 0x01000072},
    Key{73, "XF86AudioLowerVolume", 0x01000070}, Key{74, "XF86AudioMute", 0x01000071},
    Key{75, "KP_Divide", kKeypad | '/'}, Key{76, "KP_Enter", kKeypad | 0x01000005},
    Key{78, "KP_Subtract", kKeypad | '-'}, Key{81, "KP_Equal", kKeypad | '='}, Key{82, "KP_0", kKeypad | '0'},
    Key{83, "KP_1", kKeypad | '1'}, Key{84, "KP_2", kKeypad | '2'}, Key{85, "KP_3", kKeypad | '3'},
    Key{86, "KP_4", kKeypad | '4'}, Key{87, "KP_5", kKeypad | '5'}, Key{88, "KP_6", kKeypad | '6'},
    Key{89, "KP_7", kKeypad | '7'}, Key{91, "KP_8", kKeypad | '8'}, Key{92, "KP_9", kKeypad | '9'},
    Key{122, "F1", kF1}, Key{120, "F2", kF1 + 1}, Key{99, "F3", kF1 + 2}, Key{118, "F4", kF1 + 3},
    Key{96, "F5", kF1 + 4}, Key{97, "F6", kF1 + 5}, Key{98, "F7", kF1 + 6}, Key{100, "F8", kF1 + 7},
    Key{101, "F9", kF1 + 8}, Key{109, "F10", kF1 + 9}, Key{103, "F11", kF1 + 10}, Key{111, "F12", kF1 + 11},
    Key{105, "F13", kF1 + 12}, Key{107, "F14", kF1 + 13}, Key{113, "F15", kF1 + 14}, Key{106, "F16", kF1 + 15},
    Key{64, "F17", kF1 + 16}, Key{79, "F18", kF1 + 17}, Key{80, "F19", kF1 + 18}, Key{90, "F20", kF1 + 19},
    Key{114, "Help", 0x01000058}, Key{115, "Home", 0x01000010}, Key{116, "Prior", 0x01000016},
    Key{117, "Delete", 0x01000007}, Key{119, "End", 0x01000011}, Key{121, "Next", 0x01000017},
    Key{123, "Left", 0x01000012}, Key{124, "Right", 0x01000014}, Key{125, "Down", 0x01000015},
    Key{126, "Up", 0x01000013},
};

// The pointer leads into the constant table, so it stays valid; it is null for a code without a
// row.
const Key* keyOf(std::uint16_t code) {
    for (const auto& key : kKeys)
        if (key.code == code) return &key;
    return nullptr;
}

// One notation: each set modifier's word in the notation's order, then the keysym.
struct Notation {
    // control, alt, shift, super
    std::array<std::string_view, 4> words;
    // Empty where the words mark their own ends, as GTK's do with their brackets.
    std::string_view separator; // after each modifier word
};

// Sets the order of the written modifiers and the index into words and kQtModifiers: a change here
// has to be made in those as well.
constexpr std::array<std::int64_t, 4> kOrder{StoredModifier::control, StoredModifier::alt, StoredModifier::shift,
                                             StoredModifier::super};

// Flags outside kOrder are ignored, and with none set the keysym stands alone. Key code 7 with
// control and shift becomes "CTRL+SHIFT+x" with kXdg and "Control+Shift+x" with kSway.
std::optional<std::string> write(const Notation& notation, std::uint16_t keyCode, std::int64_t modifierFlags) {
    const Key* key = keyOf(keyCode);
    if (!key) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < kOrder.size(); ++i)
        if (modifierFlags & kOrder[i]) {
            text += notation.words[i];
            text += notation.separator;
        }
    text += key->keysym;
    return text;
}

constexpr Notation kXdg{{"CTRL", "ALT", "SHIFT", "LOGO"}, "+"};
constexpr Notation kGtk{{"<Control>", "<Alt>", "<Shift>", "<Super>"}, ""};
constexpr Notation kSway{{"Control", "Mod1", "Shift", "Mod4"}, "+"};

// Qt's modifier bits: control, alt, shift, meta (the Super key).
constexpr std::array<std::int32_t, 4> kQtModifiers{0x04000000, 0x08000000, 0x02000000, 0x10000000};
constexpr std::int32_t kQtModifierMask = 0x04000000 | 0x08000000 | 0x02000000 | 0x10000000;

} // namespace

std::optional<std::string> xdgShortcutTrigger(std::uint16_t keyCode, std::int64_t modifierFlags) {
    return write(kXdg, keyCode, modifierFlags);
}

std::optional<std::string> gtkAccelerator(std::uint16_t keyCode, std::int64_t modifierFlags) {
    return write(kGtk, keyCode, modifierFlags);
}

std::optional<std::string> swayKeyCombination(std::uint16_t keyCode, std::int64_t modifierFlags) {
    return write(kSway, keyCode, modifierFlags);
}

std::optional<std::int32_t> qtKeyCombination(std::uint16_t keyCode, std::int64_t modifierFlags) {
    const Key* key = keyOf(keyCode);
    if (!key) return std::nullopt;
    // Key code 7 with alt starts as 0x58, for 'X', and becomes 0x08000058.
    std::int32_t combination = key->qtKey;
    for (std::size_t i = 0; i < kOrder.size(); ++i)
        if (modifierFlags & kOrder[i]) combination |= kQtModifiers[i];
    return combination;
}

std::optional<std::pair<std::uint16_t, std::int64_t>> storedShortcutOfQtKey(std::int32_t combination) {
    // Takes off the four modifiers only: 0x08000058 leaves 0x58, which gives key code 7 with alt.
    // A keypad bit stays and has to match the row's, and a combination of 0 finds no row.
    const std::int32_t keyPart = combination & ~kQtModifierMask;
    for (const auto& key : kKeys) {
        if (key.qtKey != keyPart) continue;
        std::int64_t flags = 0;
        for (std::size_t i = 0; i < kOrder.size(); ++i)
            if (combination & kQtModifiers[i]) flags |= kOrder[i];
        return std::make_pair(key.code, flags);
    }
    return std::nullopt;
}

// The comparison is exact, case included: "x" gives 7, "X" gives none.
std::optional<std::uint16_t> keyCodeOfKeysymName(std::string_view keysym) {
    for (const auto& key : kKeys)
        if (key.keysym == keysym) return key.code;
    return std::nullopt;
}

} // namespace jotwing
