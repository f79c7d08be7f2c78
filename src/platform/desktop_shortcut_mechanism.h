#pragma once

#include "platform/hot_key_service.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// One shortcut an application asks the desktop for: its id ("capture", "flow-mode"), what it
// does in words, and the stored combination the user chose (the preferred trigger).
struct DesktopShortcut {
    std::string id;
    std::string description;
    std::uint16_t keyCode = 0;
    std::int64_t modifierFlags = 0; // stored modifier bits
    bool operator==(const DesktopShortcut&) const = default;
};

// What the desktop made of one shortcut: the trigger as it shows it ("Alt+X", "Press Alt+X"),
// and, where it reports the combination, the one it actually assigned.
struct AssignedShortcut {
    std::string id;
    std::string trigger;
    std::optional<std::uint16_t> keyCode;
    std::int64_t modifierFlags = 0;
    HotKeyError error = HotKeyError::none; // taken: the desktop refused this one (held elsewhere)
};

// The answer to a bind: success with what the desktop assigned, or why it failed. A failure
// means this way of registering shortcuts does not work here, and the next one is tried.
struct ShortcutBinding {
    bool ok = false;
    std::string failure;                   // when not ok: why, for the log
    std::vector<AssignedShortcut> assigned; // when ok: one per shortcut asked for
};

// One way a desktop registers an application's global shortcuts (a portal, a desktop's own
// service, its settings, or none at all). Main thread only; its callbacks come on the main
// thread.
class DesktopShortcutMechanism {
public:
    using BindDone = std::function<void(ShortcutBinding)>;
    // A shortcut pressed, with the activation token the desktop passed along (for the window
    // it opens), if any.
    using Activated = std::function<void(const std::string& id, const std::optional<std::string>& activationToken)>;

    virtual ~DesktopShortcutMechanism() = default;
    // As the log and the settings name it ("GlobalShortcuts portal").
    virtual std::string_view name() const = 0;
    // Whether it can work in this session at all, asking nothing (no portal on the bus, not
    // GNOME): when false it is skipped without a bind.
    virtual bool applies() const { return true; }
    // Makes exactly these shortcuts the application's, replacing what it bound before; an
    // empty list releases them. `done` is called once, unless the mechanism is destroyed first;
    // the caller bounds the wait.
    virtual void bind(std::vector<DesktopShortcut> shortcuts, BindDone done) = 0;
    virtual void setActivationHandler(Activated handler) = 0;
    // Whether the desktop has a dialog of its own to change the shortcuts, and opening it.
    virtual bool canConfigure() const { return false; }
    virtual void configure() {}
};

} // namespace jotwing
