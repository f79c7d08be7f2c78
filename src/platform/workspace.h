#pragma once

#include "platform/subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// The desktop workspace. Main thread only.
class Workspace {
public:
    // The application that stopped being active: its identifier, when known.
    using DeactivationHandler = std::function<void(const std::optional<std::string>& bundleIdentifier)>;

    virtual ~Workspace() = default;
    // Opens a URL. The system's settings deep links ("x-apple.systempreferences:…") are mapped by
    // the implementation to the desktop's own settings panel, or ignored where there is none.
    // Returns whether something was opened.
    virtual bool openURL(std::string_view url) = 0;
    // Brings this application to the front, ahead of whatever application is active.
    virtual void activateIgnoringOtherApps() = 0;
    // Whether one of this application's windows holds the keyboard focus (until the desktop has
    // told it that it lost it).
    virtual bool isActive() const { return false; }
    // Calls `handler` on the main thread each time an application is deactivated. Where the
    // desktop tells nothing of other applications, only this application's own deactivation is
    // reported, with this application's identifier.
    virtual Subscription observeDeactivation(DeactivationHandler handler) = 0;
    // What the user can do by hand for a settings deep link where this desktop has no panel that
    // `openURL` could open: a paragraph for the alert that offers the link. Nothing where a panel
    // opens, or for any other URL.
    virtual std::optional<std::string> settingsInstructions(std::string_view url) const {
        (void)url;
        return std::nullopt;
    }
};

} // namespace jotwing
