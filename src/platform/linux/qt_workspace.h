#pragma once

#include "platform/workspace.h"

#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// QDesktopServices for ordinary URLs. The system settings deep links open the matching pane of
// gnome-control-center when that program is installed, else nothing.
class QtWorkspace final : public Workspace {
public:
    bool openURL(std::string_view url) override;

    // The gnome-control-center pane for a settings deep link (empty: no particular pane); nothing
    // for any other URL.
    static std::optional<std::string> settingsPaneFor(std::string_view url);
};

} // namespace jotwing
