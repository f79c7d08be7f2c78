#pragma once

#include "platform/keyboard_events.h"

namespace jotwing {

// Synthetic key strokes where the session offers no way to post them: nothing is ever posted.
class NullKeyboardEvents final : public KeyboardEvents {
public:
    bool available() const override { return false; }
    KeyEventStatus lockTarget() override { return KeyEventStatus::unavailable; }
    void unlockTarget() override {}
    KeyEventStatus beginRun() override { return KeyEventStatus::unavailable; }
    void endRun() override {}
    KeyEventStatus postKey(std::uint16_t, bool) override { return KeyEventStatus::unavailable; }
    KeyEventStatus postText(std::string_view) override { return KeyEventStatus::unavailable; }
    void pause(std::chrono::microseconds) override {}
};

} // namespace jotwing
