#pragma once

#include "backends/wayland/wayland_globals.h"

#include "backends/wayland/sway_focus.h"
#include "backends/wayland/virtual_keymap.h"
#include "base/log.h"
#include "base/stroke_pacer.h"
#include "platform/keyboard_events.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace jotwing {

// Synthetic key strokes through a virtual keyboard of the wlroots compositors
// (zwp_virtual_keyboard_v1), on a Wayland connection of its own made on the typing thread. The
// keyboard has a keymap of ours that holds exactly the keysyms the text needs (so any Unicode
// character types, whatever the user's layout), uploaded again (and settled by a round trip) when
// a character needs a key it lacks. One keyboard serves a whole lock (or a run without one).
// Modifier keys the user still holds do not matter: the compositor gives the window our
// keyboard's modifiers with our keys. A keymap the compositor refuses, or a compositor that went
// away, stops the run (`unavailable`, logged) and nothing is sent again.
// The locked target is the window that had the focus, as sway reports it (SWAYSOCK); on other
// compositors there is none to lock, and the Flow Mode controller's own focus checks stop a run.
// Constructed on any thread; everything else on one worker thread at a time.
class VirtualKeyboardEvents final : public KeyboardEvents {
public:
    struct Options {
        const char* display = nullptr;    // null: $WAYLAND_DISPLAY
        const char* swaySocket = nullptr; // null: $SWAYSOCK
        std::chrono::milliseconds roundtripTimeout{2000};
        // Whether the compositor offers the virtual keyboard, where the caller knows already;
        // none: asked of the compositor.
        std::optional<bool> offered;
    };

    // Whether the compositor at `display` offers the virtual keyboard (and a seat).
    static bool offered(const char* display = nullptr);
    static bool offeredBy(const WaylandGlobals& globals);

    explicit VirtualKeyboardEvents(Log& log) : VirtualKeyboardEvents(log, Options{}) {}
    VirtualKeyboardEvents(Log& log, Options options);
    ~VirtualKeyboardEvents() override;
    VirtualKeyboardEvents(const VirtualKeyboardEvents&) = delete;
    VirtualKeyboardEvents& operator=(const VirtualKeyboardEvents&) = delete;

    bool available() const override { return available_; }
    std::string unavailableReason() const override {
        return "it needs a compositor that offers a virtual keyboard, such as sway";
    }
    KeyEventStatus lockTarget() override;
    void unlockTarget() override;
    void expectText(std::string_view text) override;
    KeyEventStatus beginRun() override;
    void endRun() override;
    KeyEventStatus postKey(std::uint16_t virtualKey, bool keyDown) override;
    KeyEventStatus postText(std::string_view character) override;
    void pause(std::chrono::microseconds interval) override;

    // For tests: how many keymaps this keyboard uploaded.
    std::size_t keymapUploads() const { return uploads_; }

    struct Connection;

private:
    using Clock = std::chrono::steady_clock;

    // The connection and keyboard of this lock or run; false (logged) when there is none.
    bool open();
    void close();
    bool failed(const std::string& why);
    // Makes sure the keymap holds `keysyms`, uploading it again when it changed.
    bool ensure(const std::vector<std::uint32_t>& keysyms);
    bool upload();
    bool roundtrip();
    bool flush();
    KeyEventStatus checkFocus();
    void key(std::uint32_t keycode, bool down);
    void modifiers(std::uint32_t depressed);

    Log& log_;
    const Options options_;
    bool available_ = false;

    std::unique_ptr<Connection> connection_;
    bool broken_ = false;   // this lock's or run's connection failed: nothing more is sent
    bool inRun_ = false;
    bool locked_ = false;
    VirtualKeymap keymap_;
    std::size_t uploads_ = 0;
    bool shiftHeld_ = false;
    std::map<std::uint16_t, std::uint32_t> keysDown_; // virtual key -> keycode
    std::unique_ptr<SwayFocus> focus_;
    std::optional<std::int64_t> target_;
    StrokePacer pacer_;
    Clock::time_point start_ = Clock::now();
};

} // namespace jotwing
