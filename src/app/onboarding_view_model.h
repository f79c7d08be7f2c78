#pragma once

#include "base/app_events.h"
#include "base/published.h"
#include "base/subscription.h"
#include "platform/accessibility_api.h"
#include "platform/microphone_permission.h"
#include "platform/preferences.h"

#include <cstdint>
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

// What the user still lacks when the tutorial ends.
struct OnboardingMissing {
    bool microphone = false;
    bool accessibility = false;
    bool reminders = false;
    bool any() const { return microphone || accessibility || reminders; }
};

// The four pages for the user's shortcuts (as shown: "Alt+X", "Alt+F"): welcome, the hotkey, the
// permissions, how to capture. The last page says what is still missing, if anything. Where the
// desktop owns the capture shortcut and reports it otherwise (`desktopCaptureTrigger`, such as the
// line a compositor's own configuration needs), the hotkey page says so too.
std::vector<OnboardingStep> onboardingSteps(const std::string& captureShortcut, const std::string& flowShortcut,
                                            const OnboardingMissing& missing = {},
                                            const std::string& desktopCaptureTrigger = {});

// One line of the permissions page.
struct PermissionRow {
    std::string icon;
    std::string text;
    bool granted = false;
    bool operator==(const PermissionRow&) const = default;
};

// What the tutorial reads. Everything here outlives the model.
struct OnboardingServices {
    Preferences& preferences;
    AccessibilityAPI& accessibility;
    MicrophonePermission& microphone;
    AppEvents& notifications;
    // Whether reminders can be saved; none: they can.
    std::function<bool()> remindersAvailable;
    // The capture shortcut as the desktop that owns it reports it; none or empty: not reported.
    std::function<std::string()> desktopCaptureTrigger;
};

// The state and actions behind the tutorial window: the page shown, the hotkey pulse, Back and
// the primary button. The pages name the user's shortcuts as they are now, and follow a change
// made while the tutorial is open (`revision` moves). Finishing the last page stores
// "hasCompletedOnboarding" before `onComplete` runs, then `dismiss` closes the window. Main
// thread only; a new model starts at page 0.
class OnboardingViewModel {
public:
    static constexpr int hotkeyPage = 1;
    static constexpr int permissionsPage = 2;
    static constexpr int stepCount = 4;

    OnboardingViewModel(const OnboardingServices& services, std::function<void()> onComplete,
                        std::function<void()> dismiss);

    Published<int> currentStep{0};
    Published<bool> showHotkeyPulse{false};
    // Moves when a shortcut changed.
    Published<std::uint64_t> revision{0};

    // The pages as they read now.
    std::vector<OnboardingStep> steps() const;
    OnboardingStep step() const { return steps().at(static_cast<std::size_t>(currentStep.get())); }
    int lastIndex() const { return stepCount - 1; }

    bool hasBackButton() const { return currentStep.get() > 0; }
    bool showsKeyCaps() const { return currentStep.get() == hotkeyPage; }
    bool showsPermissionRows() const { return currentStep.get() == permissionsPage; }
    // Whether segment `index` of the progress bar is lit.
    bool segmentLit(int index) const { return index <= currentStep.get(); }
    // The key caps of the hotkey page: the capture shortcut's parts ("Alt", "X").
    std::vector<std::string> keyCaps() const;
    // The rows of the permissions page as they are now: the accessibility bus (asked without a
    // prompt), a microphone to record from, and a usable reminder store.
    std::vector<PermissionRow> permissionRows() const;
    OnboardingMissing missing() const;

    // The view came on screen.
    void appear();
    void back();
    void primaryAction();

private:
    void updatePulse();
    std::string shortcut(bool flow) const;

    OnboardingServices s_;
    std::function<void()> onComplete_;
    std::function<void()> dismiss_;
    std::vector<Subscription> observers_;
};

} // namespace jotwing
