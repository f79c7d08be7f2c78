#include "app/onboarding_view_model.h"

#include "capture/preference_keys.h"

namespace jotwing {

const std::vector<OnboardingStep>& onboardingSteps() {
    static const std::vector<OnboardingStep> steps{
        {"Welcome to Jotwing",
         "The fastest way to capture thoughts on macOS.\nLet's get you set up in 30 seconds.", "bolt.fill",
         "Get Started"},
        {"Your Magic Hotkey",
         "Press ⌥X (Option+X) from anywhere to instantly open Jotwing.\n\nNo app switching. No menu clicking. Just "
         "instant capture.",
         "keyboard", "Continue"},
        {"Grant Permissions",
         "Jotwing needs a few permissions to work:\n\n• Accessibility - For global hotkey\n• Microphone - For voice "
         "capture\n• Reminders - To create reminders\n\nWe'll request these now.",
         "checkmark.shield.fill", "Grant Permissions"},
        {"You're All Set!",
         "Try it now:\n\n1. Press ⌥X anywhere\n2. Speak or type your note\n3. Press Enter\n\nFor reminders, "
         "say:\n\"Remind me tomorrow at 3pm to call John\"\n\nCustomize your hotkey in Settings.",
         "checkmark.circle.fill", "Start Capturing"},
    };
    return steps;
}

OnboardingViewModel::OnboardingViewModel(Preferences& preferences, AccessibilityAPI& accessibility,
                                         std::function<void()> onComplete, std::function<void()> dismiss,
                                         std::vector<OnboardingStep> steps)
    : preferences_(preferences),
      accessibility_(accessibility),
      onComplete_(std::move(onComplete)),
      dismiss_(std::move(dismiss)),
      steps_(std::move(steps)) {}

std::vector<PermissionRow> OnboardingViewModel::permissionRows() const {
    return {{"hand.raised.fill", "Accessibility", accessibility_.isProcessTrusted(false)},
            {"mic.fill", "Microphone", false},
            {"checklist", "Reminders", false}};
}

void OnboardingViewModel::updatePulse() { showHotkeyPulse = currentStep.get() == hotkeyPage; }

void OnboardingViewModel::appear() { updatePulse(); }

void OnboardingViewModel::back() {
    if (currentStep.get() <= 0) return;
    currentStep = currentStep.get() - 1;
    updatePulse();
}

void OnboardingViewModel::primaryAction() {
    if (currentStep.get() == permissionsPage) accessibility_.isProcessTrusted(true);
    if (currentStep.get() < lastIndex()) {
        currentStep = currentStep.get() + 1;
        updatePulse();
        return;
    }
    preferences_.setBool(PreferenceKey::hasCompletedOnboarding, true);
    if (onComplete_) onComplete_();
    if (dismiss_) dismiss_();
}

} // namespace jotwing
