#pragma once

#include "platform/session_hotkeys.h"
#include "support/fakes/fake_hot_key_service.h"
#include "support/fakes/fake_key_event_monitors.h"

#include <map>
#include <string>

namespace jotwing::test {

// A session's hotkeys whose desktop owns the shortcuts: the test sets what the desktop assigned
// and whether it has a dialog of its own, and counts the times that dialog was opened.
class FakeSessionHotkeys final : public SessionHotkeys {
public:
    HotKeyService& hotKeys() override { return hotKeys_; }
    KeyEventMonitors& keyEventMonitors() override { return monitors_; }
    void setFocusTarget(FocusTarget) override {}
    std::optional<std::string> takeActivationToken() override { return std::exchange(activationToken, std::nullopt); }
    std::optional<std::string> assignedTrigger(HotKeyID id) const override {
        const auto it = triggers.find(id.number);
        if (it == triggers.end()) return std::nullopt;
        return it->second;
    }
    bool canConfigureShortcuts() const override { return configurable; }
    void configureShortcuts() override { ++configured; }

    std::map<std::uint32_t, std::string> triggers; // by hot-key number
    std::optional<std::string> activationToken;
    bool configurable = false;
    int configured = 0;

private:
    FakeHotKeyService hotKeys_;
    FakeKeyEventMonitors monitors_;
};

} // namespace jotwing::test
