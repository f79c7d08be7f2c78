#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace jotwing {

// The number a hot key is registered with; the handler is told it on every press.
struct HotKeyID {
    std::uint32_t number = 0;
    bool operator==(const HotKeyID&) const = default;
};

// The modifiers a registration asks for, as flags.
enum class HotKeyModifiers : std::uint32_t {
    none = 0,
    shift = 1u << 0,
    control = 1u << 1,
    alt = 1u << 2,
    super = 1u << 3,
};
constexpr HotKeyModifiers operator|(HotKeyModifiers a, HotKeyModifiers b) {
    return HotKeyModifiers(std::uint32_t(a) | std::uint32_t(b));
}
constexpr HotKeyModifiers operator&(HotKeyModifiers a, HotKeyModifiers b) {
    return HotKeyModifiers(std::uint32_t(a) & std::uint32_t(b));
}
constexpr bool has(HotKeyModifiers set, HotKeyModifiers m) { return (set & m) != HotKeyModifiers::none; }

enum class HotKeyError {
    none,
    internal,  // the window system failed otherwise
    taken,     // the shortcut is held (here or by another program)
    noSuchKey, // no such key on this keyboard
};
std::string_view hotKeyErrorName(HotKeyError error);

// The stored modifier bits (StoredModifier) as flags, bit by bit; other bits are ignored. And back.
HotKeyModifiers hotKeyModifiers(std::int64_t storedModifiers);
std::int64_t storedModifiers(HotKeyModifiers modifiers);

using HotKeyRef = std::uint64_t;
using HotKeyHandlerRef = std::uint64_t;

struct HotKeyRegistration {
    HotKeyError error = HotKeyError::none;
    std::optional<HotKeyRef> ref; // set exactly when `error` is none
};

struct HotKeyHandlerInstallation {
    HotKeyError error = HotKeyError::none;
    std::optional<HotKeyHandlerRef> ref;
};

// System-wide hot keys: a registered combination is delivered to this process whichever
// application has the focus, and no longer reaches that application. Key codes are the stored
// virtual key codes; modifiers must match exactly (lock keys
// aside). Main thread only; the handler is called on the main thread.
class HotKeyService {
public:
    using PressHandler = std::function<void(HotKeyID)>;

    virtual ~HotKeyService() = default;
    virtual HotKeyRegistration registerHotKey(std::uint16_t keyCode, HotKeyModifiers modifiers, HotKeyID id) = 0;
    virtual void unregisterHotKey(HotKeyRef ref) = 0;
    // The one handler of presses of every registered hot key. Presses while none is installed
    // are dropped.
    virtual HotKeyHandlerInstallation installHandler(PressHandler handler) = 0;
    virtual void removeHandler(HotKeyHandlerRef ref) = 0;
    // What registers the hot keys, as the log names it ("X11 key grab").
    virtual std::string_view mechanism() const { return "hot key service"; }
};

} // namespace jotwing
