#pragma once

#include "platform/workspace.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jotwing {

// QDesktopServices for ordinary URLs. The system settings deep links open the matching panel of
// the desktop's own settings program (GNOME's gnome-control-center, KDE's systemsettings or
// kcmshell) when one is installed; where none is, the alert that offers the link carries
// instructions instead (`settingsInstructions`).
// Deactivation is that of this application (Qt tells nothing of others), reported with
// `bundleIdentifier`.
class QtWorkspace final : public Workspace {
public:
    enum class Desktop { gnome, kde, other };

    // A program and its arguments that open one settings panel.
    struct SettingsCommand {
        std::string program;
        std::vector<std::string> arguments;
        bool operator==(const SettingsCommand&) const = default;
    };

    // `remindersStore` is named in the instructions for the Reminders link.
    explicit QtWorkspace(std::string bundleIdentifier = {}, std::filesystem::path remindersStore = {})
        : bundleIdentifier_(std::move(bundleIdentifier)), remindersStore_(std::move(remindersStore)) {}

    bool openURL(std::string_view url) override;
    void activateIgnoringOtherApps() override;
    bool isActive() const override;
    Subscription observeDeactivation(DeactivationHandler handler) override;
    std::optional<std::string> settingsInstructions(std::string_view url) const override;

    // The desktop named by XDG_CURRENT_DESKTOP (a colon-separated list).
    static Desktop desktopFrom(std::string_view xdgCurrentDesktop);
    // The commands that could open the panel of a settings deep link, the running desktop's
    // first; empty for a link that no desktop panel governs; nothing for any other URL.
    static std::optional<std::vector<SettingsCommand>> settingsCommandsFor(std::string_view url, Desktop desktop);
    // The paragraph for a settings deep link when none of its commands is installed.
    static std::optional<std::string> instructionsFor(std::string_view url, const std::filesystem::path& remindersStore);

private:
    std::optional<SettingsCommand> installedSettingsCommand(std::string_view url) const;

    std::string bundleIdentifier_;
    std::filesystem::path remindersStore_;
};

} // namespace jotwing
