#include "backends/x11/x11_keyboard_mapping.h"

#include "backends/x11/x11_key_table.h"
#include "base/xcb_reply.h"

#include <X11/keysym.h>

namespace jotwing {

namespace {
constexpr std::uint16_t kHighestVirtualKey = 127;
} // namespace

X11KeyboardMapping::X11KeyboardMapping(xcb_connection_t* connection) : connection_(connection) { refresh(); }

bool X11KeyboardMapping::refresh() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    if (!setup) return false;
    const xcb_keycode_t first = setup->min_keycode;
    const xcb_keycode_t last = setup->max_keycode;
    const auto keyboardCookie = xcb_get_keyboard_mapping(connection_, first, static_cast<std::uint8_t>(last - first + 1));
    const auto modifierCookie = xcb_get_modifier_mapping(connection_);
    XcbReply<xcb_get_keyboard_mapping_reply_t> keyboard(xcb_get_keyboard_mapping_reply(connection_, keyboardCookie, nullptr));
    XcbReply<xcb_get_modifier_mapping_reply_t> modifiers(xcb_get_modifier_mapping_reply(connection_, modifierCookie, nullptr));
    if (!keyboard || !modifiers) return false;

    minKeycode_ = first;
    maxKeycode_ = last;
    keysymsPerKeycode_ = keyboard->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(keyboard.get()));

    virtualOf_.fill(std::nullopt);
    for (std::uint16_t v = 0; v <= kHighestVirtualKey; ++v) {
        const auto keycode = keycodeForVirtualKey(v);
        if (keycode && !virtualOf_[*keycode]) virtualOf_[*keycode] = v;
    }

    modifierOf_.fill(0);
    lockMasks_ = XCB_MOD_MASK_LOCK;
    const int perModifier = modifiers->keycodes_per_modifier;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const auto numLock = keycodeForKeysym(XK_Num_Lock);
    const auto scrollLock = keycodeForKeysym(XK_Scroll_Lock);
    for (int modifier = 0; modifier < 8; ++modifier) {
        const auto mask = static_cast<std::uint16_t>(1u << modifier);
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode == 0) continue;
            modifierOf_[keycode] |= mask;
            if (keycode == numLock || keycode == scrollLock) lockMasks_ |= mask;
        }
    }
    return true;
}

std::optional<xcb_keycode_t> X11KeyboardMapping::keycodeForKeysym(xcb_keysym_t keysym) const {
    if (keysymsPerKeycode_ <= 0) return std::nullopt;
    const int levels = std::min(keysymsPerKeycode_, 2);
    for (int level = 0; level < levels; ++level) {
        for (int keycode = minKeycode_; keycode <= maxKeycode_; ++keycode) {
            const auto index = static_cast<std::size_t>((keycode - minKeycode_) * keysymsPerKeycode_ + level);
            if (index < keysyms_.size() && keysyms_[index] == keysym) return static_cast<xcb_keycode_t>(keycode);
        }
    }
    return std::nullopt;
}

std::optional<xcb_keycode_t> X11KeyboardMapping::keycodeForVirtualKey(std::uint16_t virtualKey) const {
    const auto keysym = x11keys::keysymForVirtualKey(virtualKey);
    if (!keysym) return std::nullopt;
    return keycodeForKeysym(*keysym);
}

std::optional<std::uint16_t> X11KeyboardMapping::virtualKeyForKeycode(xcb_keycode_t keycode) const {
    return virtualOf_[keycode];
}

} // namespace jotwing
