#include "app/onboarding_view_model.h"
#include "support/fake_accessibility_api.h"
#include "support/memory_preferences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jotwing::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Rig {
    Rig() {
        pulseLog = model.showHotkeyPulse.subscribeChanges([this](const bool& v) { pulses.push_back(v); });
    }
    MemoryPreferences preferences;
    FakeAccessibilityAPI ax;
    std::vector<std::string> events;
    std::vector<bool> pulses;
    OnboardingViewModel model{preferences, ax,
                              [this] {
                                  events.push_back(std::string("complete:") +
                                                   (preferences.getBool("hasCompletedOnboarding").value_or(false)
                                                        ? "stored"
                                                        : "missing"));
                              },
                              [this] { events.push_back("dismiss"); }};
    Subscription pulseLog;
};

TEST(Onboarding, FourPagesWithTheirButtons) {
    const auto& steps = onboardingSteps();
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
    EXPECT_EQ(steps[0].description, "The fastest way to capture thoughts on macOS.\nLet's get you set up in 30 seconds.");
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
    rig.model.appear();
    for (const auto& p : pages) {
        ASSERT_EQ(rig.model.currentStep.get(), p.index);
        EXPECT_EQ(rig.model.hasBackButton(), p.back) << p.index;
        EXPECT_EQ(rig.model.showsKeyCaps(), p.keyCaps) << p.index;
        EXPECT_EQ(rig.model.showsPermissionRows(), p.permissionRows) << p.index;
        EXPECT_EQ(rig.model.showHotkeyPulse.get(), p.pulse) << p.index;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.model.segmentLit(i), i <= p.index);
        if (p.index < 3) rig.model.primaryAction();
    }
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

TEST(Onboarding, PermissionsPagePromptsForAccessibilityAndMovesOnAtOnce) {
    Rig rig;
    rig.model.primaryAction();
    rig.model.primaryAction();
    EXPECT_THAT(rig.ax.trustCalls, IsEmpty()) << "pages 0 and 1 ask nothing";

    rig.ax.trusted = true;
    EXPECT_THAT(rig.model.permissionRows(),
                ElementsAre(PermissionRow{"hand.raised.fill", "Accessibility", true},
                            PermissionRow{"mic.fill", "Microphone", false}, PermissionRow{"checklist", "Reminders", false}));
    rig.ax.trusted = false;
    EXPECT_FALSE(rig.model.permissionRows()[0].granted);
    EXPECT_THAT(rig.ax.trustCalls, ElementsAre(false, false));

    rig.model.primaryAction();
    EXPECT_THAT(rig.ax.trustCalls, ElementsAre(false, false, true));
    EXPECT_EQ(rig.model.currentStep.get(), 3);
}

TEST(Onboarding, FinishingStoresCompletionBeforeTheCallbackThenDismisses) {
    Rig rig;
    for (int i = 0; i < 3; ++i) rig.model.primaryAction();
    EXPECT_FALSE(rig.preferences.has("hasCompletedOnboarding"));
    rig.model.primaryAction();
    EXPECT_THAT(rig.events, ElementsAre("complete:stored", "dismiss"));
    EXPECT_EQ(rig.preferences.getBool("hasCompletedOnboarding"), true);
    EXPECT_EQ(rig.model.currentStep.get(), 3);
}

TEST(Onboarding, ClosingEarlyLeavesCompletionUnsetAndANewModelStartsAtTheBeginning) {
    Rig rig;
    rig.model.primaryAction();
    rig.model.primaryAction();
    MemoryPreferences& prefs = rig.preferences;
    EXPECT_FALSE(prefs.has("hasCompletedOnboarding"));
    OnboardingViewModel again(prefs, rig.ax, {}, {});
    EXPECT_EQ(again.currentStep.get(), 0);
    EXPECT_FALSE(again.showHotkeyPulse.get());
}

} // namespace
} // namespace jotwing::test
