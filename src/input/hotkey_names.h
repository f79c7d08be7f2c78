#pragma once

#include <cstdint>
#include <string>

namespace jotwing {

// The signs of the stored modifier bits, always in the order control "⌃", option "⌥",
// shift "⇧", command "⌘"; other bits show nothing.
std::string modifierSymbols(std::int64_t modifierFlags);

// The status menu's name of a key code: letters, "Return", "Tab", "Space", "Delete", "Escape";
// every other code "Key(<code>)".
std::string keyName(std::uint16_t keyCode);

// A shortcut as the status menu shows it, such as "⌥X".
std::string menuShortcutText(std::uint16_t keyCode, std::int64_t modifierFlags);

// The hotkey recorders' name of a key code: letters and "Space"; every other code "Key <code>".
std::string keyDisplayName(std::uint16_t keyCode);

} // namespace jotwing
