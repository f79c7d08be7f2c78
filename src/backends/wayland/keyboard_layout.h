#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace jotwing {

// The keyboard layout the desktop types with: which keysyms some key of it carries. Not
// thread-safe: one thread at a time.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    // Takes in a layout the desktop switched to since the last look.
    virtual void refresh() = 0;
    // Whether the layout is known; while it is not, every keysym is taken to be there.
    virtual bool known() const = 0;
    // Waits, at most `wait`, until the layout is known; whether it is.
    virtual bool awaitLayout(std::chrono::milliseconds wait) = 0;
    // The keysym of the layout that types what `keysym` types (itself, or for example EuroSign
    // for the Unicode keysym of U+20AC); none when no key carries it.
    virtual std::optional<std::uint32_t> keysymFor(std::uint32_t keysym) const = 0;
};

} // namespace jotwing
