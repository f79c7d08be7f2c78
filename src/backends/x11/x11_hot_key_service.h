#pragma once

#include "backends/x11/x11_keyboard_mapping.h"
#include "base/log.h"
#include "platform/hot_key_service.h"

#include <xcb/xcb.h>

#include <map>
#include <optional>

namespace jotwing {

// Hot keys as passive key grabs on the root window of an X connection. Each
// registration grabs its combination four times over (with and without Caps Lock and NumLock,
// and Scroll Lock where it is a modifier), so the lock keys do not matter. A grab that the
// server refuses because another client holds it is `HotKeyError::taken`. Every grab is
// released on unregistering and when the service is destroyed. With `freezeKeyboard` the grabs
// hold the keyboard at a press until the connection's owner lets it go (X11GrabConnection does).
// Main thread only; presses are handed in by whoever reads the connection's events.
class X11HotKeyService final : public HotKeyService {
public:
    X11HotKeyService(xcb_connection_t* connection, xcb_window_t root, const X11KeyboardMapping& mapping, Log& log,
                     bool freezeKeyboard = false);
    ~X11HotKeyService() override;
    X11HotKeyService(const X11HotKeyService&) = delete;
    X11HotKeyService& operator=(const X11HotKeyService&) = delete;

    HotKeyRegistration registerHotKey(std::uint16_t keyCode, HotKeyModifiers modifiers, HotKeyID id) override;
    void unregisterHotKey(HotKeyRef ref) override;
    HotKeyHandlerInstallation installHandler(PressHandler handler) override;
    void removeHandler(HotKeyHandlerRef ref) override;
    std::string_view mechanism() const override { return "X11 key grab"; }

    // A key press read from the connection; true when it belongs to a registration (and must go
    // no further).
    bool handleKeyPress(const xcb_key_press_event_t& event);
    // The layout changed: every registration is grabbed again on the keycode that now carries it.
    void keyboardMappingChanged();

private:
    struct Grab {
        HotKeyID id;
        std::uint16_t virtualKey = 0;
        std::uint16_t modifiers = 0; // X core masks
        std::optional<xcb_keycode_t> keycode; // while grabbed
        std::uint16_t lockMasks = 0;          // the lock masks it was grabbed with
    };

    HotKeyError grab(Grab& grab);
    void release(Grab& grab);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    const X11KeyboardMapping& mapping_;
    Log& log_;
    bool freezeKeyboard_;
    std::map<HotKeyRef, Grab> grabs_;
    std::map<HotKeyHandlerRef, PressHandler> handlers_;
    std::uint64_t nextRef_ = 1;
};

} // namespace jotwing
