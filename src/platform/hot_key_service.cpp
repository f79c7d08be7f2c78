#include "platform/hot_key_service.h"

#include <array>
#include <utility>

namespace jotwing {

namespace {
// (stored bit, service bit)
constexpr std::array<std::pair<std::int64_t, std::uint32_t>, 4> kBits{{
    {0x100000, CarbonModifier::command},
    {0x80000, CarbonModifier::option},
    {0x40000, CarbonModifier::control},
    {0x20000, CarbonModifier::shift},
}};
} // namespace

std::uint32_t carbonModifiers(std::int64_t modifierFlags) {
    std::uint32_t bits = 0;
    for (const auto& [stored, carbon] : kBits)
        if (modifierFlags & stored) bits |= carbon;
    return bits;
}

std::int64_t modifierFlagsFromCarbon(std::uint32_t carbon) {
    std::int64_t flags = 0;
    for (const auto& [stored, bit] : kBits)
        if (carbon & bit) flags |= stored;
    return flags;
}

} // namespace jotwing
