/*
 * Turns a stored key code and modifier bits into the text of a shortcut. Two constant tables are
 * the only data, so the functions share no changing state and need no order of calls. The text is
 * built in layers: the modifiers that are set come first, in table order, then the key name is
 * looked up and added, and the parts are joined with plus signs.
 */
#include "input/hotkey_names.h"

#include "capture/preference_keys.h"

#include <array>
#include <string_view>
#include <utility>

namespace jotwing {

namespace {

using Name = std::pair<std::uint16_t, std::string_view>;

// Every stored key code that has a keysym, named after it.
constexpr Name kNames[] = {
    {0, "A"},         {1, "S"},         {2, "D"},          {3, "F"},           {4, "H"},
    {5, "G"},         {6, "Z"},         {7, "X"},          {8, "C"},           {9, "V"},
    {11, "B"},        {12, "Q"},        {13, "W"},         {14, "E"},          {15, "R"},
    {16, "Y"},        {17, "T"},        {18, "1"},         {19, "2"},          {20, "3"},
    {21, "4"},        {22, "6"},        {23, "5"},         {24, "="},          {25, "9"},
    {26, "7"},        {27, "-"},        {28, "8"},         {29, "0"},          {30, "]"},
    {31, "O"},        {32, "U"},        {33, "["},         {34, "I"},          {35, "P"},
    {36, "Return"},   {37, "L"},        {38, "J"},         {39, "'"},          {40, "K"},
    {41, ";"},        {42, "\\"},       {43, ","},         {44, "/"},          {45, "N"},
    {46, "M"},        {47, "."},        {48, "Tab"},       {49, "Space"},      {50, "`"},
    {51, "Backspace"}, {53, "Escape"},  {54, "Super"},     {55, "Super"},      {56, "Shift"},
    {57, "Caps Lock"}, {58, "Alt"},     {59, "Ctrl"},      {60, "Shift"},      {61, "Alt"},
    {62, "Ctrl"},     {64, "F17"},      {65, "Keypad ."},  {67, "Keypad *"},   {69, "Keypad +"},
    {71, "Clear"},    {72, "Volume Up"}, {73, "Volume Down"}, {74, "Mute"},    {75, "Keypad /"},
    {76, "Keypad Enter"}, {78, "Keypad -"}, {79, "F18"},   {80, "F19"},        {81, "Keypad ="},
    {82, "Keypad 0"}, {83, "Keypad 1"}, {84, "Keypad 2"},  {85, "Keypad 3"},   {86, "Keypad 4"},
    {87, "Keypad 5"}, {88, "Keypad 6"}, {89, "Keypad 7"},  {90, "F20"},        {91, "Keypad 8"},
    {92, "Keypad 9"}, {96, "F5"},       {97, "F6"},        {98, "F7"},         {99, "F3"},
    {100, "F8"},      {101, "F9"},      {103, "F11"},      {105, "F13"},       {106, "F16"},
    {107, "F14"},     {109, "F10"},     {111, "F12"},      {113, "F15"},       {114, "Help"},
    {115, "Home"},    {116, "Page Up"}, {117, "Delete"},   {118, "F4"},        {119, "End"},
    {120, "F2"},      {121, "Page Down"}, {122, "F1"},     {123, "Left"},      {124, "Right"},
    {125, "Down"},    {126, "Up"},
};

// In the order desktops write them.
constexpr std::array<std::pair<std::int64_t, std::string_view>, 4> kModifiers{{
    {StoredModifier::control, "Ctrl"},
    {StoredModifier::alt, "Alt"},
    {StoredModifier::shift, "Shift"},
    {StoredModifier::super, "Super"},
}};

} // namespace

// Scans the table from the front and copies out the first match. Names are not unique: codes 56
// and 60 both give "Shift", so a name cannot be turned back into a code.
std::string keyName(std::uint16_t keyCode) {
    for (const auto& [code, name] : kNames)
        if (code == keyCode) return std::string(name);
    // Codes absent from the table end here, for example 10, which gives "Key 10".
    return "Key " + std::to_string(keyCode);
}

std::vector<std::string> shortcutParts(std::uint16_t keyCode, std::int64_t modifierFlags) {
    std::vector<std::string> parts;
    // The table decides the order of the parts, not the value of the bits: key 123 with Super and
    // Alt set gives "Alt", "Super", "Left".
    for (const auto& [bit, name] : kModifiers)
        if (modifierFlags & bit) parts.emplace_back(name);
    parts.push_back(keyName(keyCode));
    return parts;
}

std::string shortcutText(std::uint16_t keyCode, std::int64_t modifierFlags) {
    std::string text;
    for (const auto& part : shortcutParts(keyCode, modifierFlags)) {
        // A part may hold a plus itself: code 69 with Ctrl gives "Ctrl+Keypad +", so the text
        // cannot simply be split at the plus signs again.
        if (!text.empty()) text += '+';
        text += part;
    }
    return text;
}

} // namespace jotwing
