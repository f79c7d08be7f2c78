#include "backends/wayland/wayland_hotkeys.h"

#include "backends/wayland/kglobalaccel_shortcuts.h"
#include "backends/wayland/portal_global_shortcuts.h"
#include "input/compositor_binding_shortcuts.h"

#include <QDBusConnection>

namespace jotwing {

std::vector<std::unique_ptr<DesktopShortcutMechanism>> WaylandHotkeys::mechanisms(Log& log, const std::string& command) {
    std::vector<std::unique_ptr<DesktopShortcutMechanism>> list;
    list.push_back(std::make_unique<PortalGlobalShortcuts>(QDBusConnection::sessionBus(), log));
    list.push_back(std::make_unique<KGlobalAccelShortcuts>(QDBusConnection::sessionBus(), log));
    list.push_back(std::make_unique<CompositorBindingShortcuts>(command));
    return list;
}

WaylandHotkeys::WaylandHotkeys(MainQueue& mainQueue, Log& log, std::string command)
    : monitors_(log), service_(std::make_unique<DesktopShortcutService>(mechanisms(log, command), mainQueue, log)) {}

WaylandHotkeys::~WaylandHotkeys() = default;

} // namespace jotwing
