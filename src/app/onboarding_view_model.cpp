/*
 * Builds the texts of a four-page tutorial and moves the user through it. The pages are put
 * together anew on each request from the stored shortcuts and the services' answers, so nothing
 * here has to be refreshed; a hotkey notification only bumps a counter that tells the view to read
 * again. Moving between pages changes the page number first and then derives the pulse from it. On
 * the last page the primary button records completion and runs the two callbacks.
 */
#include "app/onboarding_view_model.h"

#include "capture/notification_names.h"
#include "capture/preference_keys.h"
#include "input/hotkey_names.h"

namespace jotwing {

namespace {

std::string lastPageDescription(const std::string& capture, const OnboardingMissing& missing) {
    // Both results end in or contain the same three steps; only the second step changes, dropping
    // speech when there is no microphone.
    const std::string tryIt = "1. Press " + capture + " anywhere\n2. " +
                              (missing.microphone ? "Type your note" : "Speak or type your note") + "\n3. Press Enter";
    if (!missing.any()) {
        return "Try it now:\n\n" + tryIt +
               "\n\nFor reminders, say:\n\"Remind me tomorrow at 3pm to call John\"\n\nCustomize your hotkey in "
               "Settings.";
    }
    std::string still = "Still missing:";
    if (missing.microphone) still += "\n• No microphone - type, or connect one to speak";
    if (missing.accessibility) still += "\n• Accessibility is off - Flow Mode needs it";
    if (missing.reminders) still += "\n• Reminders cannot be saved - see Permissions";
    return still + "\n\nTry it now:\n\n" + tryIt;
}

} // namespace

std::vector<OnboardingStep> onboardingSteps(const std::string& capture, const std::string& flow,
                                            const OnboardingMissing& missing, const std::string& desktopCaptureTrigger) {
    // The desktop's wording is added only where it differs: with capture "Alt+X", a trigger of
    // "Alt+X" or an empty one adds nothing, while "Super+J" adds a line.
    const std::string desktopSays = desktopCaptureTrigger.empty() || desktopCaptureTrigger == capture
                                        ? std::string()
                                        : "\n\nYour desktop: " + desktopCaptureTrigger;
    // The order and number of entries must agree with hotkeyPage, permissionsPage and stepCount,
    // because step() picks from this list by currentStep.
    return {
        {"Welcome to Jotwing",
         "The fastest way to capture thoughts on your Linux desktop.\nLet's get you set up in 30 seconds.",
         "bolt.fill", "Get Started"},
        {"Your Magic Hotkey",
         "Press " + capture +
             " from anywhere to instantly open Jotwing.\n\nNo app switching. No menu clicking. Just instant capture." +
             desktopSays,
         "keyboard", "Continue"},
        {"Grant Permissions",
         "Jotwing needs a few things to work:\n\n• Accessibility - For Flow Mode (" + flow +
             ")\n• Microphone - For voice capture\n• Reminders - In 'Jotwing Inbox', notified when due\n\nWe'll "
             "turn on accessibility now.",
         "checkmark.shield.fill", "Grant Permissions"},
        missing.any() ? OnboardingStep{"Almost Set", lastPageDescription(capture, missing), "exclamationmark.circle",
                                       "Start Capturing"}
                      : OnboardingStep{"You're All Set!", lastPageDescription(capture, missing),
                                       "checkmark.circle.fill", "Start Capturing"},
    };
}

OnboardingViewModel::OnboardingViewModel(const OnboardingServices& services, std::function<void()> onComplete,
                                         std::function<void()> dismiss)
    : s_(services), onComplete_(std::move(onComplete)), dismiss_(std::move(dismiss)) {
    // The handlers capture this, so their subscriptions are kept in the model. They leave
    // currentStep alone: a shortcut changed during the tutorial does not move the user to another
    // page.
    for (auto name : {NotificationName::hotkeyChanged, NotificationName::flowHotkeyChanged})
        observers_.push_back(s_.notifications.addObserver(name, [this] { revision = revision.get() + 1; }));
}

std::string OnboardingViewModel::shortcut(bool flow) const {
    const AppPreferences preferences(s_.preferences);
    const auto key = preferences.shownInt(flow ? PreferenceKey::flowHotkeyKeyCode : PreferenceKey::hotkeyKeyCode);
    const auto flags =
        preferences.shownInt(flow ? PreferenceKey::flowHotkeyModifierFlags : PreferenceKey::hotkeyModifierFlags);
    return shortcutText(static_cast<std::uint16_t>(key), flags);
}

// While an earlier page is current, the last entry is built as if nothing were missing, so it is
// meaningful only once currentStep has reached lastIndex().
std::vector<OnboardingStep> OnboardingViewModel::steps() const {
    // The last page alone needs the desktop's state; the others are read at every redraw.
    const OnboardingMissing lacking = currentStep.get() == lastIndex() ? missing() : OnboardingMissing{};
    const std::string desktopTrigger = s_.desktopCaptureTrigger ? s_.desktopCaptureTrigger() : std::string();
    return onboardingSteps(shortcut(false), shortcut(true), lacking, desktopTrigger);
}

std::vector<std::string> OnboardingViewModel::keyCaps() const {
    const AppPreferences preferences(s_.preferences);
    return shortcutParts(static_cast<std::uint16_t>(preferences.shownInt(PreferenceKey::hotkeyKeyCode)),
                         preferences.shownInt(PreferenceKey::hotkeyModifierFlags));
}

OnboardingMissing OnboardingViewModel::missing() const {
    OnboardingMissing m;
    m.accessibility = !s_.accessibility.isProcessTrusted(false);
    // A status that is still undetermined counts as missing too, not just a refusal.
    m.microphone = s_.microphone.authorizationStatus() != PermissionStatus::granted;
    // Without a callback the first operand is false, so reminders count as available.
    m.reminders = s_.remindersAvailable && !s_.remindersAvailable();
    return m;
}

std::vector<PermissionRow> OnboardingViewModel::permissionRows() const {
    const OnboardingMissing m = missing();
    return {{"hand.raised.fill", "Accessibility", !m.accessibility},
            {"mic.fill", "Microphone", !m.microphone},
            {"checklist", "Reminders", !m.reminders}};
}

void OnboardingViewModel::updatePulse() { showHotkeyPulse = currentStep.get() == hotkeyPage; }

void OnboardingViewModel::appear() { updatePulse(); }

void OnboardingViewModel::back() {
    // Stops at page 0; a negative page would turn into a huge index in step() and make at() throw.
    if (currentStep.get() <= 0) return;
    currentStep = currentStep.get() - 1;
    updatePulse();
}

void OnboardingViewModel::primaryAction() {
    // Passing true asks with the prompt, whereas missing() passes false. The result is ignored, so
    // a refusal does not hold the user on this page; the last page reads the state afresh and
    // lists what is lacking.
    if (currentStep.get() == permissionsPage) s_.accessibility.isProcessTrusted(true);
    if (currentStep.get() < lastIndex()) {
        currentStep = currentStep.get() + 1;
        updatePulse();
        return;
    }
    s_.preferences.setBool(PreferenceKey::hasCompletedOnboarding, true);
    if (onComplete_) onComplete_();
    if (dismiss_) dismiss_();
}

} // namespace jotwing
