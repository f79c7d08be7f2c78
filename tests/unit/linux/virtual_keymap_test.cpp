/*
 * Checks the path from text to key strokes: characters become keysyms, a VirtualKeymap gives each
 * keysym a keycode, and its text form is compiled by libxkbcommon to see what those keycodes
 * really type. Callers first pass the keysyms to ensure(), whose result says whether the keymap
 * changed, and then ask keycodeOf() for each key. The number of keycodes is limited, so the last
 * test follows which keysym loses its place when they run out. The table of US keys is compared
 * with the character conversion as well, so that both ways to a keysym agree.
 */
#include "backends/wayland/virtual_keymap.h"
#include "flow/keyboard_simulator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using ::testing::ElementsAre;

// The keymap as a compositor and a client read it.
struct Compiled {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                       &xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, &xkb_keymap_unref};
    explicit Compiled(const std::string& text) {
        // The result is null when the text does not compile. The tests assert on keymap before
        // they type anything with it.
        keymap.reset(xkb_keymap_new_from_string(context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
    // What `keycode` types, with or without the Shift key held.
    xkb_keysym_t type(std::uint32_t keycode, bool shift) const {
        // Each call starts from a fresh state, so a Shift pressed in one call is not still down in
        // the next.
        std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()), &xkb_state_unref);
        if (shift) xkb_state_update_key(state.get(), VirtualKeymap::shiftKeycode, XKB_KEY_DOWN);
        return xkb_state_key_get_one_sym(state.get(), keycode);
    }
    bool shiftIsShift() const {
        std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()), &xkb_state_unref);
        xkb_state_update_key(state.get(), VirtualKeymap::shiftKeycode, XKB_KEY_DOWN);
        // Compares for equality instead of testing one bit: the Shift key must set its own
        // modifier and no other.
        return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED) == VirtualKeymap::shiftMask;
    }
};

TEST(VirtualKeymap, CharactersBecomeTheirKeysyms) {
    struct Case {
        std::string character;
        std::vector<std::uint32_t> keysyms;
    };
    // A character without a named keysym uses 0x1000000 plus its code point, so 😀 (U+1F600)
    // becomes 0x101F600. One entry can yield no keysym, one or two, and "\r\n" yields a single
    // Return, not two.
    const std::vector<Case> cases = {
        {"a", {XKB_KEY_a}},
        {"Z", {XKB_KEY_Z}},
        {"ë", {XKB_KEY_ediaeresis}},
        {"€", {XKB_KEY_EuroSign}},
        {"—", {XKB_KEY_emdash}},
        {"✓", {XKB_KEY_checkmark}},
        {"😀", {0x1000000u + 0x1F600}},
        {"e\u0301", {XKB_KEY_e, 0x1000000u + 0x301}}, // a combining mark is a key stroke of its own
        {"\n", {XKB_KEY_Return}},
        {"\r", {XKB_KEY_Return}},
        {"\r\n", {XKB_KEY_Return}},
        {"\t", {XKB_KEY_Tab}},
        {" ", {XKB_KEY_space}},
        {"\x07", {}}, // a bell types nothing
    };
    for (const auto& c : cases) EXPECT_EQ(keysymsOfCharacter(c.character), c.keysyms) << c.character;
}

TEST(VirtualKeymap, EveryUsKeyOfTheTableTypesItsCharacter) {
    for (const auto& [character, key] : KeyboardSimulator::keyCodeMap()) {
        const auto keysym = keysymOfVirtualKey(key.keyCode, key.needsShift);
        ASSERT_TRUE(keysym) << character;
        // Two independent routes must meet: the key code with its Shift flag, and the character
        // itself. ElementsAre with one value also demands that the character is a single key
        // stroke.
        EXPECT_THAT(keysymsOfCharacter(character), ElementsAre(*keysym)) << character;
    }
    EXPECT_EQ(keysymOfVirtualKey(KeyboardSimulator::deleteKey, false), XKB_KEY_BackSpace);
    EXPECT_EQ(keysymOfVirtualKey(49, true), XKB_KEY_space); // Shift+Space is still a space
    // Shift alone types nothing, and 200 is no key of the table, so neither has a keysym.
    EXPECT_FALSE(keysymOfVirtualKey(KeyboardSimulator::shiftKey, false));
    EXPECT_FALSE(keysymOfVirtualKey(200, false));
}

