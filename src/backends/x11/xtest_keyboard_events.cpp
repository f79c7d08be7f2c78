/*
 * Types characters and keys into the focused X11 window, remapping unused keycodes for what the
 * layout cannot produce. lockTarget fixes the window, beginRun reads the layout and marks the
 * typing as ours, postKey and postText post strokes, and endRun and unlockTarget undo it all in
 * either order. Each character becomes keysyms, each keysym a Plan, and each Plan is sent by
 * press, under a server grab while a window is locked. remapped_ and caughtUp_ link these steps: a
 * borrowed keycode changes hands only when its last use lies before the moment the client is taken
 * to have caught up.
 */
#include "backends/x11/xtest_keyboard_events.h"

#include "backends/x11/x11_key_table.h"
#include "flow/keyboard_simulator.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <set>
#include <thread>

namespace jotwing {

namespace {

// Protocol errors on our own connections (a focus window that vanished while we walked up to its
// top level, a refused remap) are expected and checked where they matter; Xlib's default handler
// would end the process. Errors on other connections go to the handler that was there before.
std::mutex handlerMutex;
// Guarded by handlerMutex, as is previousHandler. While this set is not empty, onXError is
// installed and previousHandler holds what it replaced.
std::set<Display*> ownDisplays;
XErrorHandler previousHandler = nullptr;
// Xlib runs the error handler on the thread that reads the error, so each thread sees only its
// own. Clear it before a request and read it after a round trip, because errors of one-way
// requests arrive late.
thread_local int lastError = 0;

// Errors on our displays are only recorded. The earlier handler is copied under the lock but
// called outside it, so that it may take its time or open and close displays without a deadlock.
int onXError(Display* display, XErrorEvent* event) {
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(handlerMutex);
        if (ownDisplays.contains(display)) {
            lastError = event->error_code;
            return 0;
        }
        previous = previousHandler;
    }
    return previous ? previous(display, event) : 0;
}

// Only the first display installs the handler. A second installation would save onXError as its
// own predecessor, and a foreign error would then recurse without end.
void adopt(Display* display) {
    std::lock_guard lock(handlerMutex);
    if (ownDisplays.empty()) previousHandler = XSetErrorHandler(onXError);
    ownDisplays.insert(display);
}

// The last display to go puts the earlier handler back.
void release(Display* display) {
    std::lock_guard lock(handlerMutex);
    ownDisplays.erase(display);
    if (ownDisplays.empty()) {
        XSetErrorHandler(previousHandler);
        previousHandler = nullptr;
    }
}

// Pads to at least four hex digits: 0xA gives U+000A, 0x1F600 gives U+1F600. Eight digits, the
// most a 32-bit value needs, still fit the buffer.
std::string hex(std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", value);
    return buf;
}

// The keysyms one character is typed with; a CR LF pair is one Return.
std::vector<KeySym> keysymsOf(std::string_view character, Log& log) {
    // Characters that cannot be typed are collected here and logged, while the rest of the text
    // still goes out. The result is therefore empty when nothing can be typed.
    std::vector<char32_t> control;
    std::vector<KeySym> out;
    for (const char32_t c : KeyboardSimulator::typedCodePoints(character, &control))
        out.push_back(c == U'\n' ? XK_Return : c == U'\t' ? XK_Tab : xkb_utf32_to_keysym(static_cast<std::uint32_t>(c)));
    for (const char32_t c : control) log.warning("⚠️ Cannot type the control character " + hex(static_cast<std::uint32_t>(c)));
    return out;
}

// Two keysyms type the same thing: the same keysym, or the same character (a layout's legacy
// keysym such as EuroSign and the Unicode keysym of U+20AC).
bool sameKeysym(KeySym a, KeySym b) {
    if (a == b) return true;
    // An empty level matches nothing, not even a request for NoSymbol under another value.
    if (a == NoSymbol || b == NoSymbol) return false;
    const auto ua = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(a));
    // Keysyms without a character convert to 0. Without the zero check XK_Left and XK_Right would
    // count as the same key.
    return ua != 0 && ua == xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(b));
}

} // namespace

