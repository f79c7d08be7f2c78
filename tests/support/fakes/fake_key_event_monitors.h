#pragma once

#include "platform/key_event_monitors.h"

#include <map>
#include <utility>

namespace jotwing::test {

// Key-event monitors driven by the test: `refuseGlobal` makes the system-wide monitor
// unavailable; `pressGlobal` delivers a key-down to the system-wide monitors in the order they
// were added, `pressLocal` to the in-application ones, the one added last first.
class FakeKeyEventMonitors final : public KeyEventMonitors {
public:
    bool refuseGlobal = false;

    std::optional<KeyEventMonitorToken> addGlobalMonitor(GlobalHandler handler) override {
        if (refuseGlobal) return std::nullopt;
        globals.emplace(next_, std::move(handler));
        return next_++;
    }
    std::optional<KeyEventMonitorToken> addLocalMonitor(LocalHandler handler) override {
        locals.emplace(next_, std::move(handler));
        return next_++;
    }
    void removeMonitor(KeyEventMonitorToken token) override {
        ++removed;
        globals.erase(token);
        locals.erase(token);
    }

    void pressGlobal(const KeyEvent& event) {
        const auto current = globals;
        for (const auto& [token, handler] : current) handler(event);
    }
    // Whether the event went on to the application's controls.
    bool pressLocal(const KeyEvent& event) {
        const auto current = locals;
        for (auto it = current.rbegin(); it != current.rend(); ++it)
            if (locals.count(it->first) && !it->second(event)) return false;
        return true;
    }

    std::map<KeyEventMonitorToken, GlobalHandler> globals;
    std::map<KeyEventMonitorToken, LocalHandler> locals;
    int removed = 0;

private:
    KeyEventMonitorToken next_ = 1;
};

} // namespace jotwing::test
