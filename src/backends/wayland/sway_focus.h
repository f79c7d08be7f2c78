#pragma once

#include "backends/wayland/sway_ipc.h"

#include <memory>
#include <optional>

namespace jotwing {

// The node of sway's tree that has the keyboard focus, asked for afresh (GET_TREE) only after
// sway reported a change of the windows or workspaces on a subscribed connection of its own.
// Any thread, one at a time.
class SwayFocus {
public:
    // None when `socketPath` (null: $SWAYSOCK) names no sway that answers.
    static std::unique_ptr<SwayFocus> connect(const char* socketPath = nullptr);

    // None when sway no longer answers, or nothing has the focus. Which node has the focus is
    // asked again only after an event; its place on the screen may be stale (sway reports no
    // event when a floating window is moved).
    std::optional<SwayFocusedNode> focused();
    // The same, asked afresh, with its current place.
    std::optional<SwayFocusedNode> focusedNow();
    // Only the id of the focused node, asked afresh (a small answer: for every key stroke).
    std::optional<std::int64_t> focusedId();

private:
    SwayFocus(SwayIpc requests, std::optional<SwayIpc> events) : requests_(std::move(requests)), events_(std::move(events)) {}

    SwayIpc requests_;
    std::optional<SwayIpc> events_; // none: every question asks sway
    std::optional<SwayFocusedNode> known_;
};

} // namespace jotwing
