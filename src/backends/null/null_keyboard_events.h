/*
 * Answers every request to lock a target, start a run or post keys and text with `unavailable`, so
 * callers meet the refusal at whichever step they try first. The reason text is the only state,
 * and it is fixed at construction.
 */
#pragma once

#include "platform/keyboard_events.h"

#include <string>
#include <utility>

namespace jotwing {

// Synthetic key strokes where the session offers no way to post them: nothing is ever posted.
class NullKeyboardEvents final : public KeyboardEvents {
public:
    NullKeyboardEvents() = default;
    explicit NullKeyboardEvents(std::string reason) : reason_(std::move(reason)) {}
    bool available() const override { return false; }
    std::string unavailableReason() const override { return reason_; }
    KeyEventStatus lockTarget() override { return KeyEventStatus::unavailable; }
    void unlockTarget() override {}
    KeyEventStatus beginRun() override { return KeyEventStatus::unavailable; }
    void endRun() override {}
    KeyEventStatus postKey(std::uint16_t, bool) override { return KeyEventStatus::unavailable; }
    KeyEventStatus postText(std::string_view) override { return KeyEventStatus::unavailable; }
    void pause(std::chrono::microseconds) override {}

private:
    // The qualified call runs the base class's version; the override would return `reason_` itself
    // before it is constructed. The constructor that takes a reason skips this default.
    std::string reason_ = KeyboardEvents::unavailableReason();
};

} // namespace jotwing
