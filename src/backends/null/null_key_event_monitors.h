#pragma once

#include "base/log.h"
#include "platform/key_event_monitors.h"

namespace jotwing {

// Key monitors where the session offers none Jotwing can use: none can be added, so a hotkey
// recorder in the settings cannot record (global hotkeys are unavailable there anyway).
class NullKeyEventMonitors final : public KeyEventMonitors {
public:
    explicit NullKeyEventMonitors(Log& log) : log_(log) {}
    std::optional<KeyEventMonitorToken> addGlobalMonitor(GlobalHandler) override { return refuse(); }
    std::optional<KeyEventMonitorToken> addLocalMonitor(LocalHandler) override { return refuse(); }
    void removeMonitor(KeyEventMonitorToken) override {}

private:
    std::optional<KeyEventMonitorToken> refuse() {
        log_.warning("⚠️ Key monitors need an X11 session; none is available");
        return std::nullopt;
    }
    Log& log_;
};

} // namespace jotwing
