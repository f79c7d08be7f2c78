/*
 * Puts together the ways a Wayland session can get global shortcuts and hands them as an ordered
 * list to one DesktopShortcutService. The order of the list is the order of preference, so moving
 * an entry changes which mechanism a desktop ends up with.
 */
#include "backends/wayland/wayland_hotkeys.h"

#include "base/desktop_kind.h"

#include "backends/wayland/kglobalaccel_shortcuts.h"
#include "backends/wayland/portal_global_shortcuts.h"
#include "input/compositor_binding_shortcuts.h"
#include "input/gnome_keybinding_shortcuts.h"

#include <QDBusConnection>
#include <QProcess>


namespace jotwing {

std::vector<std::unique_ptr<DesktopShortcutMechanism>> WaylandHotkeys::mechanisms(Log& log, Alerts& alerts,
                                                                                   Preferences& preferences,
                                                                                   const std::string& command) {
    std::vector<std::unique_ptr<DesktopShortcutMechanism>> list;
    list.push_back(std::make_unique<PortalGlobalShortcuts>(QDBusConnection::sessionBus(), log));
    list.push_back(std::make_unique<KGlobalAccelShortcuts>(QDBusConnection::sessionBus(), log));
    list.push_back(std::make_unique<GnomeKeybindingShortcuts>(
        GnomeKeybindingShortcuts::Services{keybindings_, alerts, preferences, log,
                                           [] {
                                               // Started detached, so the settings window neither
                                               // blocks the caller nor closes with this process.
                                               // The result tells whether it started.
                                               return QProcess::startDetached(QStringLiteral("gnome-control-center"),
                                                                              {QStringLiteral("keyboard")});
                                           }},
        command, currentDesktopKind() == DesktopKind::gnome));
    list.push_back(std::make_unique<CompositorBindingShortcuts>(command));
    return list;
}

// The members are built in the order of their declaration: keybindings_ exists before mechanisms()
// uses it for the GNOME entry, and service_ is destroyed before it. Keep service_ declared last.
WaylandHotkeys::WaylandHotkeys(MainQueue& mainQueue, Log& log, Alerts& alerts, Preferences& preferences, std::string command)
    : monitors_(log),
      service_(std::make_unique<DesktopShortcutService>(mechanisms(log, alerts, preferences, command), mainQueue, log)) {}

WaylandHotkeys::~WaylandHotkeys() = default;

} // namespace jotwing
