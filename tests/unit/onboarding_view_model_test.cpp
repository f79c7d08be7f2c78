/*
 * Checks the first-run tutorial from two sides. onboardingSteps() is called directly where the
 * page texts matter, with the shortcuts, what is missing and the desktop's own trigger passed in.
 * The view model is driven through Rig where behaviour matters: primaryAction() walks forward and
 * finishes on the last page, back() walks down again. Tests change the fakes between calls, since
 * the model is expected to read shortcuts and permissions when a page is asked for rather than
 * keep what it saw at the start.
 */
#include "app/onboarding_view_model.h"
#include "capture/notification_names.h"
#include "capture/preference_keys.h"
#include "support/fakes/fake_accessibility_api.h"
#include "support/fakes/fake_microphone_permission.h"
#include "support/fakes/memory_preferences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jotwing::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An onboarding model wired to fakes. Declaration order counts: services is built from the members
// above it, and model takes services and callbacks that write to events. The lambdas hold this, so
// a Rig has to stay where it was created.
struct Rig {
    Rig() {
        // Subscribed after the model is built, so pulses holds just what was set from then on and
        // starts out empty.
        pulseLog = model.showHotkeyPulse.subscribeChanges([this](const bool& v) { pulses.push_back(v); });
    }
    MemoryPreferences preferences;
    FakeAccessibilityAPI ax;
    FakeMicrophonePermission microphone;
    AppEvents notifications;
    // Like desktopTrigger, read through a lambda at the moment of asking, so a test can change it
    // after the model exists.
    bool remindersUsable = true;
    std::string desktopTrigger;
    OnboardingServices services{preferences, ax, microphone, notifications, [this] { return remindersUsable; },
                                [this] { return desktopTrigger; }};
    std::vector<std::string> events;
    std::vector<bool> pulses;
    OnboardingViewModel model{services,
                              [this] {
                                  // Records whether completion was already in the preferences when
                                  // the callback ran. An unset value counts as "missing", so the
                                  // order of storing and calling shows up in the text.
                                  events.push_back(std::string("complete:") +
                                                   (preferences.getBool("hasCompletedOnboarding").value_or(false)
                                                        ? "stored"
                                                        : "missing"));
                              },
                              [this] { events.push_back("dismiss"); }};
    // Last, so it is destroyed first, while the model and the pulses vector its callback writes to
    // still exist.
    Subscription pulseLog;
};

TEST(Onboarding, TheHotkeyPageSaysHowTheDesktopRunsTheShortcutWhereItOwnsIt) {
    struct Case {
        const char* desktopTrigger;
        const char* added;
    } cases[] = {
        {"", ""},
        {"Alt+X", ""}, // as Jotwing asked
        {"Meta+J", "\n\nYour desktop: Meta+J"},
        {"bindsym Mod1+x exec /usr/bin/jotwing --toggle", "\n\nYour desktop: bindsym Mod1+x exec /usr/bin/jotwing --toggle"},
    };
    // The trigger is added word for word, and just when it is neither empty nor equal to the
    // shortcut asked for. The comparison covers the whole description, so the first two rows also
    // fail on any stray addition.
    for (const auto& c : cases) {
        const auto steps = onboardingSteps("Alt+X", "Alt+F", {}, c.desktopTrigger);
        EXPECT_EQ(steps[1].description, "Press Alt+X from anywhere to instantly open Jotwing.\n\nNo app switching. No "
                                        "menu clicking. Just instant capture." + std::string(c.added))
            << c.desktopTrigger;
    }
    // The page reads the desktop's answer when it is shown, which may come after the tutorial opened.
    Rig rig;
    rig.model.primaryAction();
    // Changed after the page was entered, so step() has to build its text on each call.
    rig.desktopTrigger = "Meta+J";
    EXPECT_NE(rig.model.step().description.find("Your desktop: Meta+J"), std::string::npos);
}

TEST(Onboarding, FourPagesWithTheirButtons) {
    const auto steps = onboardingSteps("Alt+X", "Alt+F");
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(steps.size(), 4u);
    std::vector<std::string> titles, actions, icons;
    for (const auto& s : steps) {
        titles.push_back(s.title);
        actions.push_back(s.action);
        icons.push_back(s.icon);
    }
    EXPECT_THAT(titles, ElementsAre("Welcome to Jotwing", "Your Magic Hotkey", "Grant Permissions", "You're All Set!"));
    EXPECT_THAT(actions, ElementsAre("Get Started", "Continue", "Grant Permissions", "Start Capturing"));
    EXPECT_THAT(icons, ElementsAre("bolt.fill", "keyboard", "checkmark.shield.fill", "checkmark.circle.fill"));
    EXPECT_EQ(steps[0].description,
              "The fastest way to capture thoughts on your Linux desktop.\nLet's get you set up in 30 seconds.");
    EXPECT_EQ(steps[1].description,
              "Press Alt+X from anywhere to instantly open Jotwing.\n\nNo app switching. No menu clicking. Just "
              "instant capture.");
    // The last two descriptions have no exact comparison in this test, so this loop is what guards
    // their wording. "Mac " ends in a space so that a word such as "Machine" does not count.
    for (const auto& step : steps)
        for (const char* other : {"macOS", "Mac ", "Option", "⌥", "Apple"})
            EXPECT_EQ(step.description.find(other), std::string::npos) << step.title << ": " << other;
}

