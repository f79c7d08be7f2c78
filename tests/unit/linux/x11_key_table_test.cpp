/*
 * Checks the table that translates between stored virtual key codes and X11 keysyms, and between
 * stored modifier bits and X masks. Fixed pairs cover well-known keys, and loops over the codes 0
 * to 255 check that the mapping is one to one and that each mapped key has a name to show. The way
 * back from a keysym accepts more than the way out, because capitals and shifted symbols fold onto
 * their key. No X server is contacted: the tests use the X headers' constants and one Xlib name
 * lookup.
 */
#include "backends/x11/x11_key_table.h"

#include "capture/preference_keys.h"
#include "input/hotkey_names.h"
#include "platform/key_event_monitors.h"

#include <gtest/gtest.h>

#include <set>

// After gtest: X.h defines None.
#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cctype>
#include <regex>
#include <string>

namespace jotwing::x11keys {
namespace {

TEST(X11KeyTable, NamedKeysMapBothWays) {
    struct Case {
        std::uint16_t virtualKey;
        KeySym keysym;
    } cases[] = {
        {0, XK_a},           {7, XK_x},          {3, XK_f},           {6, XK_z},         {16, XK_y},
        {46, XK_m},          {18, XK_1},         {19, XK_2},          {29, XK_0},        {25, XK_9},
        {36, XK_Return},     {48, XK_Tab},       {49, XK_space},      {51, XK_BackSpace}, {53, XK_Escape},
        {117, XK_Delete},    {122, XK_F1},       {120, XK_F2},        {111, XK_F12},     {90, XK_F20},
        {123, XK_Left},      {124, XK_Right},    {125, XK_Down},      {126, XK_Up},      {115, XK_Home},
        {119, XK_End},       {116, XK_Prior},    {121, XK_Next},      {27, XK_minus},    {24, XK_equal},
        {33, XK_bracketleft}, {30, XK_bracketright}, {41, XK_semicolon}, {39, XK_apostrophe}, {43, XK_comma},
        {47, XK_period},     {44, XK_slash},     {42, XK_backslash},  {50, XK_grave},    {82, XK_KP_0},
        {76, XK_KP_Enter},   {54, XK_Super_R},   {72, XF86XK_AudioRaiseVolume}, {73, XF86XK_AudioLowerVolume},
        {74, XF86XK_AudioMute},
    };
    for (const auto& c : cases) {
        // Both directions are checked per row, so a pair that is right one way and missing the
        // other way still fails.
        EXPECT_EQ(keysymForVirtualKey(c.virtualKey), c.keysym) << c.virtualKey;
        EXPECT_EQ(virtualKeyForKeysym(c.keysym), c.virtualKey) << std::hex << c.keysym;
    }
}

TEST(X11KeyTable, EveryCodeWithAKeysymComesBackFromIt) {
    std::set<KeySym> seen;
    int mapped = 0;
    for (int v = 0; v < 256; ++v) {
        const auto keysym = keysymForVirtualKey(static_cast<std::uint16_t>(v));
        if (!keysym) continue;
        ++mapped;
        // insert() reports false when the keysym is already in the set, which would mean two codes
        // share it and one could not be found again from the keysym.
        EXPECT_TRUE(seen.insert(*keysym).second) << "two codes share keysym " << std::hex << *keysym;
        EXPECT_EQ(virtualKeyForKeysym(*keysym), v);
    }
    // Codes without a keysym are skipped above, so an empty table would pass the loop. This lower
    // bound rules that out.
    EXPECT_GE(mapped, 110);
}

// Every key a shortcut can be recorded on has a name on the menu and in the settings; where the
// keysym's own name is what desktops show, it is that name (a letter in capitals).
TEST(X11KeyTable, EveryKeyIsNamedAfterItsKeysym) {
    // regex_match needs the whole name to fit, so F12 is compared literally. Names outside this
    // list, such as minus, are only required not to fall back to "Key ".
    const std::regex shownAsIs("[0-9]|F[0-9]+|Left|Right|Up|Down|Home|End|Tab|Return|Escape|Delete|Help|Clear");
    for (int v = 0; v < 256; ++v) {
        const auto keysym = keysymForVirtualKey(static_cast<std::uint16_t>(v));
        if (!keysym) continue;
        const std::string name = keyName(static_cast<std::uint16_t>(v));
        EXPECT_FALSE(name.starts_with("Key ")) << v << " has a keysym but no name";
        const char* own = XKeysymToString(*keysym);
        // XKeysymToString returns null for a keysym it does not know, and building a std::string
        // from null is undefined, so the test must stop first.
        ASSERT_NE(own, nullptr) << v;
        const std::string keysymName(own);
        // A one-letter keysym name in lower case is shown as its capital: keysym a, key name A.
        // The cast is needed because islower is undefined for negative char values.
        if (keysymName.size() == 1 && std::islower(static_cast<unsigned char>(keysymName[0]))) {
            EXPECT_EQ(name, std::string(1, static_cast<char>(std::toupper(keysymName[0])))) << v;
        } else if (std::regex_match(keysymName, shownAsIs)) {
            EXPECT_EQ(name, keysymName) << v;
        }
    }
}

TEST(X11KeyTable, FoldsCaseAndTheShiftedSymbolsOfTheirKey) {
    struct Case {
        KeySym keysym;
        std::optional<std::uint16_t> virtualKey;
    } cases[] = {
        {XK_X, 7},
        {XK_A, 0},
        {XK_exclam, 18},
        {XK_parenright, 29},
        {XK_question, 44},
        {XK_asciitilde, 50},
        {XK_ISO_Left_Tab, 48},
        {XK_adiaeresis, std::nullopt},
        {XK_Cyrillic_ha, std::nullopt},
        {XK_VoidSymbol, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(virtualKeyForKeysym(c.keysym), c.virtualKey) << std::hex << c.keysym;
}

TEST(X11KeyTable, CodesWithoutAKeyHaveNoKeysym) {
    // Holds gaps inside the table as well as values past its end. 65535 is the largest value the
    // parameter can carry, so the lookup must be bounded.
    for (std::uint16_t v : {10, 52, 63, 66, 68, 70, 77, 93, 127, 128, 65535})
        EXPECT_FALSE(keysymForVirtualKey(v).has_value()) << v;
}

TEST(X11KeyTable, ModifierBitsMapToXMasks) {
    struct Case {
        std::int64_t flags;
        std::uint32_t mask;
    } cases[] = {
        {0, 0},
        {StoredModifier::shift, ShiftMask},
        {StoredModifier::control, ControlMask},
        {StoredModifier::alt, Mod1Mask},
        {StoredModifier::super, Mod4Mask},
        {StoredModifier::all, ShiftMask | ControlMask | Mod1Mask | Mod4Mask},
    };
    // Every row must survive the way there and back, so each stored modifier has exactly one X
    // mask.
    for (const auto& c : cases) {
        EXPECT_EQ(xModifierMask(c.flags), c.mask) << std::hex << c.flags;
        EXPECT_EQ(modifierFlags(c.mask), c.flags) << std::hex << c.mask;
    }
    // Caps Lock is left out here on purpose of the encoding: only the four stored modifiers have a
    // mask.
    EXPECT_EQ(xModifierMask(KeyEventFlag::capsLock | 0x800000), 0u) << "other bits are ignored";
    // NumLock (Mod2), Mod3, Mod5 and the pointer buttons are no modifiers of the encoding.
    EXPECT_EQ(modifierFlags(Mod2Mask | Mod3Mask | Mod5Mask | Button1Mask | LockMask), 0);
}

TEST(X11KeyTable, EventFlagsCarryCapsLock) {
    // Unlike modifierFlags, this conversion keeps LockMask, as capsLock. Mod2Mask is dropped by
    // both.
    EXPECT_EQ(eventModifierFlags(Mod1Mask | LockMask | Mod2Mask), StoredModifier::alt | KeyEventFlag::capsLock);
    EXPECT_EQ(eventModifierFlags(ControlMask), StoredModifier::control);
}

} // namespace
} // namespace jotwing::x11keys
