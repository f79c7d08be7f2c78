#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace jotwing {

// What became of a synthetic key event, or of the start of a run of them.
enum class KeyEventStatus {
    posted,
    // The keyboard focus is on another window than the one the key strokes are for: nothing was
    // posted, and the run must stop.
    focusChanged,
    // The user still held modifier keys when the run had to start: nothing was posted.
    modifiersHeld,
    // No synthetic key events on this display (for example an X server without XTest, or a
    // display connection that broke): nothing was posted.
    unavailable,
    // The desktop did not let Jotwing type: the user refused or dismissed its question, or it
    // did not answer in time. Nothing was posted.
    refused,
    // The desktop ended the typing session (or its service went away) while typing went on:
    // nothing more was posted.
    sessionClosed,
    // The character is in no key of the active keyboard layout and cannot be typed here: nothing
    // was posted for it.
    notInLayout,
};

// The platform's synthetic keyboard events: key strokes posted to whatever has the keyboard focus,
// as if the user typed them. Key codes are the stored encoding's virtual key codes (US ANSI
// positions). Called from one background thread at a time, never from the main thread; only
// `available` may be called from any thread.
class KeyboardEvents {
public:
    virtual ~KeyboardEvents() = default;

    // Whether key strokes can be posted on this display at all.
    virtual bool available() const = 0;
    // Why not, in a few words for the user ("it needs ..."); any thread.
    virtual std::string unavailableReason() const {
        return "it needs an X11 session with XTest, or a Wayland compositor that lets applications type";
    }

    // Flow Mode begins to listen: a backend that types through a session the desktop grants
    // (which may ask the user, for a bounded time) opens it here, before the first key stroke.
    // Anything but `posted` means nothing can be typed until the next `openSession`.
    virtual KeyEventStatus openSession() { return available() ? KeyEventStatus::posted : KeyEventStatus::unavailable; }
    // Flow Mode stopped: the session ends (also after a failed open).
    virtual void closeSession() {}

    // From now on key strokes go only to the window that has the keyboard focus now: once the
    // focus is elsewhere, every key stroke answers `focusChanged`. Until `unlockTarget`.
    virtual KeyEventStatus lockTarget() = 0;
    virtual void unlockTarget() = 0;

    // A run of key strokes starts: waits, for a bounded time, until the user has released every
    // modifier key, so that a key still held from a hotkey does not change what is typed.
    virtual KeyEventStatus beginRun() = 0;
    // The run ended (also after a failed start); releases whatever the run still holds.
    virtual void endRun() = 0;

    // The text the next run will type, before its `beginRun`: a backend that must prepare each
    // character (put it in a keymap of its own) may do so for all of them at once. The key
    // strokes that follow are the same either way.
    virtual void expectText(std::string_view /*text*/) {}

    // The key of `virtualKey` goes down or up. The Shift keys (56, 60) are held for the key
    // strokes between their down and up; the key then types its shifted character.
    virtual KeyEventStatus postKey(std::uint16_t virtualKey, bool keyDown) = 0;
    // One key stroke, down and up, that types exactly `character` (one user-perceived character,
    // UTF-8), whatever key it takes; a carriage return and line feed pair is one line break.
    virtual KeyEventStatus postText(std::string_view character) = 0;

    // The pause between two key strokes: at least `interval` since the previous pause ended.
    virtual void pause(std::chrono::microseconds interval) = 0;
};

} // namespace jotwing