TEST(Onboarding, TheLastPageSaysWhatIsStillMissing) {
    struct Case {
        const char* name;
        // The flags stand for microphone, accessibility and reminders, in that order. One of them
        // is enough to turn the title into "Almost Set".
        OnboardingMissing missing;
        const char* title;
        std::vector<std::string> lines; // each in the description
        std::vector<std::string> absent;
    } cases[] = {
        {"nothing", {}, "You're All Set!", {"1. Press Super+J anywhere", "2. Speak or type your note"},
         {"Still missing"}},
        {"no microphone", {true, false, false}, "Almost Set",
         {"Still missing:", "• No microphone - type, or connect one to speak", "2. Type your note"},
         {"Accessibility is off", "Speak or type"}},
        {"accessibility off", {false, true, false}, "Almost Set",
         {"• Accessibility is off - Flow Mode needs it", "2. Speak or type your note"},
         {"No microphone"}},
        {"everything", {true, true, true}, "Almost Set",
         {"• No microphone", "• Accessibility is off", "• Reminders cannot be saved - see Permissions"},
         {}},
    };
    for (const auto& c : cases) {
        // Copies the last page, because the list it comes from is gone at the end of the
        // statement. A missing microphone also changes the instructions: "2. Speak or type your
        // note" becomes "2. Type your note".
        const auto last = onboardingSteps("Super+J", "Super+K", c.missing).back();
        EXPECT_EQ(last.title, c.title) << c.name;
        EXPECT_EQ(last.action, "Start Capturing") << c.name;
        for (const auto& line : c.lines) EXPECT_NE(last.description.find(line), std::string::npos) << c.name << ": " << line;
        for (const auto& line : c.absent) EXPECT_EQ(last.description.find(line), std::string::npos) << c.name << ": " << line;
    }
}

TEST(Onboarding, PagesNameTheShortcutsTheUserHasAndFollowAChange) {
    Rig rig;
    // Stored after Rig has built the model and without a notification, so the page must pick the
    // shortcut up later than construction. Key code 38 shows as J, and 45 further down as N.
    rig.preferences.setInt(PreferenceKey::hotkeyKeyCode, 38);
    rig.preferences.setInt(PreferenceKey::hotkeyModifierFlags, StoredModifier::control | StoredModifier::shift);
    rig.model.primaryAction();
    // rfind with position 0 can match only at the start, so this reads as "begins with".
    EXPECT_EQ(rig.model.step().description.rfind("Press Ctrl+Shift+J from anywhere", 0), 0u);
    EXPECT_THAT(rig.model.keyCaps(), ElementsAre("Ctrl", "Shift", "J"));
    std::vector<std::uint64_t> revisions;
    const auto watch = rig.model.revision.subscribeChanges([&](const std::uint64_t& r) { revisions.push_back(r); });
    rig.preferences.setInt(PreferenceKey::hotkeyKeyCode, 45);
    rig.preferences.setInt(PreferenceKey::hotkeyModifierFlags, StoredModifier::super);
    rig.notifications.post(NotificationName::hotkeyChanged);
    // Two preferences were written but one notification was posted: the revision follows the
    // notification and not the writes.
    EXPECT_EQ(revisions.size(), 1u) << "the window reads the page again";
    EXPECT_THAT(rig.model.keyCaps(), ElementsAre("Super", "N"));
    rig.model.primaryAction();
    // Just the modifier is stored, so the F in "Ctrl+F" comes from the default key.
    rig.preferences.setInt(PreferenceKey::flowHotkeyModifierFlags, StoredModifier::control);
    rig.notifications.post(NotificationName::flowHotkeyChanged);
    // Moving to the next page in between added no revision; the two entries belong to the two
    // notifications.
    EXPECT_EQ(revisions.size(), 2u);
    EXPECT_NE(rig.model.step().description.find("Flow Mode (Ctrl+F)"), std::string::npos);
}

