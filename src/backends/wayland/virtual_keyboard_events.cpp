/*
 * Types through a virtual keyboard of the Wayland compositor, with a keymap that is extended and
 * uploaded as new characters need keys. lockTarget(), expectText() and beginRun() open the
 * connection if needed; postKey() and postText() then make sure of the keymap, check the focus,
 * send and flush. endRun() releases what is still held, and closes the connection unless a target
 * stays locked. They share the connection, the keymap, the held keys and broken_, which a failure
 * sets and which stops further typing until the connection is closed.
 */
#include "backends/wayland/virtual_keyboard_events.h"

#include "backends/wayland/wayland_globals.h"
#include "base/utf8.h"

#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace jotwing {

namespace {

constexpr std::uint32_t kKeymapFormatXkbV1 = 1; // wl_keyboard.keymap_format.xkb_v1
constexpr char kManager[] = "zwp_virtual_keyboard_manager_v1";

} // namespace

struct VirtualKeyboardEvents::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    // False until the compositor has taken a keymap. The protocol makes a key sent before that an
    // error, so the senders test this first.
    bool keymapSent = false;

    // Goes from the derived objects back to the display, which must outlive its proxies. Null
    // members are skipped, so a half-opened connection is cleaned up too.
    ~Connection() {
        if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager) zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat) wl_seat_destroy(seat);
        if (registry) wl_registry_destroy(registry);
        if (display) {
            // Sends the destroy requests still in the buffer before the socket closes.
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }
};

namespace {

// Takes the first seat and the first manager announced and leaves later ones alone. Version 1 can
// be bound whatever version the compositor announces.
void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* c = static_cast<VirtualKeyboardEvents::Connection*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !c->seat)
        c->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, kManager) == 0 && !c->manager)
        c->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
// Empty but needed: libwayland aborts when an event meets a null listener entry.
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

// `data` points to a local variable of roundtrip(), which therefore destroys the callback on each
// way out.
void onDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }
constexpr wl_callback_listener kCallbackListener{onDone};

} // namespace

bool VirtualKeyboardEvents::offered(const char* display) {
    const auto globals = WaylandGlobals::read(display);
    return globals && offeredBy(*globals);
}

// Both are needed, since the manager creates a keyboard for a given seat.
bool VirtualKeyboardEvents::offeredBy(const WaylandGlobals& globals) {
    return globals.version(kManager) && globals.version(wl_seat_interface.name);
}

VirtualKeyboardEvents::VirtualKeyboardEvents(Log& log, Options options) : log_(log), options_(options) {
    // A verdict given in the options is taken as it is; otherwise the compositor is asked once,
    // here.
    available_ = options_.offered ? *options_.offered : offered(options_.display);
    if (!available_) log_.warning("❌ Flow Mode typing unavailable: the compositor offers no virtual keyboard");
}

VirtualKeyboardEvents::~VirtualKeyboardEvents() { close(); }

// Logs only the first cause; errors that follow from it stay silent while broken_ is set. The
// false result lets callers return the call directly.
bool VirtualKeyboardEvents::failed(const std::string& why) {
    if (!broken_) log_.error("❌ Typing stopped: " + why);
    broken_ = true;
    return false;
}

bool VirtualKeyboardEvents::open() {
    // A broken connection is not replaced here: the result stays false until close() has dropped
    // it.
    if (connection_) return !broken_;
    broken_ = false;
    auto c = std::make_unique<Connection>();
    c->display = wl_display_connect(options_.display);
    if (!c->display) {
        // connection_ is still null here, so the next open() tries again.
        broken_ = true;
        log_.error("❌ Typing unavailable: cannot connect to the Wayland compositor");
        return false;
    }
    connection_ = std::move(c);
    connection_->registry = wl_display_get_registry(connection_->display);
    wl_registry_add_listener(connection_->registry, &kRegistryListener, connection_.get());
    // Globals arrive as events. After this round trip the first announcements are all in, so a
    // seat or manager not seen by then is not offered.
    if (!roundtrip()) return false;
    if (!connection_->seat || !connection_->manager) return failed("the compositor offers no virtual keyboard");
    connection_->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection_->manager, connection_->seat);
    // A new keyboard has no keymap at the compositor, so the local table starts anew as well.
    keymap_ = VirtualKeymap();
    keymap_.ensure({XKB_KEY_BackSpace}); // for the corrections; uploaded with the first characters
    return true;
}