// Each early return leaves available_ false, and the public typing calls then do nothing. The
// display may be open all the same, and the destructor closes it.
XTestKeyboardEvents::XTestKeyboardEvents(Log& log, Options options) : log_(log), options_(options) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        log_.warning("❌ Flow Mode typing unavailable: cannot open the X display");
        return;
    }
    adopt(display_);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        log_.warning("❌ Flow Mode typing unavailable: the X server has no XTest extension");
        return;
    }
    int xkbOpcode = 0;
    // These are in-out arguments: the call takes the version we were built with and returns the
    // server's. They must be set again because the XTest query has just overwritten them.
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (!XkbQueryExtension(display_, &xkbOpcode, &event, &error, &major, &minor)) {
        log_.warning("❌ Flow Mode typing unavailable: the X server has no XKB extension");
        return;
    }
    // Our fake key events must not be held up by a grab of another client.
    XTestGrabControl(display_, True);
    // False creates the atom if no client has used it yet, so a valid atom comes back either way.
    wmProtocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    netWmPing_ = XInternAtom(display_, "_NET_WM_PING", False);
    available_ = true;
}

// Keys still down are released before their keycodes lose their keysyms. The display is released
// last because XCloseDisplay syncs once more, and an error arriving then must still reach our
// handler rather than end the process.
XTestKeyboardEvents::~XTestKeyboardEvents() {
    if (!display_) return;
    if (available_) {
        for (const auto& [key, plan] : keysDown_) press(plan, false);
        keysDown_.clear();
        restoreRemaps();
    }
    if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
    XCloseDisplay(display_);
    release(display_);
}

void XTestKeyboardEvents::flush() { XFlush(display_); }

// Finds the child of the root that holds the focus. Under a reparenting window manager that is the
// frame: with focus 30 inside frame 20 on root 10, the walk goes from 30 to 20, sees that the
// parent of 20 is the root, and returns 20.
unsigned long XTestKeyboardEvents::focusedTopLevel() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    const Window root = DefaultRootWindow(display_);
    // In this mode the keyboard follows the pointer, so the top level under the pointer counts. It
    // is None over the bare root.
    if (focus == PointerRoot) {
        Window rootReturn = None, child = None;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(display_, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
        return child;
    }
    if (focus == None || focus == root) return focus;
    // Saves the walk, one round trip per level, on each key while the focus stays put. lockTarget
    // clears the cache to force a fresh walk.
    if (focus == lastFocus_) return lastFocusTopLevel_;
    Window current = focus;
    for (int depth = 0; depth < 64; ++depth) {
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        lastError = 0;
        // A window that vanished ends the walk, and the last window reached is the answer. The
        // depth limit keeps the loop finite while other clients reparent windows.
        if (!XQueryTree(display_, current, &rootReturn, &parent, &children, &count) || lastError) break;
        if (children) XFree(children);
        if (parent == root || parent == None) break;
        current = parent;
    }
    lastFocus_ = focus;
    lastFocusTopLevel_ = current;
    return current;
}

// With no locked target every focus is acceptable, so this reports posted although nothing was
// sent.
KeyEventStatus XTestKeyboardEvents::checkFocus() {
    if (!target_) return KeyEventStatus::posted;
    return focusedTopLevel() == *target_ ? KeyEventStatus::posted : KeyEventStatus::focusChanged;
}

KeyEventStatus XTestKeyboardEvents::lockTarget() {
    if (!available_) return KeyEventStatus::unavailable;
    lastFocus_ = 0;
    target_ = focusedTopLevel();
    // The ping search starts at the focus window, not at the top level, since a frame usually does
    // not carry the client's WM_PROTOCOLS. lastFocus_ is still 0 if the focus was None, the root
    // or PointerRoot; then the target itself is the start.
    pingWindow_ = pingWindowOf(lastFocus_ ? lastFocus_ : *target_);
    return KeyEventStatus::posted;
}

