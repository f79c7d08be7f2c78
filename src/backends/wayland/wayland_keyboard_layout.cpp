/*
 * Learns which keysyms the compositor's current keyboard layout can type, over a Wayland
 * connection of its own. Events lead from the registry to the seat, from the seat to its keyboard,
 * and from the keyboard to a keymap text and an active group; index() turns these two into lookup
 * tables for keysymFor(). The callbacks run only while refresh() or awaitLayout() dispatches
 * events, so the tables are as fresh as the last such call. The connection is made on first use
 * and, after a failure in refresh(), made again by the next call.
 */
#include "backends/wayland/wayland_keyboard_layout.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace jotwing {

namespace {

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    static_cast<WaylandKeyboardLayout*>(data)->global(registry, name, interface, version);
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    static_cast<WaylandKeyboardLayout*>(data)->seatCapabilities(capabilities);
}
void onSeatName(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener seatListener{onCapabilities, onSeatName};

void onKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    static_cast<WaylandKeyboardLayout*>(data)->keymap(format, fd, size);
}
// These events say nothing about the layout, but libwayland calls through the listener's entries,
// so each one needs a function.
void onEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void onLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void onKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t group) {
    static_cast<WaylandKeyboardLayout*>(data)->group(group);
}
void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
constexpr wl_keyboard_listener keyboardListener{onKeymap, onEnter, onLeave, onKey, onModifiers, onRepeatInfo};

} // namespace

WaylandKeyboardLayout::WaylandKeyboardLayout(Log& log, std::string display) : log_(log), displayName_(std::move(display)) {}

WaylandKeyboardLayout::~WaylandKeyboardLayout() { disconnect(); }

void WaylandKeyboardLayout::global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    // The first seat announced is the one used; later ones are ignored.
    if (seat_ || std::string_view(interface) != wl_seat_interface.name) return;
    // Binds version 4 at most: a compositor that offers 7 gives 4, one that offers 2 gives 2. The
    // keyboard inherits the seat's version, and repeat_info, the last entry of keyboardListener,
    // arrived with version 4.
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 4)));
    wl_seat_add_listener(seat_, &seatListener, this);
}

// Follows a keyboard that appears or goes away. When it goes, the last keymap and its tables stay
// in use until another keymap arrives.
void WaylandKeyboardLayout::seatCapabilities(std::uint32_t capabilities) {
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (keyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &keyboardListener, this);
    } else if (!keyboard && keyboard_) {
        wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
}

// The descriptor belongs to the receiver of this event, so it is closed on every path, also for a
// format or size that is not used. The mapping can go as soon as the text is copied.
void WaylandKeyboardLayout::keymap(std::uint32_t format, int fd, std::uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            // Stops at the terminating null or at size, whichever comes first, so text without a
            // terminator is not read past the mapping.
            keymapText_.assign(static_cast<const char*>(mapped), ::strnlen(static_cast<const char*>(mapped), size));
            ::munmap(mapped, size);
            index();
        } else {
            log_.warning("⚠️ Cannot read the compositor's keyboard layout");
        }
    }
    ::close(fd);
}

void WaylandKeyboardLayout::group(std::uint32_t group) {
    // Modifier events also arrive for plain Shift or Control changes, and compiling the keymap
    // again for each would be wasted work.
    if (group == group_) return;
    group_ = group;
    index();
}

