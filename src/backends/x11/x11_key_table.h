#pragma once

#include <cstdint>
#include <optional>

namespace jotwing {

// The one table between the stored key encoding (the platform's virtual key codes and modifier
// bits) and X11 keysyms and modifier masks. Layout-independent: a keysym is what a key is
// labelled; which keycode carries it is asked of the current layout by the backends.
namespace x11keys {

using KeySym = std::uint32_t;

// The keysym of a virtual key code (letters give their lower-case keysym); none for a code
// without one (for example modifier keys pressed alone or unused codes).
std::optional<KeySym> keysymForVirtualKey(std::uint16_t virtualKey);

// The keysym a virtual key code types with Shift held on the US layout: the upper-case letter, or
// the symbol above a digit or punctuation key ("1" gives "!"); none for keys without one.
std::optional<KeySym> shiftedKeysymForVirtualKey(std::uint16_t virtualKey);

// The virtual key code of a keysym, folding case (XK_X and XK_x both give 7) and the shifted
// symbols of the US layout to their key ("!" gives 18, the key of "1"); none for others.
std::optional<std::uint16_t> virtualKeyForKeysym(KeySym keysym);

// Modifier bits of the stored encoding ↔ X core modifier masks: shift ↔ Shift, control ↔
// Control, option ↔ Mod1 (Alt), command ↔ Mod4 (Super). Other bits are ignored.
std::uint32_t xModifierMask(std::int64_t modifierFlags);
std::int64_t modifierFlags(std::uint32_t xModifierMask);
// The flags of a key event from its X state: the four modifiers, and caps lock from Lock.
std::int64_t eventModifierFlags(std::uint32_t xState);

} // namespace x11keys
} // namespace jotwing