// Walks up from the window to the nearest one that lists _NET_WM_PING in its WM_PROTOCOLS. Returns
// 0 if there is none before the root, or if a window vanished on the way.
unsigned long XTestKeyboardEvents::pingWindowOf(unsigned long window) {
    const Window root = DefaultRootWindow(display_);
    Window current = window;
    for (int depth = 0; depth < 64 && current != None && current != root && current != PointerRoot; ++depth) {
        Atom* protocols = nullptr;
        int count = 0;
        lastError = 0;
        if (XGetWMProtocols(display_, current, &protocols, &count) && !lastError) {
            const bool pings = std::find(protocols, protocols + count, static_cast<Atom>(netWmPing_)) != protocols + count;
            XFree(protocols);
            if (pings) return current;
        }
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned n = 0;
        lastError = 0;
        if (!XQueryTree(display_, current, &rootReturn, &parent, &children, &n) || lastError) break;
        if (children) XFree(children);
        current = parent;
    }
    return 0;
}

void XTestKeyboardEvents::waitForClientToCatchUp() {
    // Taken before the ping goes out, so that it vouches only for keys sent earlier. Users of
    // caughtUp_ compare with >=, which counts a key sent at the very same instant as not yet read.
    const auto sent = Clock::now();
    Window window = pingWindow_;
    // Without a lock there is no stored ping window, so whoever has the focus now is asked.
    if (!target_) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        window = pingWindowOf(focus);
    }
    bool answered = false;
    if (window) {
        const Window root = DefaultRootWindow(display_);
        // The answer goes to the root window, to clients that listen for its substructure.
        XSelectInput(display_, root, SubstructureNotifyMask);
        XEvent ping{};
        ping.xclient.type = ClientMessage;
        ping.xclient.window = window;
        ping.xclient.message_type = wmProtocols_;
        ping.xclient.format = 32;
        ping.xclient.data.l[0] = static_cast<long>(netWmPing_);
        // The serial sits in the timestamp field, which the client sends back unchanged. If ping 4
        // timed out and its answer arrives during ping 5, the numbers differ and it is not taken
        // for the new answer.
        ping.xclient.data.l[1] = ++pingSerial_;
        ping.xclient.data.l[2] = static_cast<long>(window);
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever that client has selected.
        XSendEvent(display_, window, False, NoEventMask, &ping);
        XFlush(display_);
        const auto deadline = sent + options_.catchUpWait;
        while (!answered && Clock::now() < deadline) {
            // Xlib's own queue is emptied before poll, which sees only the socket and would sleep
            // over events already read from it.
            while (!answered && XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                // This loop takes every event off the queue, so mapping changes have to be passed
                // on here or Xlib's cached keymap would go stale.
                if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
                answered = event.type == ClientMessage && event.xclient.message_type == wmProtocols_ &&
                           event.xclient.data.l[0] == static_cast<long>(netWmPing_) && event.xclient.data.l[1] == pingSerial_;
            }
            if (answered) break;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&p, 1, 10);
        }
        XSelectInput(display_, root, NoEventMask);
        XFlush(display_);
    }
    if (!answered) {
        // Without an answer only time can tell. With the default 250 ms and a last use 100 ms ago
        // this sleeps another 150 ms; after a ping that timed out at the default 5 s the moment
        // has long passed and it returns at once.
        Clock::time_point latest{};
        for (const auto& [kc, r] : remapped_) latest = std::max(latest, r.lastUsed);
        std::this_thread::sleep_until(latest + options_.remapSettle);
    }
    caughtUp_ = sent;
}

// Inside a run the remaps are left alone, because keys may still need them. endRun then finds no
// target and restores them itself.
void XTestKeyboardEvents::unlockTarget() {
    if (available_ && !scope_) restoreRemaps(); // while the window that got the keys is still known
    target_.reset();
    pingWindow_ = 0;
}

