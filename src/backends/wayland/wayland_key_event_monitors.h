#pragma once

#include "base/log.h"
#include "platform/key_event_monitors.h"

#include <QObject>

#include <map>

namespace jotwing {

// Key-down monitors of a Wayland session. The compositor shows no application the keys typed
// into another, so a system-wide monitor is refused (logged once). The in-application ones see
// each key press on one of the application's windows before the window does, through an
// application event filter (the newest monitor first); a swallowed press reaches no item and no
// shortcut. Key codes come from the key's keysym. Main thread only.
class WaylandKeyEventMonitors final : public QObject, public KeyEventMonitors {
public:
    explicit WaylandKeyEventMonitors(Log& log);
    ~WaylandKeyEventMonitors() override;

    std::optional<KeyEventMonitorToken> addGlobalMonitor(GlobalHandler handler) override;
    std::optional<KeyEventMonitorToken> addLocalMonitor(LocalHandler handler) override;
    void removeMonitor(KeyEventMonitorToken token) override;
    std::string_view systemWideMechanism() const override { return "system-wide key monitor"; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Log& log_;
    std::map<KeyEventMonitorToken, LocalHandler> locals_;
    KeyEventMonitorToken nextToken_ = 1;
    bool refusalLogged_ = false;
};

} // namespace jotwing
