#include "backends/x11/x11_key_table.h"

#include "capture/preference_keys.h"
#include "platform/key_event_monitors.h"

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>
#include <utility>

namespace jotwing::x11keys {

namespace {

struct Entry {
    std::uint16_t virtualKey;
    KeySym keysym;
};

// The US ANSI positions of the platform's virtual key codes.
constexpr std::array kTable{
    Entry{0, XK_a},          Entry{1, XK_s},          Entry{2, XK_d},          Entry{3, XK_f},
    Entry{4, XK_h},          Entry{5, XK_g},          Entry{6, XK_z},          Entry{7, XK_x},
    Entry{8, XK_c},          Entry{9, XK_v},          Entry{11, XK_b},         Entry{12, XK_q},
    Entry{13, XK_w},         Entry{14, XK_e},         Entry{15, XK_r},         Entry{16, XK_y},
    Entry{17, XK_t},         Entry{18, XK_1},         Entry{19, XK_2},         Entry{20, XK_3},
    Entry{21, XK_4},         Entry{22, XK_6},         Entry{23, XK_5},         Entry{24, XK_equal},
    Entry{25, XK_9},         Entry{26, XK_7},         Entry{27, XK_minus},     Entry{28, XK_8},
    Entry{29, XK_0},         Entry{30, XK_bracketright}, Entry{31, XK_o},      Entry{32, XK_u},
    Entry{33, XK_bracketleft}, Entry{34, XK_i},       Entry{35, XK_p},         Entry{36, XK_Return},
    Entry{37, XK_l},         Entry{38, XK_j},         Entry{39, XK_apostrophe}, Entry{40, XK_k},
    Entry{41, XK_semicolon}, Entry{42, XK_backslash}, Entry{43, XK_comma},     Entry{44, XK_slash},
    Entry{45, XK_n},         Entry{46, XK_m},         Entry{47, XK_period},    Entry{48, XK_Tab},
    Entry{49, XK_space},     Entry{50, XK_grave},     Entry{51, XK_BackSpace}, Entry{53, XK_Escape},
    Entry{55, XK_Super_L},   Entry{56, XK_Shift_L},   Entry{57, XK_Caps_Lock}, Entry{58, XK_Alt_L},
    Entry{59, XK_Control_L}, Entry{60, XK_Shift_R},   Entry{61, XK_Alt_R},     Entry{62, XK_Control_R},
    Entry{65, XK_KP_Decimal}, Entry{67, XK_KP_Multiply}, Entry{69, XK_KP_Add}, Entry{71, XK_Clear},
    Entry{75, XK_KP_Divide}, Entry{76, XK_KP_Enter},  Entry{78, XK_KP_Subtract}, Entry{81, XK_KP_Equal},
    Entry{82, XK_KP_0},      Entry{83, XK_KP_1},      Entry{84, XK_KP_2},      Entry{85, XK_KP_3},
    Entry{86, XK_KP_4},      Entry{87, XK_KP_5},      Entry{88, XK_KP_6},      Entry{89, XK_KP_7},
    Entry{91, XK_KP_8},      Entry{92, XK_KP_9},      Entry{96, XK_F5},        Entry{97, XK_F6},
    Entry{98, XK_F7},        Entry{99, XK_F3},        Entry{100, XK_F8},       Entry{101, XK_F9},
    Entry{103, XK_F11},      Entry{105, XK_F13},      Entry{106, XK_F16},      Entry{107, XK_F14},
    Entry{109, XK_F10},      Entry{111, XK_F12},      Entry{113, XK_F15},      Entry{114, XK_Help},
    Entry{115, XK_Home},     Entry{116, XK_Prior},    Entry{117, XK_Delete},   Entry{118, XK_F4},
    Entry{119, XK_End},      Entry{120, XK_F2},       Entry{121, XK_Next},     Entry{122, XK_F1},
    Entry{123, XK_Left},     Entry{124, XK_Right},    Entry{125, XK_Down},     Entry{126, XK_Up},
    Entry{64, XK_F17},       Entry{79, XK_F18},       Entry{80, XK_F19},       Entry{90, XK_F20},
    Entry{54, XK_Super_R},   Entry{72, XF86XK_AudioRaiseVolume}, Entry{73, XF86XK_AudioLowerVolume},
    Entry{74, XF86XK_AudioMute},
};

// Shifted symbols of the US layout, folded onto their key's unshifted keysym.
constexpr std::array<std::pair<KeySym, KeySym>, 21> kShifted{{
    {XK_exclam, XK_1},      {XK_at, XK_2},           {XK_numbersign, XK_3}, {XK_dollar, XK_4},
    {XK_percent, XK_5},     {XK_asciicircum, XK_6},  {XK_ampersand, XK_7},  {XK_asterisk, XK_8},
    {XK_parenleft, XK_9},   {XK_parenright, XK_0},   {XK_underscore, XK_minus}, {XK_plus, XK_equal},
    {XK_braceleft, XK_bracketleft}, {XK_braceright, XK_bracketright}, {XK_bar, XK_backslash},
    {XK_colon, XK_semicolon}, {XK_quotedbl, XK_apostrophe}, {XK_less, XK_comma}, {XK_greater, XK_period},
    {XK_question, XK_slash}, {XK_asciitilde, XK_grave},
}};

KeySym fold(KeySym keysym) {
    if (keysym >= XK_A && keysym <= XK_Z) return keysym - XK_A + XK_a;
    if (keysym == XK_ISO_Left_Tab) return XK_Tab;
    for (const auto& [shifted, base] : kShifted)
        if (shifted == keysym) return base;
    return keysym;
}

} // namespace

std::optional<KeySym> keysymForVirtualKey(std::uint16_t virtualKey) {
    for (const auto& e : kTable)
        if (e.virtualKey == virtualKey) return e.keysym;
    return std::nullopt;
}

std::optional<KeySym> shiftedKeysymForVirtualKey(std::uint16_t virtualKey) {
    const auto base = keysymForVirtualKey(virtualKey);
    if (!base) return std::nullopt;
    if (*base >= XK_a && *base <= XK_z) return *base - XK_a + XK_A;
    for (const auto& [shifted, key] : kShifted)
        if (key == *base) return shifted;
    return std::nullopt;
}

std::optional<std::uint16_t> virtualKeyForKeysym(KeySym keysym) {
    const KeySym folded = fold(keysym);
    for (const auto& e : kTable)
        if (e.keysym == folded) return e.virtualKey;
    return std::nullopt;
}

std::uint32_t xModifierMask(std::int64_t flags) {
    std::uint32_t mask = 0;
    if (flags & StoredModifier::shift) mask |= ShiftMask;
    if (flags & StoredModifier::control) mask |= ControlMask;
    if (flags & StoredModifier::alt) mask |= Mod1Mask;
    if (flags & StoredModifier::super) mask |= Mod4Mask;
    return mask;
}

std::int64_t eventModifierFlags(std::uint32_t state) {
    return modifierFlags(state) | ((state & LockMask) ? KeyEventFlag::capsLock : 0);
}

std::int64_t modifierFlags(std::uint32_t mask) {
    std::int64_t flags = 0;
    if (mask & ShiftMask) flags |= StoredModifier::shift;
    if (mask & ControlMask) flags |= StoredModifier::control;
    if (mask & Mod1Mask) flags |= StoredModifier::alt;
    if (mask & Mod4Mask) flags |= StoredModifier::super;
    return flags;
}

} // namespace jotwing::x11keys