// Rebuilds everything that depends on the layout. On failure xkb_ is null, and no planning may
// follow.
bool XTestKeyboardEvents::refreshLayout() {
    if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
    xkb_ = XkbGetMap(display_, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!xkb_) return false;
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    lockedModifiers_ = state.locked_mods;
    group_ = state.group;

    // XKeysymToKeycode gives 0 when no key carries the keysym. planInLayout drops combinations
    // that would need such a modifier.
    shiftKeycode_ = static_cast<std::uint8_t>(XKeysymToKeycode(display_, XK_Shift_L));
    levelThreeKeycode_ = static_cast<std::uint8_t>(XKeysymToKeycode(display_, XK_ISO_Level3_Shift));
    shiftMask_ = ShiftMask;
    levelThreeMask_ = levelThreeKeycode_ ? XkbKeysymToModifiers(display_, XK_ISO_Level3_Shift) : 0;

    modifierKeycodes_.clear();
    if (XModifierKeymap* map = XGetModifierMapping(display_)) {
        // The map has max_keypermod slots for each of the eight modifiers, and 0 marks an unused
        // slot.
        for (int i = 0; i < 8 * map->max_keypermod; ++i)
            if (map->modifiermap[i]) modifierKeycodes_.push_back(map->modifiermap[i]);
        XFreeModifiermap(map);
    }

    // A remapped keycode that lost its keysym (a new layout was loaded) is ours no more.
    for (auto it = remapped_.begin(); it != remapped_.end();) {
        if (XkbKeyNumSyms(xkb_, it->first) > 0 && XkbKeySymEntry(xkb_, it->first, 0, 0) == it->second.keysym) ++it;
        else it = remapped_.erase(it);
    }
    spareKeycodes_.clear();
    // Keycode 8 is the lowest X allows but no keyboard has: some clients do not expect events of it.
    for (int kc = std::max<int>(xkb_->min_key_code, 9); kc <= xkb_->max_key_code; ++kc) {
        const auto keycode = static_cast<std::uint8_t>(kc);
        const bool modifier = std::find(modifierKeycodes_.begin(), modifierKeycodes_.end(), keycode) != modifierKeycodes_.end();
        // Keycodes in the modifier map are left out even without a keysym, since pressing one
        // would set a modifier. Keycodes we remapped do carry a keysym now but remain ours to
        // reuse.
        if (!modifier && (XkbKeyNumSyms(xkb_, kc) == 0 || remapped_.contains(keycode))) spareKeycodes_.push_back(keycode);
    }
    // Plans depend on the group, the locked modifiers and the keymap just replaced.
    plans_.clear();
    return true;
}

