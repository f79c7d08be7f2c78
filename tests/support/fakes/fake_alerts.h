#pragma once

#include "base/observer_list.h"
#include "platform/alerts.h"
#include "platform/desktop.h"

#include <deque>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace jotwing::test {

// Records every alert and answers with scripted button indexes (the first button when none is
// scripted).
class FakeAlerts final : public Alerts {
public:
    int runModal(const AlertRequest& alert) override {
        shown.push_back(alert);
        if (answers.empty()) return 0;
        const int index = answers.front();
        answers.pop_front();
        return index;
    }
    std::vector<AlertRequest> shown;
    std::deque<int> answers; // button indexes, 0 = first
};

class FakeDesktop final : public Desktop {
public:
    bool openURL(std::string_view url) override {
        opened.emplace_back(url);
        return true;
    }
    void bringToFront() override { ++activations; }
    bool isActive() const override { return active; }
    Subscription observeDeactivation(DeactivationHandler handler) override {
        return handlers_.add(std::move(handler));
    }
    bool hasSettingsPane(SettingsPane panel) const override { return panels.count(panel) > 0; }
    bool openSettingsPane(SettingsPane panel) override {
        if (!panels.count(panel)) return false;
        openedPanels.push_back(panel);
        return opens;
    }
    std::string settingsInstructions(SettingsPane panel) const override {
        switch (panel) {
        case SettingsPane::accessibility: return "Turn the accessibility bus on by hand.";
        case SettingsPane::microphone: return "Choose a microphone by hand.";
        case SettingsPane::reminders: return "Fix the reminder store by hand.";
        }
        return {};
    }
    // Reports the deactivation of the application `bundleIdentifier` to every observer.
    void deactivate(const std::optional<std::string>& bundleIdentifier) {
        handlers_.notify(bundleIdentifier);
    }

    std::vector<std::string> opened;
    std::vector<SettingsPane> openedPanels;
    int activations = 0;
    bool active = false; // one of the application's windows holds the focus
    std::set<SettingsPane> panels; // the desktop's settings panels
    bool opens = true;              // whether a panel's program starts

private:
    ObserverList<std::optional<std::string>> handlers_;
};

} // namespace jotwing::test
