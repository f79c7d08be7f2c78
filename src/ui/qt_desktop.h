#pragma once

#include "base/desktop_kind.h"
#include "platform/desktop.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jotwing {

// QDesktopServices for URLs. The settings panels are those of the desktop's own settings program:
// GNOME's gnome-control-center, KDE's systemsettings (or kcmshell), when it is installed and the
// session is that desktop's (each refuses to run elsewhere); other desktops get instructions.
// Deactivation is that of this application (Qt tells nothing of others), reported with
// `bundleIdentifier`.
class QtDesktop final : public Desktop {
public:
    using DesktopKind = jotwing::DesktopKind;

    // A program and its arguments that open one settings panel.
    struct SettingsCommand {
        std::string program;
        std::vector<std::string> arguments;
        bool operator==(const SettingsCommand&) const = default;
    };

    // `remindersStore` is named in the instructions for reminders.
    explicit QtDesktop(std::string bundleIdentifier = {}, std::filesystem::path remindersStore = {})
        : bundleIdentifier_(std::move(bundleIdentifier)), remindersStore_(std::move(remindersStore)) {}

    bool openURL(std::string_view url) override;
    void bringToFront() override;
    bool isActive() const override;
    Subscription observeDeactivation(DeactivationHandler handler) override;
    bool hasSettingsPane(SettingsPane panel) const override;
    bool openSettingsPane(SettingsPane panel) override;
    std::string settingsInstructions(SettingsPane panel) const override;

    // The desktop named by XDG_CURRENT_DESKTOP (a colon-separated list).
    static DesktopKind desktopFrom(std::string_view xdgCurrentDesktop) { return desktopKindFrom(xdgCurrentDesktop); }
    // The commands that could open a panel on a desktop, in the order to try them; empty where
    // that desktop has no such panel.
    static std::vector<SettingsCommand> settingsCommandsFor(SettingsPane panel, DesktopKind desktop);
    // The paragraph for a panel this desktop does not have.
    static std::string instructionsFor(SettingsPane panel, const std::filesystem::path& remindersStore);

private:
    std::optional<SettingsCommand> installedSettingsCommand(SettingsPane panel) const;

    std::string bundleIdentifier_;
    std::filesystem::path remindersStore_;
};

} // namespace jotwing
