#pragma once

#include "base/subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// Where the user gives Jotwing what it needs: the desktop's accessibility switch, its sound
// input, and the place Jotwing keeps its reminders.
enum class SettingsPane { accessibility, microphone, reminders };

// The desktop desktop. Main thread only.
class Desktop {
public:
    // The application that stopped being active: its identifier, when known.
    using DeactivationHandler = std::function<void(const std::optional<std::string>& bundleIdentifier)>;

    virtual ~Desktop() = default;
    // Opens a URL with the desktop's handler for it. Returns whether something was opened.
    virtual bool openURL(std::string_view url) = 0;
    // Brings this application to the front, ahead of whatever application is active.
    virtual void bringToFront() = 0;
    // Whether one of this application's windows holds the keyboard focus (until the desktop has
    // told it that it lost it).
    virtual bool isActive() const { return false; }
    // Calls `handler` on the main thread each time an application is deactivated. Where the
    // desktop tells nothing of other applications, only this application's own deactivation is
    // reported, with this application's identifier.
    virtual Subscription observeDeactivation(DeactivationHandler handler) = 0;

    // Whether this desktop has a settings panel for `panel` that `openSettingsPane` can open.
    virtual bool hasSettingsPane(SettingsPane panel) const = 0;
    // Opens the desktop's own settings panel; false where there is none or it did not start.
    virtual bool openSettingsPane(SettingsPane panel) = 0;
    // What the user can do by hand where this desktop has no panel: a paragraph for an alert.
    virtual std::string settingsInstructions(SettingsPane panel) const = 0;
};

} // namespace jotwing
