#pragma once

#include "platform/accessibility_api.h"
#include "platform/preferences.h"
#include "platform/published.h"

#include <functional>
#include <string>
#include <vector>

namespace jotwing {

// One page of the first-run tutorial.
struct OnboardingStep {
    std::string title;
    std::string description;
    std::string icon;   // symbol name shown above the heading
    std::string action; // label of the page's primary button
    bool operator==(const OnboardingStep&) const = default;
};

// The four fixed pages: welcome, the hotkey, the permissions, how to capture.
const std::vector<OnboardingStep>& onboardingSteps();

// One line of the permissions page.
struct PermissionRow {
    std::string icon;
    std::string text;
    bool granted = false;
    bool operator==(const PermissionRow&) const = default;
};

// The state and actions behind the tutorial window: the page shown, the hotkey pulse, Back and
// the primary button. Finishing the last page stores "hasCompletedOnboarding" before `onComplete`
// runs, then `dismiss` closes the window. Main thread only; a new model starts at page 0.
class OnboardingViewModel {
public:
    static constexpr int hotkeyPage = 1;
    static constexpr int permissionsPage = 2;

    OnboardingViewModel(Preferences& preferences, AccessibilityAPI& accessibility, std::function<void()> onComplete,
                        std::function<void()> dismiss, std::vector<OnboardingStep> steps = onboardingSteps());

    Published<int> currentStep{0};
    Published<bool> showHotkeyPulse{false};

    const std::vector<OnboardingStep>& steps() const { return steps_; }
    const OnboardingStep& step() const { return steps_.at(static_cast<std::size_t>(currentStep.get())); }
    int lastIndex() const { return static_cast<int>(steps_.size()) - 1; }

    bool hasBackButton() const { return currentStep.get() > 0; }
    bool showsKeyCaps() const { return currentStep.get() == hotkeyPage; }
    bool showsPermissionRows() const { return currentStep.get() == permissionsPage; }
    // Whether segment `index` of the progress bar is lit.
    bool segmentLit(int index) const { return index <= currentStep.get(); }
    // The rows of the permissions page, with Accessibility asked of the platform now (without a
    // prompt); Microphone and Reminders always show as not granted.
    std::vector<PermissionRow> permissionRows() const;

    // The view came on screen.
    void appear();
    void back();
    void primaryAction();

private:
    void updatePulse();

    Preferences& preferences_;
    AccessibilityAPI& accessibility_;
    std::function<void()> onComplete_;
    std::function<void()> dismiss_;
    std::vector<OnboardingStep> steps_;
};

} // namespace jotwing