TEST(VirtualKeymap, HoldsExactlyTheTextsKeysymsAndTypesThemWithAndWithoutShift) {
    std::vector<std::uint32_t> keysyms;
    // Spells "Hi Zoë — €5 ✓ 😀!", 16 characters with five spaces among them, which leaves 12
    // distinct keysyms. The repeats check that a keysym takes just one key.
    for (const char* c : {"H", "i", " ", "Z", "o", "ë", " ", "—", " ", "€", "5", " ", "✓", " ", "😀", "!"})
        for (auto k : keysymsOfCharacter(c)) keysyms.push_back(k);
    VirtualKeymap keymap;
    EXPECT_TRUE(keymap.ensure(keysyms));
    const std::set<std::uint32_t> distinct(keysyms.begin(), keysyms.end());
    EXPECT_EQ(keymap.size(), distinct.size());
    EXPECT_FALSE(keymap.ensure(keysyms)); // nothing new: no upload

    const Compiled compiled(keymap.text());
    ASSERT_TRUE(compiled.keymap) << keymap.text();
    EXPECT_TRUE(compiled.shiftIsShift());
    std::set<std::uint32_t> keycodes;
    for (const auto keysym : distinct) {
        const auto keycode = keymap.keycodeOf(keysym);
        ASSERT_TRUE(keycode);
        EXPECT_GE(*keycode, VirtualKeymap::firstKeycode);
        EXPECT_LE(*keycode, VirtualKeymap::lastKeycode);
        keycodes.insert(*keycode);
        EXPECT_EQ(compiled.type(*keycode, false), keysym) << std::hex << keysym;
        // Both Shift levels hold the same keysym: the key for i still types i while Shift is down,
        // and the key for H types H without it.
        EXPECT_EQ(compiled.type(*keycode, true), keysym) << std::hex << keysym; // capitals come with Shift held
    }
    EXPECT_EQ(keycodes.size(), distinct.size()); // one key each
    // Asking for a keysym that was never ensured finds nothing; the lookup does not assign a key.
    EXPECT_FALSE(keymap.keycodeOf(XKB_KEY_q));
}

TEST(VirtualKeymap, WhenTheKeysRunOutTheLongestUnusedGivesUpItsKey) {
    VirtualKeymap keymap;
    // Both ends of the keycode range can be used, hence the + 1.
    constexpr std::uint32_t capacity = VirtualKeymap::lastKeycode - VirtualKeymap::firstKeycode + 1;
    std::vector<std::uint32_t> first;
    for (std::uint32_t i = 0; i < capacity; ++i) first.push_back(0x1000000u + 0x4E00 + i); // CJK ideographs
    EXPECT_TRUE(keymap.ensure(first));
    EXPECT_EQ(keymap.size(), capacity);
    // The first one is used again; the second is now the one used longest ago.
    const auto kept = keymap.keycodeOf(first[0]);
    // A lookup counts as a use. After the loop and the second lookup of first[0], the order from
    // oldest to newest is first[1], first[2] and so on, with first[0] last.
    const auto given = keymap.keycodeOf(first[1]);
    for (std::uint32_t i = 2; i < capacity; ++i) keymap.keycodeOf(first[i]);
    keymap.keycodeOf(first[0]);
    // The map is full, so this one new keysym has to push out an old one, and the change is
    // reported as true.
    EXPECT_TRUE(keymap.ensure({XKB_KEY_a}));
    EXPECT_EQ(keymap.size(), capacity);
    // The newcomer takes over the very keycode that first[1] had, while first[0] keeps its own.
    // The size stays at capacity.
    EXPECT_EQ(keymap.keycodeOf(XKB_KEY_a), given);
    EXPECT_FALSE(keymap.keycodeOf(first[1]));
    EXPECT_EQ(keymap.keycodeOf(first[0]), kept);
    const Compiled compiled(keymap.text());
    ASSERT_TRUE(compiled.keymap);
    EXPECT_EQ(compiled.type(*given, false), XKB_KEY_a);

    // A text that needs more keys than there are gets the first ones now, the rest later.
    std::vector<std::uint32_t> tooMany;
    // Five more keysyms than there are keys, from a range that starts well below the earlier one,
    // so the old entries have to make room.
    for (std::uint32_t i = 0; i < capacity + 5; ++i) tooMany.push_back(0x1000000u + 0x3400 + i);
    EXPECT_TRUE(keymap.ensure(tooMany));
    EXPECT_EQ(keymap.size(), capacity);
    EXPECT_TRUE(keymap.keycodeOf(tooMany[0]));
    // Index capacity is the first keysym that no longer fits; those before it are served in the
    // order given.
    EXPECT_FALSE(keymap.keycodeOf(tooMany[capacity]));
}

} // namespace
} // namespace jotwing
