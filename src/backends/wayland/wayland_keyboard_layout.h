#pragma once

#include "backends/wayland/keyboard_layout.h"
#include "base/log.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_keyboard;

namespace jotwing {

// The layout of the seat's keyboard, as the compositor hands it to every client with keyboard
// access (wl_keyboard.keymap), over a Wayland connection of its own. The compositor tells an
// unfocused client no modifier state, so the group is the one last reported (the first
// otherwise). Without a keymap (no compositor, or a seat without a keyboard yet) every keysym is
// taken to be there, and the compositor has the last word. Created anywhere; then one thread at a
// time.
class WaylandKeyboardLayout final : public KeyboardLayout {
public:
    explicit WaylandKeyboardLayout(Log& log, std::string display = {});
    ~WaylandKeyboardLayout() override;
    WaylandKeyboardLayout(const WaylandKeyboardLayout&) = delete;
    WaylandKeyboardLayout& operator=(const WaylandKeyboardLayout&) = delete;

    void refresh() override;
    bool known() const override { return hasKeymap(); }
    bool awaitLayout(std::chrono::milliseconds wait) override;
    std::optional<std::uint32_t> keysymFor(std::uint32_t keysym) const override;

    bool hasKeymap() const { return !keysyms_.empty(); }

    // Wayland event handlers.
    void seatCapabilities(std::uint32_t capabilities);
    void keymap(std::uint32_t format, int fd, std::uint32_t size);
    void group(std::uint32_t group);
    void global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);

private:
    bool connect();
    void disconnect();
    void index();

    Log& log_;
    const std::string displayName_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    std::string keymapText_;
    std::uint32_t group_ = 0;
    std::set<std::uint32_t> keysyms_;             // of the group's keys, every level
    std::map<std::uint32_t, std::uint32_t> byCharacter_; // code point → a keysym of the group typing it
};

} // namespace jotwing
