#pragma once

#include "base/log.h"
#include "platform/alerts.h"
#include "platform/custom_keybindings.h"
#include "platform/desktop_shortcut_mechanism.h"
#include "platform/preferences.h"

#include <functional>
#include <string>

namespace jotwing {

// GNOME without a working shortcuts portal: with the user's consent (asked once, the answer
// kept as a preference), each shortcut becomes one of the user's own custom keybindings, which
// runs `command --toggle` or `command --flow`; the user's other keybindings stay untouched, and
// Jotwing's are removed when a shortcut is turned off. Presses reach the running Jotwing as
// commands. Main thread only.
class GnomeKeybindingShortcuts final : public DesktopShortcutMechanism {
public:
    static constexpr char pathPrefix[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/jotwing-";
    static constexpr char consentGranted[] = "granted";
    static constexpr char consentDeclined[] = "declined";

    struct Services {
        CustomKeybindings& keybindings;
        Alerts& alerts;
        Preferences& preferences;
        Log& log;
        std::function<bool()> openKeyboardSettings; // GNOME's keyboard panel; false when it did not open
    };
    // `gnomeSession`: XDG_CURRENT_DESKTOP names GNOME.
    GnomeKeybindingShortcuts(Services services, std::string command, bool gnomeSession);

    std::string_view name() const override { return "GNOME custom keybinding"; }
    bool applies() const override;
    void bind(std::vector<DesktopShortcut> shortcuts, BindDone done) override;
    void setActivationHandler(Activated) override {} // presses come as commands
    bool canConfigure() const override { return static_cast<bool>(s_.openKeyboardSettings); }
    void configure() override;

    // The command line GNOME runs for a shortcut: the program quoted as GLib's shell parser reads
    // it, then the option.
    static std::string commandLine(const std::string& program, const std::string& shortcutId);

private:
    bool consented();

    Services s_;
    std::string command_;
    bool gnomeSession_;
};

} // namespace jotwing
