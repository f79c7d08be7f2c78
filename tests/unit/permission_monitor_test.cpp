#include "app/permission_monitor.h"
#include "capture/notification_names.h"
#include "support/fake_accessibility_api.h"
#include "support/fake_alerts.h"
#include "support/fake_foundation.h"
#include "support/fake_microphone_permission.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fake_reminder_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace jotwing::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string kAccessibilityURL = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
const std::string kMicrophoneURL = "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
const std::string kRemindersURL = "x-apple.systempreferences:com.apple.preference.security?Privacy_Reminders";

// A permission monitor on fakes, with the delegate's callbacks counted and the notifications
// recorded in the order they were posted.
struct Rig {
    explicit Rig(BundleInfo bundleInfo = BundleInfo{"app.jotwing.Jotwing.tests", "1.0", std::string("42")})
        : bundle(std::move(bundleInfo)) {
        for (auto name : {NotificationName::accessibilityPermissionChanged, NotificationName::hotkeyChanged}) {
            observers.push_back(f.notifications.addObserver(name, [this, name] { posted.emplace_back(name); }));
        }
        setAccessibility(false);
        monitor = makeMonitor();
    }

    std::unique_ptr<PermissionMonitor> makeMonitor() {
        PermissionServices services{ax,        microphone, [this] { return std::make_unique<FakeReminderStore>(reminders); },
                                    alerts,    workspace,  f.preferences,
                                    f.notifications, f.time, f.log,
                                    bundle};
        PermissionDelegate delegate{[this] { ++menuUpdates; }, [this] { return hotkeyMonitorExists; },
                                    [this] { ++hotkeySetups; }};
        return std::make_unique<PermissionMonitor>(services, std::move(delegate));
    }

    // Trust flag and probe agree.
    void setAccessibility(bool granted) {
        ax.trusted = granted;
        ax.setProbe(granted ? AXError::success : AXError::apiDisabled);
    }
    void setStates(bool accessibility, int microphoneStatus, int remindersStatus) {
        setAccessibility(accessibility);
        microphone.status = microphoneStatus;
        reminders->status = remindersStatus;
    }
    std::vector<std::string> titles(const MenuModel& menu) const {
        std::vector<std::string> out;
        for (const auto& item : menu) out.push_back(item.kind == MenuItem::Kind::separator ? "---" : item.title);
        return out;
    }
    std::vector<std::string> logWithout(std::string_view prefix) const {
        std::vector<std::string> out;
        for (auto& l : f.log.lines())
            if (!l.starts_with(prefix)) out.push_back(l);
        return out;
    }

    FakeFoundation f;
    BundleInfo bundle;
    FakeAccessibilityAPI ax;
    FakeMicrophonePermission microphone;
    std::shared_ptr<FakeReminderData> reminders = FakeReminderData::withDefaultList();
    FakeAlerts alerts;
    FakeWorkspace workspace;
    bool hotkeyMonitorExists = true;
    int menuUpdates = 0;
    int hotkeySetups = 0;
    std::vector<std::string> posted;
    std::vector<Subscription> observers;
    std::unique_ptr<PermissionMonitor> monitor;
};

TEST(PermissionMonitor, RobustAccessibilityCheckCombinesTrustFlagAndProbe) {
    struct Case {
        bool trusted;
        int probeError;
        bool expected;
        bool mismatchLogged;
    } cases[] = {
        {true, AXError::success, true, false},
        {false, AXError::success, true, true},
        {false, AXError::noValue, true, true}, // nothing focused, yet the interface answered
        {false, AXError::apiDisabled, false, false},
        {false, AXError::cannotComplete, false, false},
        {true, AXError::apiDisabled, true, true},
        {true, AXError::failure, true, true},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.ax.trusted = c.trusted;
        rig.ax.setProbe(c.probeError);
        rig.f.log.clear();
        EXPECT_EQ(rig.monitor->robustAccessibilityCheck(), c.expected) << c.trusted << " " << c.probeError;
        const bool probe = c.probeError == AXError::success || c.probeError == AXError::noValue;
        const std::string line = std::string("⚠️ TCC cache mismatch! AXIsProcessTrusted=") +
                                 (c.trusted ? "true" : "false") + ", probe=" + (probe ? "true" : "false");
        EXPECT_EQ(rig.f.log.contains(line), c.mismatchLogged) << c.trusted << " " << c.probeError;
        EXPECT_THAT(rig.ax.trustCalls, ElementsAre(false)) << "the check never prompts";
    }
}

