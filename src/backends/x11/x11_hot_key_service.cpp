/*
 * Turns hotkey registrations into key grabs on the X server and matches incoming presses against
 * them. registerHotKey() stores an entry in `grabs_` only after grab() has got all its lock
 * variants; handleKeyPress() searches those entries and calls the installed handlers. An entry
 * keeps the keycode and lock masks it was grabbed with, and both release() and the matching go by
 * these, not by the current mapping, until keyboardMappingChanged() renews them.
 */
#include "backends/x11/x11_hot_key_service.h"

#include "backends/x11/x11_key_table.h"
#include "base/xcb_reply.h"

#include <string>
#include <vector>

namespace jotwing {

namespace {

constexpr std::uint8_t kBadAccess = 10;
// The eight modifier bits of an event's state; the mouse buttons sit above them and must not spoil
// the match.
constexpr std::uint16_t kCoreModifiers = 0xFF;

// Every combination of the lock masks: the base grab and its variants.
std::vector<std::uint16_t> lockVariants(std::uint16_t lockMasks) {
    std::vector<std::uint16_t> bits;
    for (std::uint16_t bit = 1; bit <= 0x80; bit <<= 1)
        if (lockMasks & bit) bits.push_back(bit);
    std::vector<std::uint16_t> variants;
    // Each subset number picks bits by position: lock masks 0x12 give the bits 0x02 and 0x10, and
    // subsets 0 to 3 give 0, 0x02, 0x10 and 0x12. Without lock masks the single variant 0 remains.
    for (std::uint32_t subset = 0; subset < (1u << bits.size()); ++subset) {
        std::uint16_t mask = 0;
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (subset & (1u << i)) mask |= bits[i];
        variants.push_back(mask);
    }
    return variants;
}

} // namespace

X11HotKeyService::X11HotKeyService(xcb_connection_t* connection, xcb_window_t root, const X11KeyboardMapping& mapping,
                                   Log& log, bool freezeKeyboard)
    : connection_(connection), root_(root), mapping_(mapping), log_(log), freezeKeyboard_(freezeKeyboard) {}

X11HotKeyService::~X11HotKeyService() {
    for (auto& [ref, g] : grabs_) release(g);
    // The ungrabs may sit in xcb's buffer until this flush, so the connection has to outlive the
    // service.
    xcb_flush(connection_);
}

HotKeyRegistration X11HotKeyService::registerHotKey(std::uint16_t keyCode, HotKeyModifiers modifiers, HotKeyID id) {
    Grab g{id, keyCode, static_cast<std::uint16_t>(x11keys::xModifierMask(storedModifiers(modifiers))), {}, 0};
    // The server refuses a combination held by another client, not one this connection already
    // holds, so a duplicate has to be found here.
    for (const auto& [ref, other] : grabs_) {
        if (other.virtualKey == g.virtualKey && other.modifiers == g.modifiers) return {HotKeyError::taken, std::nullopt};
    }
    if (const HotKeyError error = grab(g); error != HotKeyError::none) return {error, std::nullopt};
    const HotKeyRef ref = nextRef_++;
    grabs_.emplace(ref, g);
    return {HotKeyError::none, ref};
}

void X11HotKeyService::unregisterHotKey(HotKeyRef ref) {
    const auto it = grabs_.find(ref);
    if (it == grabs_.end()) return;
    release(it->second);
    grabs_.erase(it);
    xcb_flush(connection_);
}

HotKeyHandlerInstallation X11HotKeyService::installHandler(PressHandler handler) {
    const HotKeyHandlerRef ref = nextRef_++;
    handlers_.emplace(ref, std::move(handler));
    return {HotKeyError::none, ref};
}

void X11HotKeyService::removeHandler(HotKeyHandlerRef ref) { handlers_.erase(ref); }

HotKeyError X11HotKeyService::grab(Grab& g) {
    const auto keycode = mapping_.keycodeForVirtualKey(g.virtualKey);
    if (!keycode) return HotKeyError::noSuchKey;
    if (xcb_connection_has_error(connection_)) return HotKeyError::internal;
    const std::uint16_t locks = mapping_.lockMasks();
    // All requests go out before the first answer is awaited, which saves a round trip per
    // variant.
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t variant : lockVariants(locks)) {
        // Not owner-events: the press is reported on the root window even while one of our own
        // windows has the focus, so it is always told apart from the application's typing.
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, g.modifiers | variant, *keycode,
                                               XCB_GRAB_MODE_ASYNC,
                                               freezeKeyboard_ ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC));
    }
    HotKeyError error = HotKeyError::none;
    // Every cookie is checked, but the first error decides the result.
    for (const auto cookie : cookies) {
        if (XcbReply<xcb_generic_error_t> e{xcb_request_check(connection_, cookie)}; e && error == HotKeyError::none)
            error = e->error_code == kBadAccess ? HotKeyError::taken : HotKeyError::internal;
    }
    // Set even after a failure, because release() does nothing without a keycode.
    g.keycode = keycode;
    g.lockMasks = locks;
    if (error != HotKeyError::none) {
        // No half registrations: the variants we did get go back.
        release(g);
        xcb_flush(connection_);
    }
    return error;
}

void X11HotKeyService::release(Grab& g) {
    if (!g.keycode) return;
    for (const std::uint16_t variant : lockVariants(g.lockMasks))
        xcb_ungrab_key(connection_, *g.keycode, root_, g.modifiers | variant);
    g.keycode.reset();
}

bool X11HotKeyService::handleKeyPress(const xcb_key_press_event_t& event) {
    if (event.event != root_) return false;
    const std::uint16_t modifiers = event.state & kCoreModifiers;
    for (const auto& [ref, g] : grabs_) {
        if (!g.keycode || *g.keycode != event.detail) continue;
        // For Ctrl (0x04) and lock masks 0x12, a state of 0x14 with one lock on reduces to 0x04
        // and matches; with Shift held too it reduces to 0x05 and does not.
        if ((modifiers & ~g.lockMasks) != g.modifiers) continue;
        // Copied, because a handler that unregisters this hotkey destroys `g`.
        const HotKeyID id = g.id;
        const auto handlers = handlers_; // a handler may change the registrations
        for (const auto& [h, handler] : handlers)
            if (handler) handler(id);
        return true;
    }
    return false;
}

void X11HotKeyService::keyboardMappingChanged() {
    for (auto& [ref, g] : grabs_) {
        // An entry whose last grab failed has no keycode, so it is tried again once the mapping
        // offers one. While there is still none and the lock masks are the same, it is skipped
        // without another warning.
        if (g.keycode == mapping_.keycodeForVirtualKey(g.virtualKey) && g.lockMasks == mapping_.lockMasks()) continue;
        release(g);
        const std::string key = std::to_string(g.virtualKey) + "/" + std::to_string(g.modifiers);
        if (const HotKeyError error = grab(g); error != HotKeyError::none)
            log_.warning("⚠️ Keyboard layout changed: hotkey " + key + " could not be grabbed again, error: " + std::string(hotKeyErrorName(error)));
        else
            log_.info("🎹 Keyboard layout changed: hotkey " + key + " grabbed again on keycode " + std::to_string(*g.keycode));
    }
    xcb_flush(connection_);
}

} // namespace jotwing
