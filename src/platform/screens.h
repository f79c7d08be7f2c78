#pragma once

#include "base/geometry.h"

#include <optional>
#include <vector>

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
    // Every screen, the main one first; empty without any.
    virtual std::vector<ScreenFrames> allScreens() const {
        const auto main = mainScreen();
        return main ? std::vector<ScreenFrames>{*main} : std::vector<ScreenFrames>{};
    }
};

} // namespace jotwing