// A modifier the user still holds would combine with the typed keys, turning letters into
// shortcuts. The state is checked at least once, even with a wait of zero.
bool XTestKeyboardEvents::waitForReleasedModifiers() {
    const auto deadline = Clock::now() + options_.modifierWait;
    for (;;) {
        // One bit per keycode: keycode 50 is bit 2 of byte 6.
        char keys[32] = {};
        XQueryKeymap(display_, keys);
        bool held = false;
        for (const auto kc : modifierKeycodes_)
            if (keys[kc / 8] & (1 << (kc % 8))) held = true;
        if (!held) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

KeyEventStatus XTestKeyboardEvents::beginRun() {
    if (!available_) return KeyEventStatus::unavailable;
    // Comes before the wait for modifiers, which needs the modifier keycodes collected here.
    if (!refreshLayout()) {
        log_.error("❌ Cannot read the keyboard layout for typing");
        return KeyEventStatus::unavailable;
    }
    if (!waitForReleasedModifiers()) {
        log_.warning("⚠️ Modifier keys still held after " + std::to_string(options_.modifierWait.count()) +
                  " ms - typing skipped");
        return KeyEventStatus::modifiersHeld;
    }
    // Set only after all checks have passed, so a refused run leaves no typing mark behind.
    scope_.emplace();
    shiftHeld_ = false;
    pacer_.start();
    return KeyEventStatus::posted;
}

void XTestKeyboardEvents::endRun() {
    if (!available_) return;
    // Releases whatever the caller left pressed, or the server would go on treating it as held.
    // The scope is reset last so that these releases still count as our own typing.
    for (const auto& [key, plan] : keysDown_) press(plan, false);
    keysDown_.clear();
    shiftHeld_ = false;
    flush();
    // With a locked target the remaps outlive the run, so later runs under the same lock can reuse
    // them; unlockTarget restores them.
    if (!target_) restoreRemaps();
    scope_.reset();
}

// Modifiers go down before the key and come up after it in reverse order: Shift, AltGr, key, then
// key, AltGr, Shift. Press and release both renew lastUsed, since the client has to read both
// before the keycode may change.
void XTestKeyboardEvents::press(const Plan& plan, bool down) {
    if (down) {
        for (const auto m : plan.modifiers) XTestFakeKeyEvent(display_, m, True, CurrentTime);
        XTestFakeKeyEvent(display_, plan.keycode, True, CurrentTime);
    } else {
        XTestFakeKeyEvent(display_, plan.keycode, False, CurrentTime);
        for (auto m = plan.modifiers.rbegin(); m != plan.modifiers.rend(); ++m) XTestFakeKeyEvent(display_, *m, False, CurrentTime);
    }
    if (plan.remapped) {
        for (auto& [kc, r] : remapped_)
            if (kc == plan.keycode) r.lastUsed = Clock::now();
    }
}

// Looks for a key that yields the keysym under the current locks and group, trying the fewest
// modifiers first. With Caps Lock on and "a" wanted, the plain key gives "A" and is rejected,
// while Shift with Caps Lock gives "a" on an ordinary letter key and is chosen.
std::optional<XTestKeyboardEvents::Plan> XTestKeyboardEvents::planInLayout(std::uint32_t keysym) {
    struct Combo {
        unsigned mask;
        bool shift, levelThree;
    };
    std::vector<Combo> combos = {{0, false, false}, {shiftMask_, true, false}};
    if (levelThreeKeycode_ && levelThreeMask_) {
        combos.push_back({levelThreeMask_, false, true});
        combos.push_back({shiftMask_ | levelThreeMask_, true, true});
    }
    for (int kc = xkb_->min_key_code; kc <= xkb_->max_key_code; ++kc) {
        const auto keycode = static_cast<std::uint8_t>(kc);
        // Our remapped keycodes are left to planByRemap, which marks the plan as remapped so that
        // press tracks its use.
        if (remapped_.contains(keycode)) continue;
        const int groups = XkbKeyNumGroups(xkb_, kc);
        if (groups == 0) continue;
        // A key with fewer groups than the active one is looked up in its first group: with group_
        // 1 and a single group, group 0 is used.
        const int group = static_cast<int>(group_) < groups ? static_cast<int>(group_) : 0;
        bool carries = false;
        for (int level = 0; level < XkbKeyGroupWidth(xkb_, kc, group) && !carries; ++level)
            carries = sameKeysym(XkbKeySymEntry(xkb_, kc, level, group), keysym);
        if (!carries) continue;
        for (const auto& combo : combos) {
            unsigned consumed = 0;
            KeySym produced = NoSymbol;
            // Locked modifiers are part of the state because the server applies them to our keys
            // too. The group is packed into higher bits: Shift in group 1 becomes 0x2001.
            const unsigned state = XkbBuildCoreState(combo.mask | lockedModifiers_, group_);
            if (!XkbTranslateKeyCode(xkb_, keycode, state, &consumed, &produced)) continue;
            if (!sameKeysym(produced, keysym)) continue;
            Plan plan;
            plan.keycode = keycode;
            if (combo.shift) plan.modifiers.push_back(shiftKeycode_);
            if (combo.levelThree) plan.modifiers.push_back(levelThreeKeycode_);
            // Keycode 0 means that no key carries this modifier, so the combination cannot be
            // pressed.
            if (std::find(plan.modifiers.begin(), plan.modifiers.end(), 0) != plan.modifiers.end()) continue;
            return plan;
        }
    }
    return std::nullopt;
}

// Takes the change notices off the queue and refreshes Xlib's cached keymap. Running into the
// deadline is not reported; the caller carries on.
void XTestKeyboardEvents::waitForMappingNotify() {
    // The server sends MappingNotify to every client while it handles the change, before it
    // answers the XSync that follows; the wait only guards against a slow server.
    const auto deadline = Clock::now() + options_.mappingNotifyWait;
    XEvent event;
    bool seen = false;
    while (!seen && Clock::now() < deadline) {
        while (XCheckTypedEvent(display_, MappingNotify, &event)) {
            XRefreshKeyboardMapping(&event.xmapping);
            seen = true;
        }
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool XTestKeyboardEvents::remap(std::uint8_t keycode, std::uint32_t keysym) {
    KeySym syms[2] = {keysym, keysym}; // the same on both levels, whatever Shift or Caps Lock do
    lastError = 0;
    XChangeKeyboardMapping(display_, keycode, 2, syms, 1);
    // The change request has no reply of its own. The round trip makes a refusal arrive before
    // lastError is read.
    XSync(display_, False);
    if (lastError) return false;
    waitForMappingNotify();
    return true;
}

// Prefers a keycode that already carries the keysym, then an unused spare one, and takes one from
// another character only as a last resort. No modifiers are needed because remap fills both levels
// alike.
std::optional<XTestKeyboardEvents::Plan> XTestKeyboardEvents::planByRemap(std::uint32_t keysym) {
    for (auto& [kc, r] : remapped_)
        if (r.keysym == keysym) return Plan{kc, {}, true};
    if (spareKeycodes_.empty()) {
        log_.error("❌ No spare keycode to type " + hex(xkb_keysym_to_utf32(keysym)));
        return std::nullopt;
    }
    std::optional<std::uint8_t> chosen;
    for (const auto kc : spareKeycodes_)
        if (!remapped_.contains(kc)) {
            chosen = kc;
            break;
        }
    if (!chosen) {
        // Every spare keycode carries a character: take the one used longest ago, once the
        // client has read its last key.
        auto oldest = std::min_element(remapped_.begin(), remapped_.end(),
                                       [](const auto& a, const auto& b) { return a.second.lastUsed < b.second.lastUsed; });
        // A last use before caughtUp_ has been read already, so the wait is skipped. remapped_
        // cannot be empty here: there are spare keycodes and each of them is in it.
        if (oldest->second.lastUsed >= caughtUp_) waitForClientToCatchUp();
        chosen = oldest->first;
        remapped_.erase(oldest);
    }
    if (!remap(*chosen, keysym)) {
        log_.error("❌ Could not remap keycode " + std::to_string(*chosen) + " to type " + hex(xkb_keysym_to_utf32(keysym)));
        return std::nullopt;
    }
    // Counts as a use, so a keycode assigned but not yet pressed ranks as the newest, not the
    // oldest.
    remapped_[*chosen] = Remap{keysym, Clock::now()};
    return Plan{*chosen, {}, true};
}

std::optional<XTestKeyboardEvents::Plan> XTestKeyboardEvents::plan(std::uint32_t keysym) {
    // If the cache says keycode 200 for one character but remapped_ now has another on 200, the
    // entry is stale; planning starts over and overwrites it.
    if (const auto it = plans_.find(keysym); it != plans_.end()) {
        // A remapped keycode may have been given to another character since.
        if (!it->second.remapped || (remapped_.contains(it->second.keycode) && remapped_[it->second.keycode].keysym == keysym))
            return it->second;
    }
    auto found = planInLayout(keysym);
    if (!found) found = planByRemap(keysym);
    if (found) plans_[keysym] = *found;
    return found;
}

// Not a mere query: a keysym the layout lacks really takes over a spare keycode, which stays
// remapped until restoreRemaps.
std::optional<XTestKeyboardEvents::Plan> XTestKeyboardEvents::planForKeysym(std::uint32_t keysym) {
    if (!available_ || !refreshLayout()) return std::nullopt;
    return plan(keysym);
}

// The stroke must not wait for another client, because none is served during the grab. That is why
// callers finish planning, with its remaps and pings, before they come here.
KeyEventStatus XTestKeyboardEvents::strokeToTarget(const std::function<void()>& stroke) {
    if (!target_) {
        stroke();
        flush();
        return KeyEventStatus::posted;
    }
    // WORKAROUND: another client can move the focus between our look at it and the server's
    // handling of the key event, and the key would land in the other window. With the server
    // grabbed nobody else runs: the focus is checked, the key is sent and the server has handled
    // it (it handles pending input before the next request, the sync's) before the focus can move.
    XGrabServer(display_);
    const KeyEventStatus status = checkFocus();
    if (status == KeyEventStatus::posted) stroke();
    XSync(display_, False);
    XUngrabServer(display_);
    flush();
    return status;
}

KeyEventStatus XTestKeyboardEvents::postKey(std::uint16_t virtualKey, bool keyDown) {
    if (!available_) return KeyEventStatus::unavailable;
    // These two codes send nothing to the server. They only choose the shifted keysym for the keys
    // that follow, whose plans bring whatever Shift they need.
    if (virtualKey == 56 || virtualKey == 60) {
        shiftHeld_ = keyDown;
        return KeyEventStatus::posted;
    }
    if (!keyDown) {
        // Releases exactly what was pressed, even if shiftHeld_ or the plan for this key has
        // changed since. The focus is not checked, as a key left down would be worse; a release
        // without a press is ignored.
        const auto it = keysDown_.find(virtualKey);
        if (it == keysDown_.end()) return KeyEventStatus::posted;
        press(it->second, false);
        keysDown_.erase(it);
        flush();
        return KeyEventStatus::posted;
    }
    std::optional<x11keys::KeySym> keysym;
    if (shiftHeld_) keysym = x11keys::shiftedKeysymForVirtualKey(virtualKey);
    if (!keysym) keysym = x11keys::keysymForVirtualKey(virtualKey);
    if (!keysym) {
        log_.warning("⚠️ No key for virtual key code " + std::to_string(virtualKey));
        // Nothing is typed, but the caller still learns whether the focus has moved.
        return checkFocus();
    }
    const auto found = plan(*keysym);
    if (!found) return checkFocus();
    return strokeToTarget([&] {
        press(*found, true);
        keysDown_[virtualKey] = *found;
    });
}

KeyEventStatus XTestKeyboardEvents::postText(std::string_view character) {
    if (!available_) return KeyEventStatus::unavailable;
    // All keysyms are planned before the first is sent. One that cannot be planned is dropped and
    // the others are still typed.
    std::vector<Plan> plans;
    for (const KeySym keysym : keysymsOf(character, log_))
        if (const auto found = plan(static_cast<std::uint32_t>(keysym))) plans.push_back(*found);
    if (plans.empty()) return checkFocus();
    return strokeToTarget([&] {
        for (const auto& p : plans) {
            press(p, true);
            press(p, false);
        }
    });
}

void XTestKeyboardEvents::pause(std::chrono::microseconds interval) { pacer_.pause(interval); }

void XTestKeyboardEvents::restoreRemaps() {
    if (remapped_.empty()) return;
    Clock::time_point latest{};
    for (const auto& [kc, r] : remapped_) latest = std::max(latest, r.lastUsed);
    // A client that has not read its last keys yet would look them up in the emptied mapping and
    // lose the characters.
    if (latest >= caughtUp_) waitForClientToCatchUp();
    for (const auto& [kc, r] : remapped_) {
        // A single NoSymbol leaves the keycode without keysyms, so the next refreshLayout finds it
        // spare again.
        KeySym none[1] = {NoSymbol};
        XChangeKeyboardMapping(display_, kc, 1, none, 1);
    }
    remapped_.clear();
    plans_.clear();
    // Brings our own change notices into the queue, where the loop below takes them out and
    // refreshes the cached keymap.
    XSync(display_, False);
    XEvent event;
    while (XCheckTypedEvent(display_, MappingNotify, &event)) XRefreshKeyboardMapping(&event.xmapping);
}

} // namespace jotwing
