#include "input/hotkey_names.h"

#include "capture/preference_keys.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace jotwing {

namespace {

using Name = std::pair<std::uint16_t, std::string_view>;

constexpr std::array<Name, 26> kLetters{{
    {0, "A"},  {1, "S"},  {2, "D"},  {3, "F"},  {4, "H"},  {5, "G"},  {6, "Z"},  {7, "X"},  {8, "C"},
    {9, "V"},  {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"}, {17, "T"}, {31, "O"},
    {32, "U"}, {34, "I"}, {35, "P"}, {37, "L"}, {38, "J"}, {40, "K"}, {45, "N"}, {46, "M"},
}};

// Named in the status menu only.
constexpr std::array<Name, 5> kMenuOnly{{{36, "Return"}, {48, "Tab"}, {51, "Delete"}, {53, "Escape"}, {49, "Space"}}};

template <std::size_t N>
std::optional<std::string_view> find(const std::array<Name, N>& table, std::uint16_t code) {
    for (const auto& [c, name] : table)
        if (c == code) return name;
    return std::nullopt;
}

} // namespace

std::string modifierSymbols(std::int64_t flags) {
    std::string out;
    if (flags & ModifierFlag::control) out += "⌃";
    if (flags & ModifierFlag::option) out += "⌥";
    if (flags & ModifierFlag::shift) out += "⇧";
    if (flags & ModifierFlag::command) out += "⌘";
    return out;
}

std::string keyName(std::uint16_t keyCode) {
    if (auto name = find(kLetters, keyCode)) return std::string(*name);
    if (auto name = find(kMenuOnly, keyCode)) return std::string(*name);
    return "Key(" + std::to_string(keyCode) + ")";
}

std::string menuShortcutText(std::uint16_t keyCode, std::int64_t modifierFlags) {
    return modifierSymbols(modifierFlags) + keyName(keyCode);
}

std::string keyDisplayName(std::uint16_t keyCode) {
    if (auto name = find(kLetters, keyCode)) return std::string(*name);
    if (keyCode == 49) return "Space";
    return "Key " + std::to_string(keyCode);
}

} // namespace jotwing
