#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jotwing {

// The name of a stored key code as Linux desktops write it on a shortcut, from the key's keysym:
// letters in capitals ("X"), digits, "F1"…"F20", "Left", "Up", "Space", "Return", "Tab",
// "Backspace", "Escape", "Delete", "Page Up", keypad keys ("Keypad 1"), and punctuation as its
// character ("," "/" "["). A code without a key is "Key <code>".
std::string keyName(std::uint16_t keyCode);

// The parts of a shortcut in the order desktops write them: "Ctrl", "Alt", "Shift", "Super" for
// the modifier bits that are set (other bits show nothing), then the key's name.
std::vector<std::string> shortcutParts(std::uint16_t keyCode, std::int64_t modifierFlags);

// A shortcut as Linux desktops write it, the parts joined by "+": "Alt+X", "Ctrl+Shift+J",
// "Super+N". The one text of a shortcut wherever one is shown.
std::string shortcutText(std::uint16_t keyCode, std::int64_t modifierFlags);

} // namespace jotwing
