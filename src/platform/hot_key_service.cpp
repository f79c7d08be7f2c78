/*
 * Translates hot key errors into words and modifiers between stored bits and flags. Both
 * directions walk the same table, so a new modifier needs just one row there.
 */
#include "platform/hot_key_service.h"

#include <array>
#include <utility>

namespace jotwing {

namespace {
// (stored bit, flag); the stored bits are StoredModifier's.
constexpr std::array<std::pair<std::int64_t, HotKeyModifiers>, 4> kBits{{
    {0x100000, HotKeyModifiers::super},
    {0x80000, HotKeyModifiers::alt},
    {0x40000, HotKeyModifiers::control},
    {0x20000, HotKeyModifiers::shift},
}};
} // namespace

std::string_view hotKeyErrorName(HotKeyError error) {
    switch (error) {
    case HotKeyError::none: return "none";
    case HotKeyError::internal: return "refused by the window system";
    case HotKeyError::taken: return "taken";
    case HotKeyError::noSuchKey: return "no such key";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

// For example, 0x120000 holds 0x100000 and 0x20000 and gives super and shift.
HotKeyModifiers hotKeyModifiers(std::int64_t stored) {
    HotKeyModifiers flags = HotKeyModifiers::none;
    for (const auto& [bit, flag] : kBits)
        if (stored & bit) flags = flags | flag;
    return flags;
}

// Starts from zero, so bits outside the table do not survive a round trip.
std::int64_t storedModifiers(HotKeyModifiers modifiers) {
    std::int64_t stored = 0;
    for (const auto& [bit, flag] : kBits)
        if (has(modifiers, flag)) stored |= bit;
    return stored;
}

} // namespace jotwing
