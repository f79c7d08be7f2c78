/*
 * Translates modifier keys between the bits shortcuts are stored with and the bits the hot-key
 * service registers with; both directions walk the one table `kBits`, so command plus shift,
 * 0x120000, becomes 0x300, and 0x300 becomes 0x120000 again.
 */
#include "platform/hot_key_service.h"

#include <array>
#include <utility>

namespace jotwing {

namespace {
// (stored bit, service bit)
constexpr std::array<std::pair<std::int64_t, std::uint32_t>, 4> kBits{{
    {0x100000, HotKeyModifier::command},
    {0x80000, HotKeyModifier::option},
    {0x40000, HotKeyModifier::control},
    {0x20000, HotKeyModifier::shift},
}};
} // namespace

std::uint32_t hotKeyModifiers(std::int64_t modifierFlags) {
    std::uint32_t bits = 0;
    for (const auto& [stored, bit] : kBits)
        if (modifierFlags & stored) bits |= bit;
    return bits;
}

std::int64_t modifierFlagsFromHotKeyService(std::uint32_t serviceBits) {
    std::int64_t flags = 0;
    for (const auto& [stored, bit] : kBits)
        if (serviceBits & bit) flags |= stored;
    return flags;
}

} // namespace jotwing
