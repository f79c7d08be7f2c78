#pragma once

#include "platform/desktop_shortcut_mechanism.h"

#include <optional>
#include <string>

namespace jotwing {

// Where the compositor offers no way for an application to register shortcuts (sway and other
// wlroots compositors): nothing is registered; the user binds the keys in the compositor's own
// configuration to `jotwing --toggle` and `jotwing --flow`, which reach the running Jotwing as
// commands. Each shortcut's trigger is the line to add, in sway's syntax:
// "bindsym Mod1+x exec /usr/bin/jotwing --toggle".
class CompositorBindingShortcuts final : public DesktopShortcutMechanism {
public:
    explicit CompositorBindingShortcuts(std::string command) : command_(std::move(command)) {}

    std::string_view name() const override { return "compositor's own binding"; }
    void bind(std::vector<DesktopShortcut> shortcuts, BindDone done) override;
    void setActivationHandler(Activated) override {} // presses come as commands

    // The configuration line for one shortcut; none for a key sway cannot name.
    static std::optional<std::string> swayBinding(const DesktopShortcut& shortcut, const std::string& command);

private:
    std::string command_;
};

} // namespace jotwing
