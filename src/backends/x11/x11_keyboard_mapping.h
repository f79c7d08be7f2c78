#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace jotwing {

// Which X keycode carries which key of the stored encoding in the current layout, and which
// keys are modifiers. A key is found by its label: the keycode whose first group carries the
// key's keysym unshifted, else shifted (so a German layout finds Z where it is printed, and a
// French one finds 1 on its shifted level). A keycode reports the key it would be grabbed for.
// Main thread only.
class X11KeyboardMapping {
public:
    explicit X11KeyboardMapping(xcb_connection_t* connection);

    // Reads the mapping again from the server; keeps the previous one and returns false when the
    // server does not answer.
    bool refresh();

    std::optional<xcb_keycode_t> keycodeForVirtualKey(std::uint16_t virtualKey) const;
    std::optional<std::uint16_t> virtualKeyForKeycode(xcb_keycode_t keycode) const;
    // The modifier masks a key sets while held (0 for a key that is no modifier).
    std::uint16_t modifierMaskOf(xcb_keycode_t keycode) const { return modifierOf_[keycode]; }
    bool isModifierKey(xcb_keycode_t keycode) const { return modifierOf_[keycode] != 0; }
    // Lock, NumLock and (when mapped) Scroll Lock: the masks a hot key must not depend on.
    std::uint16_t lockMasks() const { return lockMasks_; }

private:
    std::optional<xcb_keycode_t> keycodeForKeysym(xcb_keysym_t keysym) const;

    xcb_connection_t* connection_;
    xcb_keycode_t minKeycode_ = 0;
    xcb_keycode_t maxKeycode_ = 0;
    int keysymsPerKeycode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
    std::array<std::optional<std::uint16_t>, 256> virtualOf_{};
    std::array<std::uint16_t, 256> modifierOf_{};
    std::uint16_t lockMasks_ = XCB_MOD_MASK_LOCK;
};

} // namespace jotwing
