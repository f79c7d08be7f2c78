#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// The keysyms of one user-perceived character (UTF-8) as a virtual keyboard types them: one per
// code point, a line feed, carriage return or CR LF pair is one Return, a tab is Tab; other
// control characters have none.
std::vector<std::uint32_t> keysymsOfCharacter(std::string_view character);

// The keysym a virtual key code of the stored encoding types, with or without Shift on the US
// layout (the Delete key erases backwards: BackSpace); none for a code without one.
std::optional<std::uint32_t> keysymOfVirtualKey(std::uint16_t virtualKey, bool shifted);

// A keymap of our own for a virtual keyboard, holding exactly the keysyms that the text being
// typed needs, one key each, plus Shift. Every key carries its keysym on both levels, so that a
// key typed with Shift held (as the US table does for capitals) still gives that keysym and Shift
// counts as used. Keycodes stay within 9..255, the range X clients (through Xwayland) can read;
// when they are all taken, the keysym used longest ago gives up its key. Any thread, one at a time.
class VirtualKeymap {
public:
    static constexpr std::uint32_t shiftKeycode = 9;
    static constexpr std::uint32_t firstKeycode = 10;
    static constexpr std::uint32_t lastKeycode = 255;
    static constexpr std::uint32_t shiftMask = 1; // the real modifier Shift

    // Makes room for `keysyms` (the first ones first when they do not all fit); true when the
    // keymap changed and must be uploaded again.
    bool ensure(const std::vector<std::uint32_t>& keysyms);
    // The keycode (xkb: evdev + 8) that carries `keysym`, marking it used; none when absent.
    std::optional<std::uint32_t> keycodeOf(std::uint32_t keysym);
    std::size_t size() const { return keycodes_.size(); }

    // The keymap in the xkb text format (XKB_KEYMAP_FORMAT_TEXT_V1).
    std::string text() const;

private:
    struct Slot {
        std::uint32_t keycode = 0;
        std::uint64_t lastUse = 0;
    };
    std::map<std::uint32_t, Slot> keycodes_; // keysym -> its key
    std::uint64_t uses_ = 0;
};

} // namespace jotwing