// Rebuilds both tables from the stored text for the active group. They are cleared first, so a
// keymap that does not compile leaves them empty rather than stale.
void WaylandKeyboardLayout::index() {
    keysyms_.clear();
    byCharacter_.clear();
    if (keymapText_.empty()) return;
    // The text is compiled as received, so the include paths and environment settings of this
    // machine are kept out.
    xkb_context* context = xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    xkb_keymap* keymap =
        context ? xkb_keymap_new_from_string(context, keymapText_.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                : nullptr;
    if (!keymap) {
        log_.warning("⚠️ Cannot compile the compositor's keyboard layout");
    } else {
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
            const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
            if (layouts == 0) continue;
            // A key may have fewer layouts than the keymap has groups. In group 1 a key with two
            // layouts uses its second, while a key with one falls back to layout 0.
            const xkb_layout_index_t layout = group_ < layouts ? group_ : 0;
            for (xkb_level_index_t level = 0; level < xkb_keymap_num_levels_for_key(keymap, key, layout); ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
                for (int i = 0; i < n; ++i) {
                    keysyms_.insert(syms[i]);
                    // emplace() keeps the first keysym found for a character, the one on the
                    // lowest keycode and then the lowest level. Keysyms without a character, such
                    // as Shift_L, go into keysyms_ only.
                    if (const std::uint32_t c = xkb_keysym_to_utf32(syms[i])) byCharacter_.emplace(c, syms[i]);
                }
            }
        }
        xkb_keymap_unref(keymap);
    }
    if (context) xkb_context_unref(context);
}

// On failure the objects made so far remain, and the callers run disconnect() to clear them.
// Otherwise the next call would take the set display_ for a working connection.
bool WaylandKeyboardLayout::connect() {
    display_ = wl_display_connect(displayName_.empty() ? nullptr : displayName_.c_str());
    if (!display_) return false;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // The globals, then the seat's capabilities, then the keyboard's keymap.
    for (int i = 0; i < 3; ++i)
        if (wl_display_roundtrip(display_) < 0) return false;
    return true;
}

// Destroys the proxies before the display they belong to. Works on a half-made connection and may
// be repeated, because the pointers are reset; the keymap text and tables are kept.
void WaylandKeyboardLayout::disconnect() {
    if (keyboard_) wl_keyboard_destroy(keyboard_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
    keyboard_ = nullptr;
    seat_ = nullptr;
    registry_ = nullptr;
    display_ = nullptr;
}

void WaylandKeyboardLayout::refresh() {
    if (!display_ && !connect()) {
        disconnect();
        return;
    }
    // A new keyboard (the compositor may add one for the typing session itself) or keymap.
    const bool hadKeyboard = keyboard_ != nullptr;
    if (wl_display_roundtrip(display_) < 0) {
        disconnect();
        return;
    }
    // The round trip above may have only just announced the keyboard and sent the request for it;
    // its keymap comes with the next one.
    if (!hadKeyboard && keyboard_) wl_display_roundtrip(display_);
}

bool WaylandKeyboardLayout::awaitLayout(std::chrono::milliseconds wait) {
    if (!display_ && !connect()) {
        disconnect();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!hasKeymap()) {
        // Worked out again on each pass, so events that bring no keymap do not extend the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
        // Requests still in the buffer must go out before the sleep, or the compositor would not
        // know to answer them.
        wl_display_flush(display_);
        pollfd p{wl_display_get_fd(display_), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
            if (wl_display_read_events(display_) < 0) return false;
        } else {
            // A successful prepare_read must be followed by a read or a cancel, so a timeout or
            // failed poll gives up the read here.
            wl_display_cancel_read(display_);
        }
        if (wl_display_dispatch_pending(display_) < 0) return false;
        // A keyboard that just appeared sends its keymap after the request for it.
        if (keyboard_ && !hasKeymap() && wl_display_roundtrip(display_) < 0) return false;
    }
    return true;
}

// Finds the keysym under which the layout offers the same key or character. Asked for 0x1000451,
// the Unicode form of U+0451, on a layout that carries Cyrillic_io, it returns Cyrillic_io, since
// both stand for that character. With no keymap known the keysym comes back unchanged; none means
// that the layout lacks it.
std::optional<std::uint32_t> WaylandKeyboardLayout::keysymFor(std::uint32_t keysym) const {
    if (!hasKeymap() || keysyms_.contains(keysym)) return keysym;
    if (const std::uint32_t c = xkb_keysym_to_utf32(keysym)) {
        if (const auto it = byCharacter_.find(c); it != byCharacter_.end()) return it->second;
    }
    return std::nullopt;
}

} // namespace jotwing
