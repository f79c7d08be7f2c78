#pragma once

#include "backends/x11/x11_keyboard_mapping.h"
#include "backends/x11/xrecord_key_monitor.h"
#include "base/lifetime.h"
#include "base/log.h"
#include "platform/key_event_monitors.h"
#include "platform/main_queue.h"

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace jotwing {

// Key-down monitors on X11. The system-wide ones share one XRecord recording, which runs while
// any of them exists; since a recording reports only keycodes, the held modifiers are followed
// from the recorded presses and releases. They see no press while the application has the
// keyboard focus. The in-application ones see the key presses read from
// the application's own connection before Qt does (the newest monitor first), so a swallowed
// press reaches no widget and no shortcut. Main thread only.
class X11KeyEventMonitors final : public KeyEventMonitors {
public:
    X11KeyEventMonitors(std::string displayName, const X11KeyboardMapping& mapping, MainQueue& mainQueue, Log& log);
    ~X11KeyEventMonitors() override;
    X11KeyEventMonitors(const X11KeyEventMonitors&) = delete;
    X11KeyEventMonitors& operator=(const X11KeyEventMonitors&) = delete;

    std::optional<KeyEventMonitorToken> addGlobalMonitor(GlobalHandler handler) override;
    std::optional<KeyEventMonitorToken> addLocalMonitor(LocalHandler handler) override;
    void removeMonitor(KeyEventMonitorToken token) override;
    std::string_view systemWideMechanism() const override { return "XRecord"; }

    // A key press on one of the application's windows; false when a monitor swallowed it.
    bool handleApplicationKeyPress(const xcb_key_press_event_t& event);

private:
    void recorded(const XRecordKeyMonitor::Key& key);
    void stopRecordingWhenUnused();

    std::string displayName_;
    const X11KeyboardMapping& mapping_;
    MainQueue& mainQueue_;
    Log& log_;
    std::map<KeyEventMonitorToken, GlobalHandler> globals_;
    std::map<KeyEventMonitorToken, LocalHandler> locals_;
    KeyEventMonitorToken nextToken_ = 1;
    std::unique_ptr<XRecordKeyMonitor> recording_;
    std::set<xcb_keycode_t> heldModifiers_;
    bool stopCheckPending_ = false;
    Lifetime lifetime_;
};

} // namespace jotwing