void VirtualKeyboardEvents::close() {
    // A compositor that sees the connection end may drop the key strokes it has not read yet: the
    // last characters of a run are in when it has answered.
    if (connection_ && !broken_ && connection_->keymapSent) roundtrip();
    keysDown_.clear();
    shiftHeld_ = false;
    connection_.reset(); // the compositor releases whatever the keyboard still held
    broken_ = false;
}

// Pushes the buffered requests out, then looks for an error already reported. It does not wait
// until the keys are handled; that is what roundtrip() is for.
bool VirtualKeyboardEvents::flush() {
    wl_display* d = connection_->display;
    for (;;) {
        if (wl_display_flush(d) >= 0) break;
        // EAGAIN means that the socket buffer is full: wait until it takes data, then go on. Other
        // errors are final.
        if (errno != EAGAIN) return failed(std::string("the compositor went away (") + std::strerror(errno) + ")");
        pollfd p{wl_display_get_fd(d), POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(options_.roundtripTimeout.count())) <= 0)
            return failed("the compositor takes no more key strokes");
    }
    // What the compositor answered meanwhile: a protocol error ends the connection.
    if (wl_display_prepare_read(d) == 0) {
        // A successful prepare_read must be followed by one read or one cancel. Polling with a
        // time-out of 0 only looks for waiting bytes, so typing is not held up.
        pollfd p{wl_display_get_fd(d), POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) wl_display_read_events(d);
        else wl_display_cancel_read(d);
    }
    wl_display_dispatch_pending(d);
    if (const int error = wl_display_get_error(d))
        return failed(std::string("the compositor ended the connection (") + std::strerror(error) + ")");
    return true;
}

// Like wl_display_roundtrip(), but with a deadline. The compositor handles requests in order, so
// its answer to the sync shows that everything sent before has been processed.
bool VirtualKeyboardEvents::roundtrip() {
    wl_display* d = connection_->display;
    bool done = false;
    wl_callback* callback = wl_display_sync(d);
    wl_callback_add_listener(callback, &kCallbackListener, &done);
    const auto deadline = Clock::now() + options_.roundtripTimeout;
    bool ok = true;
    while (!done && ok) {
        if (wl_display_dispatch_pending(d) < 0) {
            ok = false;
            break;
        }
        if (done) break;
        // Events are already queued in this case; the next turn dispatches them before trying to
        // read again.
        if (wl_display_prepare_read(d) != 0) continue;
        if (wl_display_flush(d) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(d);
            ok = false;
            break;
        }
        // Worked out anew at each turn, so unrelated events cannot stretch the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{wl_display_get_fd(d), POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            wl_display_cancel_read(d);
            wl_callback_destroy(callback);
            return failed("the compositor did not answer within " + std::to_string(options_.roundtripTimeout.count()) + " ms");
        }
        if (wl_display_read_events(d) < 0) ok = false;
    }
    wl_callback_destroy(callback);
    if (!ok || wl_display_get_error(d)) {
        // The display's stored error is preferred; errno stands in when there is none.
        const int error = wl_display_get_error(d);
        return failed(std::string("the compositor ended the connection (") + std::strerror(error ? error : errno) + ")");
    }
    return true;
}

