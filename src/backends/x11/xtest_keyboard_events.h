#pragma once

#include "backends/x11/synthetic_typing.h"
#include "base/log.h"
#include "base/stroke_pacer.h"
#include "platform/keyboard_events.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Xlib's own types, without its headers (their macros clash with Qt's).
struct _XDisplay;
struct _XkbDesc;

namespace jotwing {

// Synthetic key strokes through the XTest extension, on an X connection of its own (DISPLAY),
// never Qt's. A key is pressed through the keycode and level that carry its keysym in the current
// layout, with Shift and AltGr (ISO_Level3_Shift) as that level needs, whatever is locked (Caps
// Lock, Num Lock) and whichever group is active. A character the layout lacks goes through a
// spare keycode (one that carries no keysym) remapped to it; the new mapping is settled before
// the key is sent, a remapped keycode keeps its character for the rest of the lock (or run) and
// is then restored. A receiving client reads a key's character only when it gets to the key
// event, which may be long after it was sent: a remapped keycode is given to another character,
// or restored, only once the client has caught up, which it confirms by answering a
// _NET_WM_PING sent after the keys (a client without it gets `remapSettle`). Runs wait until the
// user has released every modifier key, and are marked as `SyntheticTyping` so that our own key
// monitor ignores them.
// Constructed and destroyed on the main thread; everything else on one worker thread at a time.
class XTestKeyboardEvents final : public KeyboardEvents {
public:
    struct Options {
        std::chrono::milliseconds modifierWait{3000}; // how long a run waits for released modifiers
        // How long the client gets to answer the ping that says it caught up.
        std::chrono::milliseconds catchUpWait{5000};
        // For a client that does not answer pings: how long after its last use a remapped keycode
        // is taken to be read.
        std::chrono::milliseconds remapSettle{250};
        std::chrono::milliseconds mappingNotifyWait{500};
    };

    explicit XTestKeyboardEvents(Log& log) : XTestKeyboardEvents(log, Options{}) {}
    XTestKeyboardEvents(Log& log, Options options);
    ~XTestKeyboardEvents() override;
    XTestKeyboardEvents(const XTestKeyboardEvents&) = delete;
    XTestKeyboardEvents& operator=(const XTestKeyboardEvents&) = delete;

    bool available() const override { return available_; }
    std::string unavailableReason() const override { return "it needs an X11 session with the XTest extension"; }
    KeyEventStatus lockTarget() override;
    void unlockTarget() override;
    KeyEventStatus beginRun() override;
    void endRun() override;
    KeyEventStatus postKey(std::uint16_t virtualKey, bool keyDown) override;
    KeyEventStatus postText(std::string_view character) override;
    void pause(std::chrono::microseconds interval) override;

    // How a keysym would be typed now: its keycode and the modifier keys held around it.
    struct Plan {
        std::uint8_t keycode = 0;
        std::vector<std::uint8_t> modifiers;
        bool remapped = false;
        bool operator==(const Plan&) const = default;
    };
    // For tests: looks the layout up afresh (as at the start of a run) and plans `keysym`.
    std::optional<Plan> planForKeysym(std::uint32_t keysym);

private:
    using Clock = std::chrono::steady_clock;
    struct Remap {
        std::uint32_t keysym = 0;
        Clock::time_point lastUsed;
    };

    bool refreshLayout();
    KeyEventStatus checkFocus();
    // Posts `stroke` only while the focus is on the locked window.
    KeyEventStatus strokeToTarget(const std::function<void()>& stroke);
    unsigned long focusedTopLevel();
    bool waitForReleasedModifiers();
    std::optional<Plan> plan(std::uint32_t keysym);
    std::optional<Plan> planInLayout(std::uint32_t keysym);
    std::optional<Plan> planByRemap(std::uint32_t keysym);
    bool remap(std::uint8_t keycode, std::uint32_t keysym);
    void restoreRemaps();
    void waitForMappingNotify();
    // Waits until the receiving client has handled every key sent so far.
    void waitForClientToCatchUp();
    unsigned long pingWindowOf(unsigned long window);
    void press(const Plan& plan, bool down);
    void flush();

    Log& log_;
    const Options options_;
    _XDisplay* display_ = nullptr;
    bool available_ = false;

    // The layout as of the start of the run.
    _XkbDesc* xkb_ = nullptr;
    unsigned lockedModifiers_ = 0;
    unsigned group_ = 0;
    std::uint8_t shiftKeycode_ = 0;
    std::uint8_t levelThreeKeycode_ = 0;
    unsigned shiftMask_ = 0;
    unsigned levelThreeMask_ = 0;
    std::vector<std::uint8_t> modifierKeycodes_;
    std::vector<std::uint8_t> spareKeycodes_;
    std::map<std::uint32_t, Plan> plans_; // this run's

    std::map<std::uint8_t, Remap> remapped_;
    std::optional<unsigned long> target_;                  // the locked top-level window
    unsigned long pingWindow_ = 0;                         // its client window that answers pings
    Clock::time_point caughtUp_{};                         // keys sent before it were handled
    long pingSerial_ = 0;
    unsigned long wmProtocols_ = 0, netWmPing_ = 0;
    unsigned long lastFocus_ = 0, lastFocusTopLevel_ = 0;  // the focus resolution last time
    bool shiftHeld_ = false;
    std::map<std::uint16_t, Plan> keysDown_;
    std::optional<SyntheticTyping::Scope> scope_;
    StrokePacer pacer_;
};

} // namespace jotwing
