#pragma once

#include "base/geometry.h"

#include <functional>
#include <memory>
#include <optional>

namespace jotwing {

// The timing curves of window animations.
enum class AnimationCurve { linear, easeIn, easeOut, easeInEaseOut };

// How a floating panel behaves; fixed when it is made.
struct FloatingWindowOptions {
    bool takesKeyboardFocus = true; // false: never becomes the key window (an indicator)
    bool ignoresMouseEvents = false; // clicks go to whatever lies below
    bool floating = true;           // stays above ordinary windows
    bool onAllWorkspaces = true;
    bool hasShadow = true;
    // The largest size the content will ask for; the backend may keep room for it at once so
    // that later growth needs no new window. None: the frame's size.
    std::optional<Size> largestSize;
};

// A borderless floating panel that the logic drives. It starts ordered out at alpha 1. Main
// thread only; completions run on the main thread.
class FloatingWindow {
public:
    using Completion = std::function<void()>;

    virtual ~FloatingWindow() = default;

    // During a frame animation, already its target.
    virtual Rect frame() const = 0;
    // Sets the frame at once; a frame animation under way ends.
    virtual void setFrame(const Rect& frame) = 0;
    // Moves the panel to `frame` over `seconds`, starting from where it is drawn now. A panel that
    // cannot animate its frame moves at once.
    virtual void animateFrame(const Rect& frame, double seconds, AnimationCurve curve) {
        (void)seconds;
        (void)curve;
        setFrame(frame);
    }

    // The alpha last asked for: during an animation, already its target.
    virtual double alphaValue() const = 0;
    // Sets the alpha at once; an alpha animation under way ends (its completion runs).
    virtual void setAlphaValue(double alpha) = 0;
    // Animates the alpha to `target` over `seconds`. The completion runs exactly once: when the
    // animation ends, or when a later animation, `setAlphaValue` or `hide` cuts it short; never
    // inside the call that cut it short.
    virtual void animateAlpha(double target, double seconds, AnimationCurve curve, Completion completion) = 0;

    // Shows the panel in front of other windows and, when it takes the keyboard focus, gives it
    // the focus even though another application was active.
    virtual void showAndFocus() = 0;
    // Removes the panel from the screen. The focus goes back to the window that had it before
    // `showAndFocus`, when the panel still had it.
    virtual void hide() = 0;

    // Ordered in, whatever its alpha.
    virtual bool isVisible() const = 0;
    // Holds the keyboard focus.
    virtual bool hasKeyboardFocus() const = 0;

    // Called when the desktop asks the panel to close (a window manager's close button or key);
    // the panel itself stays as it is.
    virtual void setCloseRequestHandler(std::function<void()> handler) = 0;
};

// Makes the panels that show a given kind of view. `content` outlives the panel.
template <typename View>
class FloatingWindowFactory {
public:
    virtual ~FloatingWindowFactory() = default;
    virtual std::unique_ptr<FloatingWindow> makeWindow(const Rect& frame, const FloatingWindowOptions& options, View& content) = 0;
};

} // namespace jotwing
