#pragma once

#include "platform/geometry.h"

#include <optional>

namespace jotwing {

// One screen: its whole frame and the part that windows may use (without panels and docks), in
// window-system space.
struct ScreenFrames {
    Rect frame;
    Rect visibleFrame;
    bool operator==(const ScreenFrames&) const = default;
};

// The screens of the desktop. Main thread only.
class Screens {
public:
    virtual ~Screens() = default;
    // The main (primary) screen; none when the desktop has no screen at all.
    virtual std::optional<ScreenFrames> mainScreen() const = 0;
};

} // namespace jotwing
