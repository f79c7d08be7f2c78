#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace jotwing {

// A stored shortcut (virtual key code and stored modifier bits) in the notations of the Linux
// desktops that register global shortcuts for an application. Keys are named by their keysym
// (the US position of the stored code); a code without a keysym, or a modifier key alone, has
// no notation (none).

// The XDG shortcuts notation of the GlobalShortcuts portal's preferred trigger: "ALT+x",
// "CTRL+SHIFT+Return", "LOGO+F1".
std::optional<std::string> xdgShortcutTrigger(std::uint16_t keyCode, std::int64_t modifierFlags);

// A GTK accelerator, as GNOME's custom keybindings store it: "<Alt>x", "<Control><Shift>j".
std::optional<std::string> gtkAccelerator(std::uint16_t keyCode, std::int64_t modifierFlags);

// The combination of sway's bindsym: "Mod1+x", "Control+Shift+j", "Mod4+Return".
std::optional<std::string> swayKeyCombination(std::uint16_t keyCode, std::int64_t modifierFlags);

// A Qt key combination as KGlobalAccel takes and reports it over D-Bus (the key's Qt code or-ed
// with Qt's modifier bits), and back: the stored key code and modifier bits of one, none for a
// key without a stored code.
std::optional<std::int32_t> qtKeyCombination(std::uint16_t keyCode, std::int64_t modifierFlags);
std::optional<std::pair<std::uint16_t, std::int64_t>> storedShortcutOfQtKey(std::int32_t combination);

// The stored key code of a keysym named as xkb names it ("x", "Return"); none for others.
std::optional<std::uint16_t> keyCodeOfKeysymName(std::string_view keysym);

} // namespace jotwing
