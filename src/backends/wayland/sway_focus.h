#pragma once

#include "backends/wayland/sway_ipc.h"

#include <memory>
#include <optional>

namespace jotwing {

// What sway says of the keyboard focus, asked afresh at every question (sway reports no event
// when a floating window is moved, and its events arrive too late for a key stroke). Any thread,
// one at a time.
class SwayFocus {
public:
    // None when `socketPath` (null: $SWAYSOCK) names no sway that answers.
    static std::unique_ptr<SwayFocus> connect(const char* socketPath = nullptr);

    // The focused node with its place on the screen (GET_TREE); none when sway does not answer
    // or nothing has the focus.
    std::optional<SwayFocusedNode> focused();
    // Only the id of the focused node (GET_SEATS, a small answer: for every key stroke).
    std::optional<std::int64_t> focusedId();

private:
    explicit SwayFocus(SwayIpc requests) : requests_(std::move(requests)) {}

    SwayIpc requests_;
};

} // namespace jotwing