TEST(PermissionMonitor, LaunchStateCountsWriteOnlyRemindersAndOnlyAuthorisedMicrophone) {
    struct Case {
        bool accessibility;
        int microphone;
        int reminders;
        bool a, m, r;
    } cases[] = {
        {true, 3, 3, true, true, true},    {false, 0, 0, false, false, false}, {false, 1, 4, false, false, true},
        {true, 2, 2, true, false, false},  {false, 3, 1, false, true, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.setStates(c.accessibility, c.microphone, c.reminders);
        rig.monitor->recordLaunchState();
        EXPECT_EQ(rig.monitor->lastAccessibilityStatus(), c.a);
        EXPECT_EQ(rig.monitor->lastMicrophoneStatus(), c.m);
        EXPECT_EQ(rig.monitor->lastRemindersStatus(), c.r);
    }
}

// One check of the 2-second watch, from the states as last seen to the states now.
struct TransitionCase {
    std::string name;
    bool accessibilityBefore;
    int microphoneBefore;
    int remindersBefore;
    bool accessibilityNow;
    int microphoneNow;
    int remindersNow;
    bool hotkeyMonitorExists = true;
    std::vector<std::string> log;
    std::vector<std::string> posted;
    int hotkeySetups = 0;
    int menuUpdates = 0;
};

const std::string kA11yGranted = "🎉 Accessibility permissions granted! Re-registering global hotkey...";
const std::string kA11yRevoked = "⚠️ Accessibility permissions revoked! Global hotkeys won't work.";
const std::string kForce = "🔄 Force re-registering hotkey...";
const std::string kA11yChanged(NotificationName::accessibilityPermissionChanged);
const std::string kHotkeyChanged(NotificationName::hotkeyChanged);

class PermissionTransitions : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(PermissionTransitions, LogPostReregisterAndRebuildAsTheChangeRequires) {
    const auto& c = GetParam();
    Rig rig;
    rig.hotkeyMonitorExists = c.hotkeyMonitorExists;
    rig.setStates(c.accessibilityBefore, c.microphoneBefore, c.remindersBefore);
    rig.monitor->recordLaunchState();
    rig.setStates(c.accessibilityNow, c.microphoneNow, c.remindersNow);
    rig.f.log.clear();

    rig.monitor->checkPermissionChanges();

    EXPECT_THAT(rig.f.log.lines(), ElementsAreArray(c.log));
    EXPECT_THAT(rig.posted, ElementsAreArray(c.posted));
    EXPECT_EQ(rig.hotkeySetups, c.hotkeySetups);
    EXPECT_EQ(rig.menuUpdates, c.menuUpdates);
    EXPECT_EQ(rig.monitor->lastAccessibilityStatus(), c.accessibilityNow);
    EXPECT_EQ(rig.monitor->lastMicrophoneStatus(), c.microphoneNow == 3);
    EXPECT_EQ(rig.monitor->lastRemindersStatus(), c.remindersNow == 3 || c.remindersNow == 4);

    // A second check finds nothing new.
    rig.f.log.clear();
    rig.monitor->checkPermissionChanges();
    EXPECT_THAT(rig.f.log.lines(), IsEmpty());
    EXPECT_EQ(rig.menuUpdates, c.menuUpdates);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PermissionTransitions,
    ::testing::Values(
        TransitionCase{"nothing_changed", true, 3, 3, true, 3, 3, true, {}, {}, 0, 0},
        TransitionCase{"nothing_granted_nothing_changed", false, 2, 2, false, 1, 0, true, {}, {}, 0, 0},
        TransitionCase{"accessibility_granted",
                       false, 3, 3, true, 3, 3, true,
                       {kA11yGranted, kForce},
                       {kA11yChanged, kHotkeyChanged},
                       1, 1},
        TransitionCase{"accessibility_granted_before_the_hotkey_monitor_exists",
                       false, 3, 3, true, 3, 3, false,
                       {kA11yGranted},
                       {kA11yChanged, kHotkeyChanged},
                       0, 1},
        TransitionCase{"accessibility_revoked", true, 3, 3, false, 3, 3, true, {kA11yRevoked}, {kA11yChanged}, 0, 1},
        TransitionCase{"microphone_revoked", true, 3, 3, true, 2, 3, true, {"⚠️ Microphone permission revoked!"}, {}, 0, 1},
        TransitionCase{"microphone_restricted_counts_as_revoked",
                       true, 3, 3, true, 1, 3, true, {"⚠️ Microphone permission revoked!"}, {}, 0, 1},
        TransitionCase{"microphone_granted", true, 0, 3, true, 3, 3, true, {"🎉 Microphone permission granted!"}, {}, 0, 1},
        TransitionCase{"reminders_revoked", true, 3, 3, true, 3, 2, true, {"⚠️ Reminders permission revoked!"}, {}, 0, 1},
        TransitionCase{"reminders_write_only_is_granted",
                       true, 3, 0, true, 3, 4, true, {"🎉 Reminders permission granted!"}, {}, 0, 1},
        TransitionCase{"full_access_to_write_only_is_no_change", true, 3, 3, true, 3, 4, true, {}, {}, 0, 0},
        TransitionCase{"all_three_granted_in_one_tick",
                       false, 2, 2, true, 3, 3, true,
                       {kA11yGranted, kForce, "🎉 Microphone permission granted!", "🎉 Reminders permission granted!"},
                       {kA11yChanged, kHotkeyChanged},
                       1, 3},
        TransitionCase{"all_three_revoked_in_one_tick",
                       true, 3, 4, false, 2, 2, true,
                       {kA11yRevoked, "⚠️ Microphone permission revoked!", "⚠️ Reminders permission revoked!"},
                       {kA11yChanged},
                       0, 3}),
    [](const auto& p) { return p.param.name; });

TEST(PermissionMonitor, TwoSecondWatchNoticesAGrantWithinTwoSecondsAndEndsWithTheMonitor) {
    Rig rig;
    rig.monitor->recordLaunchState();
    rig.monitor->startPermissionMonitoring();
    EXPECT_TRUE(rig.monitor->isMonitoring());

    rig.f.time.advance(1.0);
    rig.setAccessibility(true);
    EXPECT_FALSE(rig.f.log.contains(kA11yGranted));
    rig.f.time.advance(1.0);
    EXPECT_TRUE(rig.f.log.contains(kA11yGranted));
    EXPECT_THAT(rig.posted, ElementsAre(kA11yChanged, kHotkeyChanged));
    EXPECT_EQ(rig.hotkeySetups, 1);

    rig.monitor.reset();
    rig.setAccessibility(false);
    rig.f.log.clear();
    rig.f.time.advance(10.0);
    EXPECT_THAT(rig.f.log.lines(), IsEmpty());
    EXPECT_EQ(rig.f.time.pendingCount(), 0u);
}

TEST(PermissionMonitor, TheLaunchCheckOnlyLooks) {
    for (const bool granted : {false, true}) {
        Rig rig;
        rig.setAccessibility(granted);
        rig.monitor->checkAccessibilityAtLaunch();
        EXPECT_THAT(rig.alerts.shown, IsEmpty());
        EXPECT_EQ(rig.workspace.activations, 0);
        EXPECT_EQ(rig.monitor->lastAccessibilityStatus(), granted);
        EXPECT_EQ(rig.hotkeySetups, granted ? 1 : 0);
        if (granted)
            EXPECT_THAT(rig.f.log.lines(), ElementsAre("🔍 Initial Accessibility check (robust): true", kForce,
                                                       "🔐 Accessibility permissions: ✅ Granted"));
        else
            EXPECT_THAT(rig.f.log.lines(),
                        ElementsAre("🔍 Initial Accessibility check (robust): false",
                                    "🔐 Accessibility permissions: ❌ Not granted",
                                    "💡 Flow Mode asks to switch the accessibility bus on when it first starts"));
    }
}

TEST(PermissionMonitor, AccessibilityPromptWhenMissing) {
    Rig rig;
    rig.workspace.instructions[kAccessibilityURL] = "Switch on the accessibility bus by hand.";
    rig.alerts.answers = {1}; // "Not Now"
    rig.monitor->checkAccessibilityAndPrompt();

    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    const auto& alert = rig.alerts.shown[0];
    EXPECT_EQ(alert.message, "Flow Mode Needs the Accessibility Bus");
    EXPECT_THAT(alert.buttons, ElementsAre("Turn On", "Not Now"));
    EXPECT_EQ(alert.style, AlertStyle::informational);
    // What it switches on, and why.
    EXPECT_THAT(alert.informativeText, HasSubstr("through your session's accessibility bus (AT-SPI)"));
    EXPECT_THAT(alert.informativeText, HasSubstr("\"Turn On\" switches the accessibility bus on for your session"));
    EXPECT_THAT(alert.informativeText, HasSubstr("The capture hotkey works without it."));
    EXPECT_EQ(rig.workspace.activations, 1);
    EXPECT_THAT(rig.workspace.opened, IsEmpty());
    EXPECT_EQ(rig.monitor->activePollers(), 0u);
    EXPECT_THAT(rig.ax.trustCalls, ::testing::Not(::testing::Contains(true)));
    EXPECT_THAT(rig.f.log.lines(), ElementsAre("🔍 Initial Accessibility check (robust): false",
                                               "⏭️ Accessibility stays off",
                                               "🔐 Accessibility permissions: ❌ Not granted"));
}

TEST(PermissionMonitor, WithoutAnAccessibilityBusTheAlertSaysSoAndOffersNothingToSwitch) {
    Rig rig;
    rig.ax.setProbe(AXError::cannotComplete);
    EXPECT_EQ(rig.monitor->askForAccessibility(), PermissionMonitor::AccessibilityAnswer::unavailable);
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Flow Mode Is Unavailable");
    EXPECT_EQ(rig.alerts.shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_THAT(rig.ax.trustCalls, ::testing::Not(::testing::Contains(true)));
    EXPECT_EQ(rig.monitor->activePollers(), 0u);

    rig.setAccessibility(true);
    EXPECT_EQ(rig.monitor->askForAccessibility(), PermissionMonitor::AccessibilityAnswer::alreadyOn);
    EXPECT_EQ(rig.alerts.shown.size(), 1u);
}

TEST(PermissionMonitor, TurnOnSwitchesTheBusOnAndPollsUntilTheLimit) {
    Rig rig;
    rig.alerts.answers = {0};
    rig.monitor->checkAccessibilityAndPrompt();
    EXPECT_THAT(rig.ax.trustCalls, ::testing::Contains(true));
    EXPECT_THAT(rig.workspace.opened, IsEmpty()) << "switched on here: no settings to open";
    EXPECT_EQ(rig.monitor->activePollers(), 1u);

    rig.f.log.clear();
    rig.f.time.advance(0.5 * 120);
    auto polls = rig.f.log.lines();
    ASSERT_EQ(polls.size(), 120u);
    EXPECT_EQ(polls.front(), "🔄 Polling accessibility status (1): false");
    EXPECT_EQ(polls.back(), "🔄 Polling accessibility status (120): false");
    EXPECT_EQ(rig.monitor->activePollers(), 1u) << "the 121st tick ends it";

    rig.f.time.advance(0.5);
    EXPECT_EQ(rig.monitor->activePollers(), 0u);
    rig.f.time.advance(30);
    EXPECT_EQ(rig.f.log.lines().size(), 120u);
    EXPECT_EQ(rig.f.time.pendingCount(), 0u);
}

TEST(PermissionMonitor, PollingStopsAtTheFirstGrantAndReregisters) {
    Rig rig;
    rig.alerts.answers = {0};
    rig.monitor->checkAccessibilityAndPrompt();
    rig.f.time.advance(0.5 * 4);
    rig.setAccessibility(true);
    rig.f.log.clear();
    rig.f.time.advance(0.5);

    EXPECT_THAT(rig.f.log.lines(),
                ElementsAre("🔄 Polling accessibility status (5): true", "🎉 Permission granted detected via polling!",
                            kForce));
    EXPECT_TRUE(rig.monitor->lastAccessibilityStatus());
    EXPECT_THAT(rig.posted, ElementsAre(kA11yChanged));
    EXPECT_EQ(rig.hotkeySetups, 1);
    EXPECT_EQ(rig.menuUpdates, 1);
    EXPECT_EQ(rig.monitor->activePollers(), 0u);
    rig.f.log.clear();
    rig.f.time.advance(5);
    EXPECT_THAT(rig.f.log.lines(), IsEmpty());
}

TEST(PermissionMonitor, PollingGoesOnWhenTheWatchSawTheGrantFirst) {
    Rig rig;
    rig.alerts.answers = {0};
    rig.monitor->checkAccessibilityAndPrompt();
    rig.setAccessibility(true);
    rig.monitor->checkPermissionChanges(); // the 2-second check gets there first
    EXPECT_EQ(rig.hotkeySetups, 1);

    rig.f.time.advance(0.5 * 121);
    EXPECT_TRUE(rig.f.log.contains("🔄 Polling accessibility status (120): true"));
    EXPECT_FALSE(rig.f.log.contains("🎉 Permission granted detected via polling!"));
    EXPECT_EQ(rig.hotkeySetups, 1);
    EXPECT_EQ(rig.monitor->activePollers(), 0u);
}

TEST(PermissionMonitor, EveryAcceptanceStartsItsOwnPollerAndAGoneMonitorStopsThem) {
    Rig rig;
    rig.alerts.answers = {0, 0};
    rig.monitor->requestAccessibilityPermission();
    rig.f.time.advance(1.0);
    rig.monitor->requestAccessibilityPermission();
    EXPECT_EQ(rig.monitor->activePollers(), 2u);
    EXPECT_TRUE(rig.f.log.contains("🖱️ User clicked Accessibility permission menu item"));

    rig.monitor.reset();
    rig.f.log.clear();
    rig.f.time.advance(60);
    EXPECT_THAT(rig.f.log.lines(), IsEmpty());
}

TEST(PermissionMonitor, PromptFindingAccessAlreadyThereReregistersOnlyOnTheFirstSighting) {
    Rig rig;
    rig.setAccessibility(true);
    rig.monitor->checkAccessibilityAndPrompt();
    EXPECT_THAT(rig.f.log.lines(), ElementsAre("🔍 Initial Accessibility check (robust): true", kForce,
                                               "🔐 Accessibility permissions: ✅ Granted"));
    EXPECT_THAT(rig.alerts.shown, IsEmpty());
    EXPECT_EQ(rig.hotkeySetups, 1);
    rig.monitor->checkAccessibilityAndPrompt();
    EXPECT_EQ(rig.hotkeySetups, 1);
}

TEST(PermissionMonitor, HotkeyFailureAlertOncePerBuild) {
    Rig rig;
    rig.alerts.answers = {0};
    rig.monitor->handleHotkeyRegistrationFailed();
    EXPECT_EQ(rig.f.preferences.getBool("hasShownHotkeyFailedAlert_42"), true);
    rig.f.time.advance(0.9);
    EXPECT_THAT(rig.alerts.shown, IsEmpty());
    rig.f.time.advance(0.1);
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Hotkey Not Working?");
    EXPECT_THAT(rig.alerts.shown[0].buttons, ElementsAre("Open Accessibility Settings", "OK"));
    EXPECT_THAT(rig.workspace.opened, ElementsAre(kAccessibilityURL));

    rig.monitor->handleHotkeyRegistrationFailed();
    rig.f.time.advance(5);
    EXPECT_EQ(rig.alerts.shown.size(), 1u);

    // A new build shows it again; the preferences are the same store.
    Rig next(BundleInfo{"app.jotwing.Jotwing.tests", "1.1", std::string("43")});
    next.f.preferences.setBool("hasShownHotkeyFailedAlert_42", true);
    next.monitor->handleHotkeyRegistrationFailed();
    next.f.time.advance(1.0);
    EXPECT_EQ(next.alerts.shown.size(), 1u);
    EXPECT_EQ(next.f.preferences.getBool("hasShownHotkeyFailedAlert_43"), true);

    // A build without a number uses the bare prefix.
    Rig bare(BundleInfo{"app.jotwing.Jotwing.tests", "1.1", std::nullopt});
    bare.monitor->handleHotkeyRegistrationFailed();
    EXPECT_EQ(bare.f.preferences.getBool("hasShownHotkeyFailedAlert_"), true);
}

TEST(PermissionMonitor, HotkeyFailureAlertIsDroppedWhenTheMonitorIsGone) {
    Rig rig;
    rig.monitor->handleHotkeyRegistrationFailed();
    rig.monitor.reset();
    rig.f.time.advance(2);
    EXPECT_THAT(rig.alerts.shown, IsEmpty());
}

TEST(PermissionMonitor, MenuWithEverythingGranted) {
    Rig rig;
    rig.setStates(true, 3, 4);
    const MenuModel menu = rig.monitor->buildPermissionsMenu();
    EXPECT_THAT(rig.titles(menu), ElementsAre("✅ All Permissions Granted", "---", "✅ Global Hotkey", "✅ Voice Capture",
                                              "✅ Create Reminders", "---", "Hotkey not working? Fix it..."));
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_FALSE(menu[0].action);
    EXPECT_EQ(menu[2].toolTip, "Hotkey works from any app");
    EXPECT_EQ(menu[3].toolTip, "Voice capture is enabled");
    EXPECT_EQ(menu[4].toolTip, "Can create reminders");
    for (int i : {2, 3, 4}) {
        EXPECT_TRUE(menu[i].enabled);
        EXPECT_FALSE(menu[i].attributedTitle);
        EXPECT_TRUE(menu[i].keyEquivalent.empty());
    }
    EXPECT_THAT(rig.f.log.lines(), ElementsAre("📊 Permission Status Check:", "   - Accessibility (Global Hotkey): ✅",
                                               "   - Microphone (Voice Capture): ✅", "   - Reminders: ✅"));
}

TEST(PermissionMonitor, MenuWithPermissionsMissingShowsTwoLineTitlesAndHelp) {
    Rig rig;
    rig.setStates(false, 3, 2);
    const MenuModel menu = rig.monitor->buildPermissionsMenu();
    EXPECT_THAT(rig.titles(menu),
                ElementsAre("⚠️ Action Required", "---", "⚠️ Global Hotkey", "✅ Voice Capture", "⚠️ Create Reminders",
                            "---", "Why do we need these?", "Hotkey not working? Fix it..."));
    EXPECT_EQ(menu[2].attributedTitle, (TwoLineTitle{"⚠️ Global Hotkey", "    Click to enable"}));
    EXPECT_EQ(menu[4].attributedTitle, (TwoLineTitle{"⚠️ Create Reminders", "    Click to enable"}));
    EXPECT_FALSE(menu[3].attributedTitle);
    EXPECT_EQ(menu[2].toolTip, "Click to enable hotkey from any app");
    EXPECT_EQ(menu[4].toolTip, "Click to enable reminder creation");
    EXPECT_TRUE(menu[2].enabled);
    EXPECT_THAT(rig.f.log.lines(), ElementsAre("📊 Permission Status Check:", "   - Accessibility (Global Hotkey): ❌",
                                               "   - Microphone (Voice Capture): ✅", "   - Reminders: ❌"));

    // The items' actions are the monitor's own.
    menu[6].action();
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Why Jotwing Needs Permissions");
    EXPECT_THAT(rig.alerts.shown[0].buttons, ElementsAre("Got It"));
    menu[3].action();
    EXPECT_EQ(rig.alerts.shown.back().message, "Microphone Already Enabled");
    menu[7].action();
    EXPECT_EQ(rig.alerts.shown.back().message, "Hotkey Not Working?");

    // A menu kept past its monitor does nothing.
    rig.monitor.reset();
    menu[6].action();
    EXPECT_EQ(rig.alerts.shown.size(), 3u);
}

TEST(PermissionMonitor, MicrophoneRequestByStatus) {
    struct Case {
        int status;
        std::string alertTitle; // empty: no alert
        std::string text;
        std::vector<std::string> buttons;
    } cases[] = {
        {1, "Microphone Permission Needed",
         "Voice capture is currently disabled.\n\nTo enable voice capture:\n1. Open System Settings\n2. Go to Privacy & "
         "Security → Microphone\n3. Toggle ON for Jotwing",
         {"Open System Settings", "Later"}},
        {2, "Microphone Permission Needed",
         "Voice capture is currently disabled.\n\nTo enable voice capture:\n1. Open System Settings\n2. Go to Privacy & "
         "Security → Microphone\n3. Toggle ON for Jotwing",
         {"Open System Settings", "Later"}},
        {3, "Microphone Already Enabled", "Voice capture is already enabled and working.", {"OK"}},
        {7, "", "", {}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.microphone.status = c.status;
        rig.monitor->requestMicrophonePermission();
        if (c.alertTitle.empty()) {
            EXPECT_THAT(rig.alerts.shown, IsEmpty());
            continue;
        }
        ASSERT_EQ(rig.alerts.shown.size(), 1u) << c.status;
        EXPECT_EQ(rig.alerts.shown[0].message, c.alertTitle);
        EXPECT_EQ(rig.alerts.shown[0].informativeText, c.text);
        EXPECT_EQ(rig.alerts.shown[0].buttons, c.buttons);
        EXPECT_EQ(rig.workspace.activations, 1);
        const bool opens = c.status != 3;
        EXPECT_EQ(rig.workspace.opened, opens ? std::vector<std::string>{kMicrophoneURL} : std::vector<std::string>{});
    }
}

TEST(PermissionMonitor, MicrophoneRequestWhenUndeterminedAsksAndHandsTheAnswerToTheMainQueue) {
    for (const bool granted : {true, false}) {
        Rig rig;
        rig.microphone.status = 0;
        rig.monitor->recordLaunchState();
        rig.monitor->requestMicrophonePermission();
        ASSERT_EQ(rig.microphone.pendingRequests.size(), 1u);
        rig.microphone.answer(granted);
        EXPECT_FALSE(rig.monitor->lastMicrophoneStatus()) << "not before the main queue runs";
        rig.f.time.runUntilIdle();
        EXPECT_EQ(rig.monitor->lastMicrophoneStatus(), granted);
        EXPECT_EQ(rig.f.log.contains("✅ Microphone access granted"), granted);
        EXPECT_EQ(rig.menuUpdates, granted ? 1 : 0);
        EXPECT_THAT(rig.alerts.shown, IsEmpty());
    }
}

TEST(PermissionMonitor, RemindersRequestByStatus) {
    const std::string needed =
        "Reminder creation is currently disabled.\n\nTo enable reminder creation:\n1. Open System Settings\n2. Go to "
        "Privacy & Security → Reminders\n3. Toggle ON for Jotwing";
    struct Case {
        int status;
        std::string alertTitle;
        std::string text;
    } cases[] = {
        {1, "Reminders Permission Needed", needed},
        {2, "Reminders Permission Needed", needed},
        {3, "Reminders Already Enabled", "Reminder creation is already enabled and working."},
        {4, "Reminders Already Enabled", "Reminder creation is already enabled and working."},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.reminders->status = c.status;
        rig.monitor->requestRemindersPermission();
        ASSERT_EQ(rig.alerts.shown.size(), 1u) << c.status;
        EXPECT_EQ(rig.alerts.shown[0].message, c.alertTitle);
        EXPECT_EQ(rig.alerts.shown[0].informativeText, c.text);
    }

    for (const bool granted : {true, false}) {
        Rig rig;
        rig.reminders->status = 0;
        rig.reminders->grantOnRequest = granted;
        rig.monitor->requestRemindersPermission();
        rig.f.time.runUntilIdle();
        EXPECT_EQ(rig.monitor->lastRemindersStatus(), granted);
        EXPECT_EQ(rig.f.log.contains("✅ Reminders access granted"), granted);
        EXPECT_EQ(rig.menuUpdates, granted ? 1 : 0);
        EXPECT_THAT(rig.alerts.shown, IsEmpty()) << "a refusal from the menu is silent";
    }
}

TEST(PermissionMonitor, LaunchRequestForRemindersExplainsARefusal) {
    Rig rig;
    rig.reminders->status = 2;
    rig.reminders->grantOnRequest = false;
    rig.workspace.instructions[kRemindersURL] = "The reminders file could not be opened.";
    rig.alerts.answers = {0};
    rig.monitor->requestPermissionsOnLaunch();
    EXPECT_THAT(rig.alerts.shown, IsEmpty()) << "the answer waits for the main queue";
    rig.f.time.runUntilIdle();

    EXPECT_THAT(rig.f.log.lines(), ElementsAre("🔐 Requesting permissions on launch...", "❌ Reminders access denied: nil"));
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Reminders Permission Needed");
    EXPECT_THAT(rig.alerts.shown[0].informativeText,
                HasSubstr("If Jotwing doesn't appear in the list, try quitting and restarting the app.\n\n"
                          "The reminders file could not be opened."));
    EXPECT_EQ(rig.workspace.activations, 0) << "the launch variant does not bring the app forward";
    EXPECT_THAT(rig.workspace.opened, ElementsAre(kRemindersURL));
    EXPECT_FALSE(rig.monitor->lastRemindersStatus()) << "left to the 2-second check";
}

TEST(PermissionMonitor, LaunchRequestForRemindersGranted) {
    Rig rig;
    rig.reminders->status = 0;
    rig.monitor->requestPermissionsOnLaunch();
    rig.f.time.runUntilIdle();
    EXPECT_TRUE(rig.f.log.contains("✅ Reminders access granted"));
    EXPECT_THAT(rig.alerts.shown, IsEmpty());
    EXPECT_FALSE(rig.monitor->lastRemindersStatus());
    rig.monitor->checkPermissionChanges();
    EXPECT_TRUE(rig.f.log.contains("🎉 Reminders permission granted!"));
}

TEST(PermissionMonitor, UnusableReminderStoreReadsAsDenied) {
    Rig rig;
    PermissionServices services{rig.ax,          rig.microphone, [] { return std::unique_ptr<ReminderStore>(); },
                                rig.alerts,      rig.workspace,  rig.f.preferences,
                                rig.f.notifications, rig.f.time, rig.f.log,
                                rig.bundle};
    PermissionMonitor monitor(services, {});
    EXPECT_FALSE(monitor.remindersGranted());
    monitor.requestRemindersPermission();
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Reminders Permission Needed");
    monitor.requestPermissionsOnLaunch();
    rig.f.time.runUntilIdle();
}

TEST(PermissionMonitor, TheEmbeddedReminderStoreCountsAsGrantedOnlyWhileItIsUsable) {
    Rig rig;
    const auto file = rig.f.files.applicationSupportDirectory() / "Reminders.sqlite";
    rig.f.files.createDirectories(file.parent_path());
    const auto services = [&] {
        return PermissionServices{rig.ax,        rig.microphone, [&] { return std::make_unique<SqliteReminderStore>(file, rig.f.log); },
                                  rig.alerts,    rig.workspace,  rig.f.preferences,
                                  rig.f.notifications, rig.f.time, rig.f.log,
                                  rig.bundle};
    };
    {
        PermissionMonitor usable(services(), {});
        EXPECT_TRUE(usable.remindersGranted());
    }
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    std::ofstream(file, std::ios::trunc) << "not a reminders database, just some text that is long enough";
    PermissionMonitor broken(services(), {});
    EXPECT_FALSE(broken.remindersGranted());
    broken.requestPermissionsOnLaunch();
    rig.f.time.runUntilIdle();
    bool logged = false;
    for (const auto& line : rig.f.log.lines())
        logged = logged || line.starts_with("❌ Reminders access denied: The reminders store is not available: ");
    EXPECT_TRUE(logged);
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Reminders Permission Needed");
}

} // namespace
} // namespace jotwing::test