TEST(Onboarding, PageRules) {
    struct Page {
        int index;
        bool back, keyCaps, permissionRows, pulse;
    } pages[] = {
        {0, false, false, false, false},
        {1, true, true, false, true},
        {2, true, false, true, false},
        {3, true, false, false, false},
    };
    Rig rig;
    // Sets the pulse for page 0, which is the first false in the list checked after the loop.
    rig.model.appear();
    for (const auto& p : pages) {
        ASSERT_EQ(rig.model.currentStep.get(), p.index);
        EXPECT_EQ(rig.model.hasBackButton(), p.back) << p.index;
        EXPECT_EQ(rig.model.showsKeyCaps(), p.keyCaps) << p.index;
        EXPECT_EQ(rig.model.showsPermissionRows(), p.permissionRows) << p.index;
        EXPECT_EQ(rig.model.showHotkeyPulse.get(), p.pulse) << p.index;
        // Segments fill up to and including the current page: on page 1, segments 0 and 1 are lit
        // and 2 and 3 are not.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.model.segmentLit(i), i <= p.index);
        // Stops at the last page, where one more primaryAction() would finish the tutorial and add
        // to events.
        if (p.index < 3) rig.model.primaryAction();
    }
    // The two false values at the end show that the pulse is reported on each page change, even
    // when it stays the same.
    EXPECT_THAT(rig.pulses, ElementsAre(false, true, false, false)) << "set on appearing and after every page change";
    // Back walks down again and the pulse follows the page.
    rig.model.back();
    rig.model.back();
    EXPECT_EQ(rig.model.currentStep.get(), 1);
    EXPECT_TRUE(rig.model.showHotkeyPulse.get());
    rig.model.back();
    EXPECT_EQ(rig.model.currentStep.get(), 0);
    EXPECT_FALSE(rig.model.showHotkeyPulse.get());
    rig.model.back(); // page 0 has no Back: nothing happens
    EXPECT_EQ(rig.model.currentStep.get(), 0);
    EXPECT_THAT(rig.events, IsEmpty());
}

TEST(Onboarding, PermissionsPageShowsTheStateAsItIsAndPromptsForAccessibility) {
    Rig rig;
    rig.model.primaryAction();
    rig.model.primaryAction();
    EXPECT_THAT(rig.ax.trustCalls, IsEmpty()) << "pages 0 and 1 ask nothing";

    rig.ax.trusted = true;
    rig.microphone.status = PermissionStatus::granted;
    EXPECT_THAT(rig.model.permissionRows(),
                ElementsAre(PermissionRow{"hand.raised.fill", "Accessibility", true},
                            PermissionRow{"mic.fill", "Microphone", true}, PermissionRow{"checklist", "Reminders", true}));
    rig.ax.trusted = false;
    // Restricted counts as not granted, so the microphone row is off.
    rig.microphone.status = PermissionStatus::restricted;
    rig.remindersUsable = false;
    EXPECT_THAT(rig.model.permissionRows(),
                ElementsAre(PermissionRow{"hand.raised.fill", "Accessibility", false},
                            PermissionRow{"mic.fill", "Microphone", false}, PermissionRow{"checklist", "Reminders", false}));
    // The fake keeps the argument of each trust query. Reading the rows twice gave two queries
    // with false, which ask without prompting; the button below adds the one with true.
    EXPECT_THAT(rig.ax.trustCalls, ElementsAre(false, false));

    rig.model.primaryAction();
    EXPECT_THAT(rig.ax.trustCalls, ElementsAre(false, false, true));
    // The button moves on although accessibility is still off; the last page then names what is
    // missing.
    EXPECT_EQ(rig.model.currentStep.get(), 3);
    EXPECT_EQ(rig.model.step().title, "Almost Set") << "no microphone, accessibility off, no reminders";
    rig.ax.trusted = true;
    rig.microphone.status = PermissionStatus::granted;
    rig.remindersUsable = true;
    // Same page, new state: the title is worked out again on each call of step().
    EXPECT_EQ(rig.model.step().title, "You're All Set!");
}

TEST(Onboarding, FinishingStoresCompletionBeforeTheCallbackThenDismisses) {
    Rig rig;
    // Three actions lead from page 0 to page 3, and nothing is stored on the way. The fourth one
    // finishes.
    for (int i = 0; i < 3; ++i) rig.model.primaryAction();
    EXPECT_FALSE(rig.preferences.has("hasCompletedOnboarding"));
    rig.model.primaryAction();
    EXPECT_THAT(rig.events, ElementsAre("complete:stored", "dismiss"));
    EXPECT_EQ(rig.preferences.getBool("hasCompletedOnboarding"), true);
    // Finishing does not step past the last page.
    EXPECT_EQ(rig.model.currentStep.get(), 3);
}

TEST(Onboarding, ClosingEarlyLeavesCompletionUnsetAndANewModelStartsAtTheBeginning) {
    Rig rig;
    rig.model.primaryAction();
    rig.model.primaryAction();
    MemoryPreferences& prefs = rig.preferences;
    EXPECT_FALSE(prefs.has("hasCompletedOnboarding"));
    // Shares the first model's services and so its preferences, yet begins at page 0: the page
    // reached earlier is not carried over.
    OnboardingViewModel again(rig.services, {}, {});
    EXPECT_EQ(again.currentStep.get(), 0);
    EXPECT_FALSE(again.showHotkeyPulse.get());
}

} // namespace
} // namespace jotwing::test
