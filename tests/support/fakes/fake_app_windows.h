#pragma once

#include "platform/app_windows.h"

#include <functional>
#include <string>
#include <vector>

namespace jotwing::test {

// Records which windows the logic opens; the tutorial's completion is kept for the test to run.
class FakeAppWindows final : public AppWindows {
public:
    void openNotesViewer() override { record("notes"); }
    void openRemindersViewer() override { record("reminders"); }
    void openSettings() override { record("settings"); }
    void showOnboarding(std::function<void()> onComplete) override {
        record("tutorial");
        onboardingComplete = std::move(onComplete);
    }

    std::vector<std::string> opened;
    std::function<void()> onboardingComplete;
    std::function<void(const std::string&)> onOpen; // called with each window as it opens

private:
    void record(const std::string& window) {
        opened.push_back(window);
        if (onOpen) onOpen(window);
    }
};

} // namespace jotwing::test
