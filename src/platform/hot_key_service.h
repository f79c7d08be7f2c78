#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace jotwing {

// The identifier a hot key is registered with: a four-character signature and a number.
struct HotKeyID {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
    bool operator==(const HotKeyID&) const = default;
};

// A four-character code, big-endian: fourCharCode("JWHK").
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// The hot-key service's own modifier bits, in which registrations are made.
namespace HotKeyModifier {
inline constexpr std::uint32_t command = 0x100;
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t option = 0x800;
inline constexpr std::uint32_t control = 0x1000;
} // namespace HotKeyModifier

// Error numbers of the hot-key service.
namespace HotKeyError {
inline constexpr int none = 0;
inline constexpr int internal = -9868;  // the window system failed otherwise
inline constexpr int exists = -9878;    // the shortcut is taken (here or by another program)
inline constexpr int invalid = -9879;   // no such key on this keyboard
} // namespace HotKeyError

// The stored modifier bits (shift 0x20000, control 0x40000, option 0x80000, command 0x100000)
// as the service's bits, bit by bit; other bits are ignored. And back.
std::uint32_t hotKeyModifiers(std::int64_t modifierFlags);
std::int64_t modifierFlagsFromHotKeyService(std::uint32_t hotKeyModifiers);

using HotKeyRef = std::uint64_t;
using HotKeyHandlerRef = std::uint64_t;

struct HotKeyRegistration {
    int error = HotKeyError::none;
    std::optional<HotKeyRef> ref; // set exactly when `error` is none
};

struct HotKeyHandlerInstallation {
    int error = HotKeyError::none;
    std::optional<HotKeyHandlerRef> ref;
};

// System-wide hot keys: a registered combination is delivered to this process whichever
// application has the focus, and no longer reaches that application. Key codes are the stored
// virtual key codes; modifiers are `HotKeyModifier` bits and must match exactly (lock keys
// aside). Main thread only; the handler is called on the main thread.
class HotKeyService {
public:
    using PressHandler = std::function<void(HotKeyID)>;

    virtual ~HotKeyService() = default;
    virtual HotKeyRegistration registerHotKey(std::uint16_t keyCode, std::uint32_t hotKeyModifiers, HotKeyID id) = 0;
    virtual void unregisterHotKey(HotKeyRef ref) = 0;
    // The one handler of presses of every registered hot key. Presses while none is installed
    // are dropped.
    virtual HotKeyHandlerInstallation installHandler(PressHandler handler) = 0;
    virtual void removeHandler(HotKeyHandlerRef ref) = 0;
    // What registers the hot keys, as the log names it ("X11 key grab").
    virtual std::string_view mechanism() const { return "hot key service"; }
};

} // namespace jotwing
