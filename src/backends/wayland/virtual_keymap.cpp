/*
 * Keeps the table of keysyms and keycodes behind a virtual keyboard and writes it out as an xkb
 * keymap. Characters and stored key codes first become keysyms through the two free functions.
 * ensure() then gives each keysym a keycode, keycodeOf() looks that keycode up for typing, and
 * text() prints the table as it stands. A keycode is only good for the keymap text made after the
 * last ensure() that returned true, since a keysym may have taken over another's key. The counter
 * uses_ orders the slots by their last use.
 */
#include "backends/wayland/virtual_keymap.h"

#include "flow/keyboard_simulator.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <set>

namespace jotwing {

std::vector<std::uint32_t> keysymsOfCharacter(std::string_view character) {
    std::vector<std::uint32_t> out;
    for (const char32_t c : KeyboardSimulator::typedCodePoints(character)) {
        if (c == U'\n') out.push_back(XKB_KEY_Return);
        else if (c == U'\t') out.push_back(XKB_KEY_Tab);
        else if (const auto keysym = xkb_utf32_to_keysym(static_cast<std::uint32_t>(c)); keysym != XKB_KEY_NoSymbol)
            out.push_back(keysym);
    }
    return out;
}

std::optional<std::uint32_t> keysymOfVirtualKey(std::uint16_t virtualKey, bool shifted) {
    if (virtualKey == KeyboardSimulator::deleteKey) return XKB_KEY_BackSpace;
    // The US table of the keyboard simulator, read backwards: key and Shift give the character.
    static const auto characters = [] {
        std::map<std::pair<std::uint16_t, bool>, std::string> m;
        // Entries that share a key and Shift state overwrite each other, so the character iterated
        // last is the one kept.
        for (const auto& [character, key] : KeyboardSimulator::keyCodeMap()) m[{key.keyCode, key.needsShift}] = character;
        return m;
    }();
    auto it = characters.find({virtualKey, shifted});
    if (it == characters.end() && shifted) it = characters.find({virtualKey, false}); // Shift+Space is a space
    if (it == characters.end()) return std::nullopt;
    const auto keysyms = keysymsOfCharacter(it->second);
    // One key press can carry only one keysym here, so a character that yields none or several has
    // no answer.
    if (keysyms.size() != 1) return std::nullopt;
    return keysyms.front();
}

bool VirtualKeymap::ensure(const std::vector<std::uint32_t>& keysyms) {
    constexpr std::size_t capacity = lastKeycode - firstKeycode + 1;
    // Holds the whole request, so that making room for an early keysym does not evict one that
    // comes later in the same list.
    const std::set<std::uint32_t> wanted(keysyms.begin(), keysyms.end());
    bool changed = false;
    for (const auto keysym : keysyms) {
        if (auto it = keycodes_.find(keysym); it != keycodes_.end()) {
            it->second.lastUse = ++uses_;
            continue;
        }
        std::uint32_t keycode = 0;
        if (keycodes_.size() < capacity) {
            std::set<std::uint32_t> taken;
            for (const auto& [sym, slot] : keycodes_) taken.insert(slot.keycode);
            // Takes the lowest free keycode. Fewer than 246 (10 to 255) are taken here, so the
            // search ends within the range.
            keycode = firstKeycode;
            while (taken.contains(keycode)) ++keycode;
        } else {
            // The key used longest ago, unless this text needs it too.
            auto oldest = keycodes_.end();
            for (auto it = keycodes_.begin(); it != keycodes_.end(); ++it)
                if (!wanted.contains(it->first) && (oldest == keycodes_.end() || it->second.lastUse < oldest->second.lastUse))
                    oldest = it;
            // The keysyms placed so far stay, and keycodeOf() returns none for those left out
            // until another ensure() places them.
            if (oldest == keycodes_.end()) break; // the text needs more keys than there are: the rest later
            keycode = oldest->second.keycode;
            keycodes_.erase(oldest);
        }
        keycodes_[keysym] = Slot{keycode, ++uses_};
        changed = true;
    }
    return changed;
}

std::optional<std::uint32_t> VirtualKeymap::keycodeOf(std::uint32_t keysym) {
    const auto it = keycodes_.find(keysym);
    if (it == keycodes_.end()) return std::nullopt;
    it->second.lastUse = ++uses_;
    return it->second.keycode;
}

std::string VirtualKeymap::text() const {
    std::map<std::uint32_t, std::uint32_t> byKeycode; // keycode -> keysym
    for (const auto& [keysym, slot] : keycodes_) byKeycode[slot.keycode] = keysym;
    // An xkb keycode is the evdev code plus 8, hence the minimum of 8.
    std::string keycodes = "  minimum = 8;\n  maximum = " + std::to_string(lastKeycode) + ";\n";
    std::string symbols;
    keycodes += "  <K" + std::to_string(shiftKeycode) + "> = " + std::to_string(shiftKeycode) + ";\n";
    symbols += "  key <K" + std::to_string(shiftKeycode) + "> { [ Shift_L ] };\n";
    for (const auto& [keycode, keysym] : byKeycode) {
        char name[64];
        xkb_keysym_get_name(keysym, name, sizeof name);
        const std::string key = "<K" + std::to_string(keycode) + ">";
        keycodes += "  " + key + " = " + std::to_string(keycode) + ";\n";
        // TWO_LEVEL comes from the included complete types. The keysym a on keycode 10 gives <K10>
        // = 10; above and key <K10> { type = "TWO_LEVEL", [ a, a ] }; here.
        symbols += "  key " + key + " { type = \"TWO_LEVEL\", [ " + name + ", " + name + " ] };\n";
    }
    // Binds the Shift key to the real modifier, which the Shift_L symbol alone does not do.
    symbols += "  modifier_map Shift { <K" + std::to_string(shiftKeycode) + "> };\n";
    return "xkb_keymap {\n"
           "xkb_keycodes \"jotwing\" {\n" +
           keycodes +
           "};\n"
           "xkb_types \"jotwing\" { include \"complete\" };\n"
           "xkb_compatibility \"jotwing\" { include \"complete\" };\n"
           "xkb_symbols \"jotwing\" {\n" +
           symbols + "};\n};\n";
}

} // namespace jotwing