bool VirtualKeyboardEvents::upload() {
    const std::string text = keymap_.text();
    // Without MFD_ALLOW_SEALING the seals set below would be refused.
    const int fd = ::memfd_create("jotwing-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return failed(std::string("cannot make the keymap (") + std::strerror(errno) + ")");
    const std::size_t size = text.size() + 1; // with its terminating NUL, as the compositor reads it
    bool written = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    // pwrite may write only a part, so the loop goes on at `done`. A failed ftruncate skips it and
    // ends in the same error branch.
    for (std::size_t done = 0; written && done < size;) {
        const ssize_t n = ::pwrite(fd, text.c_str() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    if (!written) {
        ::close(fd);
        return failed(std::string("cannot write the keymap (") + std::strerror(errno) + ")");
    }
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    // libwayland duplicates the descriptor while it queues the request, so ours can be closed
    // right after. The seals come first: the shared memory can neither change nor shrink once the
    // compositor has it.
    zwp_virtual_keyboard_v1_keymap(connection_->keyboard, kKeymapFormatXkbV1, fd, static_cast<std::uint32_t>(size));
    ::close(fd);
    ++uploads_;
    // The compositor has taken it (or refused it, which ends the connection) before any key of it.
    if (!roundtrip()) {
        log_.error("❌ The compositor did not take the keymap for " + std::to_string(keymap_.size()) + " keys");
        return false;
    }
    connection_->keymapSent = true;
    // Sent again so that a Shift held across the upload also applies under the new keymap.
    if (shiftHeld_) modifiers(VirtualKeymap::shiftMask);
    return true;
}

bool VirtualKeyboardEvents::ensure(const std::vector<std::uint32_t>& keysyms) {
    if (!connection_ || broken_) return false;
    // The table is extended before keymapSent is looked at, so the first upload carries the
    // backspace and the requested keysyms together.
    if (keymap_.ensure(keysyms) || !connection_->keymapSent) return upload();
    return true;
}

// XKB keycodes lie 8 above the codes the protocol carries: 50 goes out as 42. The time counts
// milliseconds from start_.
void VirtualKeyboardEvents::key(std::uint32_t keycode, bool down) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    zwp_virtual_keyboard_v1_key(connection_->keyboard, static_cast<std::uint32_t>(ms), keycode - 8,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

// The zeros are the latched modifiers, the locked modifiers and the layout group.
void VirtualKeyboardEvents::modifiers(std::uint32_t depressed) {
    zwp_virtual_keyboard_v1_modifiers(connection_->keyboard, depressed, 0, 0, 0);
}

// Sends no key: `posted` means here that the caller may go ahead, which is always so without a
// target.
KeyEventStatus VirtualKeyboardEvents::checkFocus() {
    if (!target_) return KeyEventStatus::posted;
    // WORKAROUND: sway offers no way to send a key to one window only. Asked right before each
    // key stroke, the focus can still move in the moment between sway's answer and its handling
    // of the key: that one key stroke may reach the new window, and the run stops at the next.
    const auto focused = focus_ ? focus_->focusedId() : std::nullopt;
    // The round trip tells two cases apart: the compositor is gone, or it still runs and only
    // sway's focus answer is missing.
    if (!focused) {
        if (!roundtrip()) return KeyEventStatus::unavailable; // the compositor itself is gone (logged)
        log_.warning("⚠️ sway no longer says which window has the focus - typing stopped");
        return KeyEventStatus::focusChanged;
    }
    return *focused == *target_ ? KeyEventStatus::posted : KeyEventStatus::focusChanged;
}

KeyEventStatus VirtualKeyboardEvents::lockTarget() {
    if (!available_) return KeyEventStatus::unavailable;
    // While this is set, endRun() keeps a working connection open, so the next run can use the
    // same keyboard and keymap.
    locked_ = true;
    if (!open()) return KeyEventStatus::unavailable;
    if (!focus_) focus_ = SwayFocus::connect(options_.swaySocket);
    const auto focused = focus_ ? focus_->focusedId() : std::nullopt;
    if (focused) target_ = *focused;
    else log_.debug("🌊 The compositor does not say which window has the focus: typing follows the focus");
    return KeyEventStatus::posted;
}

void VirtualKeyboardEvents::unlockTarget() {
    locked_ = false;
    target_.reset();
    // During a run the closing is left to endRun(), which then finds locked_ false.
    if (!inRun_) close();
}

// Gathers the keysyms of the whole text for one upload, where typing alone could bring an upload
// and a round trip for each new character. The result of ensure() can be dropped: a failed upload
// sets broken_, and the next post reports it.
void VirtualKeyboardEvents::expectText(std::string_view text) {
    if (!available_ || !open()) return;
    std::vector<std::uint32_t> keysyms;
    for (const auto& character : graphemeClusters(text))
        for (const auto keysym : keysymsOfCharacter(character)) keysyms.push_back(keysym);
    ensure(keysyms);
}

// Keeps a connection that lockTarget() or expectText() opened, along with its uploaded keymap.
KeyEventStatus VirtualKeyboardEvents::beginRun() {
    if (!available_) return KeyEventStatus::unavailable;
    if (!open()) return KeyEventStatus::unavailable;
    inRun_ = true;
    shiftHeld_ = false;
    pacer_.start();
    return KeyEventStatus::posted;
}

void VirtualKeyboardEvents::endRun() {
    if (!available_) return;
    inRun_ = false;
    if (connection_ && !broken_ && connection_->keymapSent) {
        // Released by the keycodes stored at the press, with Shift last, so that nothing stays
        // held when the connection is kept for another run.
        for (const auto& [virtualKey, keycode] : keysDown_) key(keycode, false);
        if (shiftHeld_) {
            key(VirtualKeymap::shiftKeycode, false);
            modifiers(0);
        }
        flush();
    }
    keysDown_.clear();
    shiftHeld_ = false;
    if (!locked_ || broken_) close(); // a broken keyboard is not used again
}

// Shift comes first, then releases, then presses. An event that changes nothing, such as the
// release of a key that is not down, sends nothing and counts as posted.
KeyEventStatus VirtualKeyboardEvents::postKey(std::uint16_t virtualKey, bool keyDown) {
    if (!available_ || !connection_ || broken_) return KeyEventStatus::unavailable;
    // Both codes drive one Shift state: with 56 down, a press of 60 sends nothing, and the first
    // release of either lifts it.
    if (virtualKey == 56 || virtualKey == 60) {
        if (keyDown == shiftHeld_) return KeyEventStatus::posted;
        // Adds no keysym, but uploads the keymap if none has been taken yet.
        if (!ensure({})) return KeyEventStatus::unavailable;
        // Only a press depends on the focus. A release must go out even after the focus moved, or
        // Shift would stay held.
        if (keyDown) {
            if (const auto status = checkFocus(); status != KeyEventStatus::posted) return status;
        }
        key(VirtualKeymap::shiftKeycode, keyDown);
        modifiers(keyDown ? VirtualKeymap::shiftMask : 0);
        shiftHeld_ = keyDown;
        return flush() ? KeyEventStatus::posted : KeyEventStatus::unavailable;
    }
    if (!keyDown) {
        const auto it = keysDown_.find(virtualKey);
        if (it == keysDown_.end()) return KeyEventStatus::posted;
        // The stored keycode is used because Shift may have changed since the press: a letter
        // pressed with Shift and released without it would now give another keysym, and the first
        // key would stay down.
        key(it->second, false);
        keysDown_.erase(it);
        return flush() ? KeyEventStatus::posted : KeyEventStatus::unavailable;
    }
    const auto keysym = keysymOfVirtualKey(virtualKey, shiftHeld_);
    if (!keysym) {
        log_.warning("⚠️ No key for virtual key code " + std::to_string(virtualKey));
        // The unknown key is skipped, and the run goes on as long as the focus holds.
        return checkFocus();
    }
    if (!ensure({*keysym})) return KeyEventStatus::unavailable;
    // Asked after ensure(), whose upload waits for the compositor: the focus could move during
    // that wait.
    if (const auto status = checkFocus(); status != KeyEventStatus::posted) return status;
    const auto keycode = keymap_.keycodeOf(*keysym);
    if (!keycode) return KeyEventStatus::unavailable;
    key(*keycode, true);
    keysDown_[virtualKey] = *keycode;
    return flush() ? KeyEventStatus::posted : KeyEventStatus::unavailable;
}

// Presses and releases the character's keysyms in turn, with one focus check before them and one
// flush after them. A character of several keysyms is thus not cut short by a focus change seen
// halfway. Nothing stays held, so keysDown_ is not touched.
KeyEventStatus VirtualKeyboardEvents::postText(std::string_view character) {
    if (!available_ || !connection_ || broken_) return KeyEventStatus::unavailable;
    const auto keysyms = keysymsOfCharacter(character);
    if (keysyms.empty()) {
        log_.warning("⚠️ Cannot type a control character");
        return checkFocus();
    }
    if (!ensure(keysyms)) return KeyEventStatus::unavailable;
    if (const auto status = checkFocus(); status != KeyEventStatus::posted) return status;
    for (const auto keysym : keysyms) {
        const auto keycode = keymap_.keycodeOf(keysym);
        if (!keycode) return KeyEventStatus::unavailable;
        key(*keycode, true);
        key(*keycode, false);
    }
    return flush() ? KeyEventStatus::posted : KeyEventStatus::unavailable;
}

void VirtualKeyboardEvents::pause(std::chrono::microseconds interval) { pacer_.pause(interval); }

} // namespace jotwing
