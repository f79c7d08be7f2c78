/*
 * Turns virtual key codes and text into keysyms of the active layout and sends them through a
 * remote-desktop session. openSession starts the session and keeps the stored token current;
 * beginRun then prepares a run, postKey and postText type, and endRun releases what is still down.
 * keysDown_ remembers what each held key was pressed as, so that its release matches. When a key
 * sent for typing fails, sessionGone clears the state, and further sends answer sessionClosed
 * until openSession succeeds again.
 */
#include "backends/wayland/remote_desktop_keyboard.h"

#include "flow/keyboard_simulator.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <string>
#include <thread>

namespace jotwing {

namespace {

// Pads to at least four digits: 0xE9 gives "U+00E9", 0x1F600 gives "U+1F600".
std::string hex(std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", value);
    return buf;
}

std::string outcomeText(RemoteDesktopStart::Outcome outcome) {
    switch (outcome) {
    case RemoteDesktopStart::Outcome::started: return "started";
    case RemoteDesktopStart::Outcome::refused: return "refused";
    case RemoteDesktopStart::Outcome::timedOut: return "not answered in time";
    case RemoteDesktopStart::Outcome::failed: return "failed";
    }
    return "failed";
}

} // namespace

// available_ is settled here once, from the session_ member that is initialised before it. A null
// session makes it false, and the methods that use the session test it, open_ or the pointer
// first.
RemoteDesktopKeyboard::RemoteDesktopKeyboard(std::unique_ptr<RemoteDesktopSession> session,
                                             std::unique_ptr<KeyboardLayout> layout,
                                             std::unique_ptr<RestoreTokenStore> tokens, Log& log, Sleep sleep)
    : session_(std::move(session)),
      layout_(std::move(layout)),
      tokens_(std::move(tokens)),
      log_(log),
      sleep_(sleep ? std::move(sleep) : Sleep([](std::chrono::microseconds d) { std::this_thread::sleep_for(d); })),
      available_(session_ && session_->offered()) {}

RemoteDesktopKeyboard::~RemoteDesktopKeyboard() {
    if (open_) closeSession();
}

// The three named keys come first and ignore shift. Any other code is looked up backwards in the
// character table: if the entry for "A" has this code and needs Shift, the call with shift true
// returns 0x41, and with shift false it finds only an entry that needs none.
std::optional<std::uint32_t> RemoteDesktopKeyboard::keysymForVirtualKey(std::uint16_t virtualKey, bool shift) {
    switch (virtualKey) {
    case KeyboardSimulator::deleteKey: return XKB_KEY_BackSpace;
    case 36: return XKB_KEY_Return;
    case 48: return XKB_KEY_Tab;
    default: break;
    }
    // The keys Flow Mode types with are those of its US table: the character a key types there
    // is the keysym to send.
    for (const auto& [character, key] : KeyboardSimulator::keyCodeMap())
        if (key.keyCode == virtualKey && key.needsShift == shift && character.size() == 1 && character[0] >= 0x20)
            return xkb_utf32_to_keysym(static_cast<std::uint32_t>(static_cast<unsigned char>(character[0])));
    return std::nullopt;
}

// Gives one keysym for each code point, in order: "é" as U+00E9 becomes 0xE9. The result can be
// empty, and postText then sends nothing and answers posted.
std::vector<std::uint32_t> RemoteDesktopKeyboard::keysymsForCharacter(std::string_view character) {
    std::vector<std::uint32_t> out;
    for (const char32_t c : KeyboardSimulator::typedCodePoints(character))
        out.push_back(c == U'\n' ? XKB_KEY_Return : c == U'\t' ? XKB_KEY_Tab : xkb_utf32_to_keysym(static_cast<std::uint32_t>(c)));
    return out;
}

KeyEventStatus RemoteDesktopKeyboard::openSession() {
    if (!available_) return KeyEventStatus::unavailable;
    if (open_) closeSession();
    std::optional<std::string> token;
    // Without restoresGrants the token stays empty, so a stored one is neither offered nor removed
    // on failure.
    if (session_->restoresGrants()) token = tokens_->read();
    log_.info(token ? "🌊 Asking the desktop to type again (with the saved permission)"
                    : "🌊 Asking the desktop for permission to type");
    const RemoteDesktopStart start = session_->start(token);
    if (start.outcome != RemoteDesktopStart::Outcome::started) {
        log_.warning("⚠️ The desktop's typing session " + outcomeText(start.outcome) +
                     (start.detail.empty() ? "" : ": " + start.detail));
        if (token) {
            // Whatever kept the grant from being restored, the token is spent or not honoured.
            tokens_->remove();
            log_.info("🔄 Dropped the saved typing permission: the next start asks again");
        }
        session_->close();
        return KeyEventStatus::refused;
    }
    if (start.restoreToken) {
        // A token that cannot be saved is only logged: the session itself has started and stays
        // usable.
        if (!tokens_->write(*start.restoreToken)) log_.error("❌ Could not save the typing permission");
    } else if (token) {
        tokens_->remove(); // single-use: it cannot be offered again
    }
    // Must be set before the Shift tap below, since send refuses to post while open_ is false.
    open_ = true;
    log_.info("✅ The desktop's typing session started");
    layout_->refresh();
    if (!layout_->known()) {
        // WORKAROUND: a seat without a keyboard of its own (a headless GNOME) gets the session's
        // keyboard, and with it the layout, only at the session's first key: a lone Shift tap,
        // which types nothing, makes it appear before any character depends on the layout.
        send(XKB_KEY_Shift_L, true);
        send(XKB_KEY_Shift_L, false);
        if (!layout_->awaitLayout(layoutWait))
            log_.warning("⚠️ The desktop tells no keyboard layout: keys are sent unchecked");
    }
    return KeyEventStatus::posted;
}

void RemoteDesktopKeyboard::closeSession() {
    if (!session_) return;
    // Held keys are released while the session still takes events. This calls notifyKeysym
    // directly because send could reach sessionGone, which clears the map being walked.
    for (const auto& [key, keysym] : keysDown_) session_->notifyKeysym(keysym, false);
    keysDown_.clear();
    if (open_) log_.info("🛑 The desktop's typing session ended");
    session_->close();
    open_ = false;
}

// Held keys are forgotten without a release, as there is no session left to take one. beginRun
// also ends here when no session was open, and then nothing is logged.
KeyEventStatus RemoteDesktopKeyboard::sessionGone() {
    if (open_) log_.warning("⚠️ The desktop closed the typing session");
    open_ = false;
    keysDown_.clear();
    return KeyEventStatus::sessionClosed;
}

KeyEventStatus RemoteDesktopKeyboard::lockTarget() { return available_ ? KeyEventStatus::posted : KeyEventStatus::unavailable; }

KeyEventStatus RemoteDesktopKeyboard::beginRun() {
    if (!available_) return KeyEventStatus::unavailable;
    if (!open_ || session_->closed()) return sessionGone();
    // The layout read by openSession may have changed since, so each run refreshes it before
    // looking up keysyms.
    layout_->refresh();
    shiftHeld_ = false;
    return KeyEventStatus::posted;
}

void RemoteDesktopKeyboard::endRun() {
    // Releases keys the run left down, so that none stays pressed on the desktop after it.
    if (open_)
        for (const auto& [key, keysym] : keysDown_) session_->notifyKeysym(keysym, false);
    keysDown_.clear();
    shiftHeld_ = false;
}

KeyEventStatus RemoteDesktopKeyboard::send(std::uint32_t keysym, bool pressed) {
    if (!open_) return KeyEventStatus::sessionClosed;
    if (!session_->notifyKeysym(keysym, pressed)) return sessionGone();
    return KeyEventStatus::posted;
}

KeyEventStatus RemoteDesktopKeyboard::postKey(std::uint16_t virtualKey, bool keyDown) {
    if (!available_) return KeyEventStatus::unavailable;
    // Shift is only remembered, never sent: Shift down followed by the key of "a" sends the keysym
    // of "A".
    if (virtualKey == KeyboardSimulator::shiftKey || virtualKey == 60) {
        // The desktop holds the levels a keysym needs itself.
        shiftHeld_ = keyDown;
        return KeyEventStatus::posted;
    }
    if (!keyDown) {
        // The release uses the keysym recorded at the press instead of a new lookup. If Shift goes
        // up between the press and release of "A", a lookup would now give "a" and leave "A" down.
        const auto it = keysDown_.find(virtualKey);
        // A key whose press was never sent has nothing to release.
        if (it == keysDown_.end()) return KeyEventStatus::posted;
        const std::uint32_t keysym = it->second;
        // Erased before sending, because sessionGone clears the map and would leave the iterator
        // invalid.
        keysDown_.erase(it);
        return send(keysym, false);
    }
    const auto wanted = keysymForVirtualKey(virtualKey, shiftHeld_);
    // An unknown code is skipped with a warning and answers posted, whereas a known key the layout
    // lacks answers notInLayout.
    if (!wanted) {
        log_.warning("⚠️ No key for virtual key code " + std::to_string(virtualKey));
        return KeyEventStatus::posted;
    }
    const auto keysym = layout_->keysymFor(*wanted);
    if (!keysym) return KeyEventStatus::notInLayout;
    const auto status = send(*keysym, true);
    // Recorded only after a successful press: on failure sessionGone has just emptied the map, and
    // it must stay empty.
    if (status == KeyEventStatus::posted) keysDown_[virtualKey] = *keysym;
    return status;
}

KeyEventStatus RemoteDesktopKeyboard::postText(std::string_view character) {
    if (!available_) return KeyEventStatus::unavailable;
    // All keysyms are resolved before the first is sent, so a character of several code points is
    // not left half typed when the layout lacks a later one.
    std::vector<std::uint32_t> keysyms;
    for (const std::uint32_t wanted : keysymsForCharacter(character)) {
        const auto keysym = layout_->keysymFor(wanted);
        if (!keysym) {
            // The log shows the code point of the keysym, so a newline, mapped to Return, appears
            // as U+000D.
            log_.warning("⚠️ The keyboard layout has no key for " + hex(xkb_keysym_to_utf32(wanted)));
            return KeyEventStatus::notInLayout;
        }
        keysyms.push_back(*keysym);
    }
    // Each keysym is pressed and released before the next and never enters keysDown_. A session
    // lost midway ends the loop, with the earlier keysyms already typed.
    for (const std::uint32_t keysym : keysyms) {
        if (const auto s = send(keysym, true); s != KeyEventStatus::posted) return s;
        if (const auto s = send(keysym, false); s != KeyEventStatus::posted) return s;
    }
    return KeyEventStatus::posted;
}

void RemoteDesktopKeyboard::pause(std::chrono::microseconds interval) { sleep_(interval); }

} // namespace jotwing
