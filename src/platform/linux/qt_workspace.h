#pragma once

#include "platform/workspace.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace jotwing {

// QDesktopServices for ordinary URLs. The system settings deep links open the matching pane of
// gnome-control-center when that program is installed, else nothing.
// Deactivation is that of this application (Qt tells nothing of others), reported with
// `bundleIdentifier`.
class QtWorkspace final : public Workspace {
public:
    explicit QtWorkspace(std::string bundleIdentifier = {}) : bundleIdentifier_(std::move(bundleIdentifier)) {}

    bool openURL(std::string_view url) override;
    void activateIgnoringOtherApps() override;
    Subscription observeDeactivation(DeactivationHandler handler) override;

    // The gnome-control-center pane for a settings deep link (empty: no particular pane); nothing
    // for any other URL.
    static std::optional<std::string> settingsPaneFor(std::string_view url);

private:
    std::string bundleIdentifier_;
};

} // namespace jotwing
