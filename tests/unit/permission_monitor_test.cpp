/*
 * Drives the permission monitor through its public calls on fakes and checks what it logs, posts,
 * shows and asks of its delegate. A rig holds the three permission states, counts the callbacks
 * and records notifications; its time moves only when a test advances it, which is what fires the
 * periodic watch, the pollers and the delayed alerts, and queued answers wait for the fake main
 * queue. Transition tests record the states as a baseline, change them, clear the log and run one
 * check. The monitor remembers the states it last saw, and much of the suite rests on which paths
 * update that memory. Menus and alert texts are compared literally, and the last test uses a real
 * SQLite store.
 */
#include "app/permission_monitor.h"
#include "capture/notification_names.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_accessibility_api.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_microphone_permission.h"
#include "support/fakes/fake_reminder_store.h"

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
using P = PermissionStatus;

// A permission monitor on fakes, with the delegate's callbacks counted and the notifications
// recorded in the order they were posted.
struct Rig {
    // The default build number 42 ends up in the preference key of the once-per-build alert, so
    // tests of that alert pass their own bundle. The lambdas created here and in makeMonitor
    // capture this, so a rig must stay where it was constructed.
    explicit Rig(BundleInfo bundleInfo = BundleInfo{"app.jotwing.Jotwing.tests", "1.0", std::string("42")})
        : bundle(std::move(bundleInfo)) {
        // Subscribed before the monitor is made, so a notification posted from its constructor
        // would be recorded too.
        for (auto name : {NotificationName::accessibilityPermissionChanged, NotificationName::hotkeyChanged}) {
            // Both names go into one list, which lets a test check the order between them and not
            // just that each was posted.
            observers.push_back(f.notifications.addObserver(name, [this, name] { posted.emplace_back(name); }));
        }
        // Fixes the state before the monitor exists: the bus is present but off, which is where
        // the tests that do not set it themselves begin.
        setAccessibility(false);
        monitor = makeMonitor();
    }

    // Builds a monitor on this rig's fakes. A test that changes analyticsEnabled calls it again
    // afterwards, to have a monitor made with the new value.
    std::unique_ptr<PermissionMonitor> makeMonitor() {
        // The factory makes a new store object at each call, but all of them share the data behind
        // reminders, so a status set by a test is seen whenever the monitor asks.
        PermissionServices services{ax,        microphone, [this] { return std::make_unique<FakeReminderStore>(reminders); },
                                    alerts,    desktop,  f.preferences,
                                    f.notifications, f.time, f.log,
                                    bundle,    analyticsEnabled};
        // The callbacks read the rig's fields when they are called, not when the delegate is
        // built, so a test may change hotkeys, taken or hotkeyMonitorExists after construction.
        PermissionDelegate delegate;
        delegate.updateMenu = [this] { ++menuUpdates; };
        delegate.hotkeyMonitorExists = [this] { return hotkeyMonitorExists; };
        delegate.setupHotkeys = [this] { ++hotkeySetups; };
        delegate.hotkeyTexts = [this] { return hotkeys; };
        delegate.takenHotkeys = [this] { return taken; };
        delegate.openSettings = [this] { ++settingsOpened; };
        delegate.shortcutMechanism = [this] { return shortcutMechanism; };
        return std::make_unique<PermissionMonitor>(services, std::move(delegate));
    }

    // Trust flag and probe agree.
    void setAccessibility(bool granted) {
        ax.trusted = granted;
        // apiDisabled stands for a bus that is there but off, which the monitor offers to turn on.
        // For a bus that cannot be reached a test sets cannotComplete itself and gets a different
        // alert.
        ax.setProbe(granted ? AXError::success : AXError::apiDisabled);
    }
    // The reminders status is a plain number. In these tests 3 and 4 count as granted, 1 and 2 as
    // refused, and 0 makes the monitor ask.
    void setStates(bool accessibility, PermissionStatus microphoneStatus, int remindersStatus) {
        setAccessibility(accessibility);
        microphone.status = microphoneStatus;
        reminders->status = remindersStatus;
    }
    // Separators become "---", so one comparison covers the items, their order and the grouping.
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
    // Shared with the stores the factory makes, so it can be changed while a monitor already holds
    // one of them.
    std::shared_ptr<FakeReminderData> reminders = FakeReminderData::withDefaultList();
    FakeAlerts alerts;
    FakeDesktop desktop;
    // Stands for the order of start-up: while false, a grant must not set up hotkeys, and the list
    // of taken shortcuts is ignored.
    bool hotkeyMonitorExists = true;
    bool analyticsEnabled = false;
    // The first is the capture shortcut, the second the one for Flow Mode; alert texts name them
    // separately.
    std::pair<std::string, std::string> hotkeys{"Alt+X", "Alt+F"};
    // Each entry pairs a shortcut with what it is used for. The monitor reads the list again when
    // a delayed alert comes due, so clearing it in the meantime cancels the alert.
    std::vector<TakenHotkey> taken;
    std::string shortcutMechanism; // none: the submenu says nothing of it
    int menuUpdates = 0;
    int hotkeySetups = 0;
    int settingsOpened = 0;
    std::vector<std::string> posted;
    // Declared after f, so the subscriptions are destroyed before the notification centre they
    // belong to.
    std::vector<Subscription> observers;
    // Declared last and so destroyed first, while the fakes it refers to and the counters its
    // callbacks write to still exist. Tests also reset it early to show that pending work ends
    // with it.
    std::unique_ptr<PermissionMonitor> monitor;
};

// The result is true when either source says yes: the trust flag, or a probe that got an answer. A
// line is logged exactly when the two disagree, so false with noValue gives true and logs
// "accessibility bus on=false, probe=true".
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
        // A new rig for each row, so the trust calls and log lines counted below belong to that
        // row alone.
        Rig rig;
        rig.ax.trusted = c.trusted;
        rig.ax.setProbe(c.probeError);
        rig.f.log.clear();
        EXPECT_EQ(rig.monitor->robustAccessibilityCheck(), c.expected) << c.trusted << " " << c.probeError;
        // An error about the focus still proves that the interface answered, so noValue counts as
        // a working probe beside success.
        const bool probe = c.probeError == AXError::success || c.probeError == AXError::noValue;
        const std::string line = std::string("⚠️ Accessibility state mismatch! accessibility bus on=") +
                                 (c.trusted ? "true" : "false") + ", probe=" + (probe ? "true" : "false");
        EXPECT_EQ(rig.f.log.contains(line), c.mismatchLogged) << c.trusted << " " << c.probeError;
        // Exactly one call, with the argument false. A true here would make a routine check switch
        // the bus on without the user's consent.
        EXPECT_THAT(rig.ax.trustCalls, ElementsAre(false)) << "the check never prompts";
    }
}

// The rows show where granted ends for each permission: a restricted microphone is not granted,
// reminders status 4 is although it allows writing only, and status 1 is not.
TEST(PermissionMonitor, LaunchStateCountsWriteOnlyRemindersAndOnlyAuthorisedMicrophone) {
    struct Case {
        bool accessibility;
        PermissionStatus microphone;
        int reminders;
        bool a, m, r;
    } cases[] = {
        {true, P::granted, 3, true, true, true},        {false, P::notDetermined, 0, false, false, false},
        {false, P::restricted, 4, false, false, true},  {true, P::denied, 2, true, false, false},
        {false, P::granted, 1, false, true, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.setStates(c.accessibility, c.microphone, c.reminders);
        // Stores the current states as those last seen and so gives later checks their baseline.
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
    PermissionStatus microphoneBefore;
    int remindersBefore;
    bool accessibilityNow;
    PermissionStatus microphoneNow;
    int remindersNow;
    // The first field with a default. The rows still spell it out, because the log and the
    // notifications that follow are filled by position.
    bool hotkeyMonitorExists = true;
    // The complete log of the check in order, so an additional line fails the row as surely as a
    // missing one.
    std::vector<std::string> log;
    std::vector<std::string> posted;
    int hotkeySetups = 0;
    // One rebuild for each permission that changed, not one for each check: three changes in the
    // same tick give 3.
    int menuUpdates = 0;
};

// Compared as whole lines, so these must match the monitor's text to the character, emoji
// included.
const std::string kA11yGranted = "🎉 Accessibility permissions granted! Re-registering global hotkey...";
const std::string kA11yRevoked = "⚠️ Accessibility permissions revoked! Flow Mode won't find text fields.";
const std::string kForce = "🔄 Force re-registering hotkey...";
const std::string kA11yChanged(NotificationName::accessibilityPermissionChanged);
const std::string kHotkeyChanged(NotificationName::hotkeyChanged);

// Holds no state, since the rig depends on the row and is built in the test body.
class PermissionTransitions : public ::testing::TestWithParam<TransitionCase> {};

// Runs a single check directly rather than through the timer, so the counts below belong to one
// tick.
TEST_P(PermissionTransitions, LogPostReregisterAndRebuildAsTheChangeRequires) {
    const auto& c = GetParam();
    Rig rig;
    rig.hotkeyMonitorExists = c.hotkeyMonitorExists;
    rig.setStates(c.accessibilityBefore, c.microphoneBefore, c.remindersBefore);
    // Without this baseline a state that was already granted could be taken for a new grant.
    rig.monitor->recordLaunchState();
    rig.setStates(c.accessibilityNow, c.microphoneNow, c.remindersNow);
    // Removes what recording the baseline may have logged, so that the row's log is compared with
    // the check alone.
    rig.f.log.clear();

    rig.monitor->checkPermissionChanges();

    EXPECT_THAT(rig.f.log.lines(), ElementsAreArray(c.log));
    EXPECT_THAT(rig.posted, ElementsAreArray(c.posted));
    EXPECT_EQ(rig.hotkeySetups, c.hotkeySetups);
    EXPECT_EQ(rig.menuUpdates, c.menuUpdates);
    // The memory must follow the new states in every row, including those where nothing is logged
    // or posted.
    EXPECT_EQ(rig.monitor->lastAccessibilityStatus(), c.accessibilityNow);
    EXPECT_EQ(rig.monitor->lastMicrophoneStatus(), c.microphoneNow == P::granted);
    // Moving from 3 to 4 leaves this true on both sides, which is why going from full access to
    // write-only is not reported as a change.
    EXPECT_EQ(rig.monitor->lastRemindersStatus(), c.remindersNow == 3 || c.remindersNow == 4);

    // A second check finds nothing new.
    rig.f.log.clear();
    // The first check stored what it saw, so each change is announced once. If it did not, the
    // watch would log and re-register every two seconds.
    rig.monitor->checkPermissionChanges();
    EXPECT_THAT(rig.f.log.lines(), IsEmpty());
    EXPECT_EQ(rig.menuUpdates, c.menuUpdates);
}

// Only accessibility posts notifications: a grant posts both names, a revocation only its own.
// When the hotkey monitor does not exist yet, a grant still posts both but skips the set-up and
// its log line. Microphone and reminders just log and rebuild the menu. The names are already
// plain letters, digits and underscores, because the last argument hands them on unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, PermissionTransitions,
    ::testing::Values(
        TransitionCase{"nothing_changed", true, P::granted, 3, true, P::granted, 3, true, {}, {}, 0, 0},
        TransitionCase{"nothing_granted_nothing_changed", false, P::denied, 2, false, P::restricted, 0, true, {}, {}, 0, 0},
        TransitionCase{"accessibility_granted",
                       false, P::granted, 3, true, P::granted, 3, true,
                       {kA11yGranted, kForce},
                       {kA11yChanged, kHotkeyChanged},
                       1, 1},
        TransitionCase{"accessibility_granted_before_the_hotkey_monitor_exists",
                       false, P::granted, 3, true, P::granted, 3, false,
                       {kA11yGranted},
                       {kA11yChanged, kHotkeyChanged},
                       0, 1},
        TransitionCase{"accessibility_revoked", true, P::granted, 3, false, P::granted, 3, true, {kA11yRevoked}, {kA11yChanged}, 0, 1},
        TransitionCase{"microphone_revoked", true, P::granted, 3, true, P::denied, 3, true, {"⚠️ Microphone permission revoked!"}, {}, 0, 1},
        TransitionCase{"microphone_restricted_counts_as_revoked",
                       true, P::granted, 3, true, P::restricted, 3, true, {"⚠️ Microphone permission revoked!"}, {}, 0, 1},
        TransitionCase{"microphone_granted", true, P::notDetermined, 3, true, P::granted, 3, true, {"🎉 Microphone permission granted!"}, {}, 0, 1},
        TransitionCase{"reminders_revoked", true, P::granted, 3, true, P::granted, 2, true, {"⚠️ Reminders permission revoked!"}, {}, 0, 1},
        TransitionCase{"reminders_write_only_is_granted",
                       true, P::granted, 0, true, P::granted, 4, true, {"🎉 Reminders permission granted!"}, {}, 0, 1},
        TransitionCase{"full_access_to_write_only_is_no_change", true, P::granted, 3, true, P::granted, 4, true, {}, {}, 0, 0},
        TransitionCase{"all_three_granted_in_one_tick",
                       false, P::denied, 2, true, P::granted, 3, true,
                       {kA11yGranted, kForce, "🎉 Microphone permission granted!", "🎉 Reminders permission granted!"},
                       {kA11yChanged, kHotkeyChanged},
                       1, 3},
        TransitionCase{"all_three_revoked_in_one_tick",
                       true, P::granted, 4, false, P::denied, 2, true,
                       {kA11yRevoked, "⚠️ Microphone permission revoked!", "⚠️ Reminders permission revoked!"},
                       {kA11yChanged},
                       0, 3}),
    [](const auto& p) { return p.param.name; });

// Moves the clock in two steps of one second, so the change of state falls between ticks.
TEST(PermissionMonitor, TwoSecondWatchNoticesAGrantWithinTwoSecondsAndEndsWithTheMonitor) {
    Rig rig;
    rig.monitor->recordLaunchState();
    rig.monitor->startPermissionMonitoring();
    EXPECT_TRUE(rig.monitor->isMonitoring());

    rig.f.time.advance(1.0);
    rig.setAccessibility(true);
    // At one second no tick has happened since the change, so nothing may be known of it yet.
    EXPECT_FALSE(rig.f.log.contains(kA11yGranted));
    // The clock reaches 2.0 seconds and the watch fires for the first time.
    rig.f.time.advance(1.0);
    EXPECT_TRUE(rig.f.log.contains(kA11yGranted));
    EXPECT_THAT(rig.posted, ElementsAre(kA11yChanged, kHotkeyChanged));
    EXPECT_EQ(rig.hotkeySetups, 1);

    // Destroying the monitor has to end its timer, whose callback would otherwise work on a
    // destroyed object.
    rig.monitor.reset();
    rig.setAccessibility(false);
    rig.f.log.clear();
    // Ten seconds would hold five ticks of the watch; with the state changed once more, a
    // surviving one would log a revocation.
    rig.f.time.advance(10.0);
    EXPECT_THAT(rig.f.log.lines(), IsEmpty());
    // Nothing is left in the queue at all, which rules out a timer that still fires and merely
    // does nothing.
    EXPECT_EQ(rig.f.time.pendingCount(), 0u);
}

// Runs the launch check with the bus off and on. Both runs record the state and log it, and
// neither shows an alert or brings the application forward.
TEST(PermissionMonitor, TheLaunchCheckOnlyLooks) {
    for (const bool granted : {false, true}) {
        Rig rig;
        rig.setAccessibility(granted);
        rig.monitor->checkAccessibilityAtLaunch();
        EXPECT_THAT(rig.alerts.shown, IsEmpty());
        EXPECT_EQ(rig.desktop.activations, 0);
        EXPECT_EQ(rig.monitor->lastAccessibilityStatus(), granted);
        // Finding the bus on is a first sighting for a new monitor, so it sets up the hotkeys once
        // even though nothing changed while it was running.
        EXPECT_EQ(rig.hotkeySetups, granted ? 1 : 0);
        if (granted)
            EXPECT_THAT(rig.f.log.lines(), ElementsAre("🔍 Initial Accessibility check (robust): true", kForce,
                                                       "🔐 Accessibility permissions: ✅ Granted"));
        else
            EXPECT_THAT(rig.f.log.lines(),
                        ElementsAre("🔍 Initial Accessibility check (robust): false",
                                    "🔐 Accessibility permissions: ❌ Not granted",
                                    "💡 Flow Mode asks to turn the accessibility bus on when it first starts"));
    }
}

// Walks through the prompt when the user declines: the alert appears, the bus is left alone and
// nothing keeps polling.
TEST(PermissionMonitor, AccessibilityPromptWhenMissing) {
    Rig rig;
    // Two different shortcuts show which one the text uses: only the second, the one for Flow
    // Mode, may appear in it.
    rig.hotkeys = {"Alt+X", "Super+D"};
    // Each number answers one alert, as the index of the button pressed, counted from 0 in the
    // order of the button list.
    rig.alerts.answers = {1}; // "Later"
    rig.monitor->checkAccessibilityAndPrompt();

    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    const auto& alert = rig.alerts.shown[0];
    EXPECT_EQ(alert.message, "Accessibility Permission Required");
    EXPECT_THAT(alert.buttons, ElementsAre("Grant Permission", "Later"));
    EXPECT_EQ(alert.style, AlertStyle::informational);
    // What it turns on, and why.
    EXPECT_EQ(alert.informativeText,
              "Flow Mode (Super+D) types what you say into the text field that has the focus, in any application. "
              "It finds that field through your session's accessibility bus (AT-SPI), which is off.\n\n"
              "Click \"Grant Permission\" to turn the accessibility bus on for your session, as a screen reader does; "
              "it stays on until you turn it off in your desktop's accessibility settings.\n\n"
              "The hotkeys and everything else in Jotwing work without it.");
    // The application is brought forward for this alert because the user has to answer it, unlike
    // the check at launch that only looks.
    EXPECT_EQ(rig.desktop.activations, 1);
    EXPECT_THAT(rig.desktop.openedPanels, IsEmpty());
    EXPECT_EQ(rig.monitor->activePollers(), 0u);
    // Looking at the state calls with false; a true would be the call that turns the bus on, which
    // declining must prevent.
    EXPECT_THAT(rig.ax.trustCalls, ::testing::Not(::testing::Contains(true)));
    // The order matters: the refusal is logged before the status, and the status reads Not granted
    // because nothing was switched on.
    EXPECT_THAT(rig.f.log.lines(), ElementsAre("🔍 Initial Accessibility check (robust): false",
                                               "⏭️ The accessibility bus stays off",
                                               "🔐 Accessibility permissions: ❌ Not granted",
                                               "⚠️ Flow Mode will not find text fields while the accessibility bus is off",
                                               "💡 Turn on the accessibility bus for Flow Mode"));
}

TEST(PermissionMonitor, WithoutAnAccessibilityBusTheAlertSaysSoAndOffersNothingToTurnOn) {
    Rig rig;
    // The bus cannot be reached at all, so a button to turn it on would do nothing. This separates
    // the case from a bus that is merely off.
    rig.ax.setProbe(AXError::cannotComplete);
    EXPECT_EQ(rig.monitor->askForAccessibility(), PermissionMonitor::AccessibilityAnswer::unavailable);
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Flow Mode Is Unavailable");
    EXPECT_EQ(rig.alerts.shown[0].buttons, std::vector<std::string>{"OK"});
    // The text names the package that provides the bus, as there is no setting that would help.
    EXPECT_THAT(rig.alerts.shown[0].informativeText, HasSubstr("at-spi2-core"));
    EXPECT_THAT(rig.ax.trustCalls, ::testing::Not(::testing::Contains(true)));
    // There is nothing to wait for, so no polling starts.
    EXPECT_EQ(rig.monitor->activePollers(), 0u);

    rig.setAccessibility(true);
    // With the bus on the call returns at once: the count of alerts stays at the 1 from before.
    EXPECT_EQ(rig.monitor->askForAccessibility(), PermissionMonitor::AccessibilityAnswer::alreadyOn);
    EXPECT_EQ(rig.alerts.shown.size(), 1u);
}

// The settings panel is a fallback, opened only if the prompting call left the bus off and the
// desktop has such a panel.
TEST(PermissionMonitor, GrantPermissionTurnsTheBusOnAndOpensThePanelOnlyWhenThatDidNotWork) {
    struct Case {
        const char* name;
        bool turnsOn;     // the prompting call switches the bus on
        bool panel;       // the desktop has an accessibility panel
        bool panelOpened;
    } cases[] = {
        {"switched on", true, true, false},
        {"still off, a panel", false, true, true},
        {"still off, no panel", false, false, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        if (c.panel) rig.desktop.panels.insert(SettingsPane::accessibility);
        // Runs when the monitor makes the prompting call, so the state it reads right afterwards
        // already reflects the switch.
        rig.ax.onPrompt = [&rig, &c] { if (c.turnsOn) rig.setAccessibility(true); };
        rig.alerts.answers = {0};
        rig.monitor->checkAccessibilityAndPrompt();
        EXPECT_THAT(rig.ax.trustCalls, ::testing::Contains(true)) << c.name;
        EXPECT_EQ(rig.desktop.openedPanels.size(), c.panelOpened ? 1u : 0u) << c.name;
        EXPECT_EQ(rig.f.log.contains("⚙️ Opened the desktop's accessibility settings"), c.panelOpened) << c.name;
        // Accepting starts a poller in every row, even where the bus came on at once.
        EXPECT_EQ(rig.monitor->activePollers(), 1u) << c.name;
    }
}

// Checks the limit of polling: two ticks a second, 120 logged polls, then an end without a
// message.
TEST(PermissionMonitor, GrantPermissionPollsUntilTheLimit) {
    Rig rig;
    rig.alerts.answers = {0};
    rig.monitor->checkAccessibilityAndPrompt();
    EXPECT_EQ(rig.monitor->activePollers(), 1u);

    rig.f.log.clear();
    // 0.5 seconds times 120 ticks is one minute, exactly up to the last poll that is logged.
    rig.f.time.advance(0.5 * 120);
    auto polls = rig.f.log.lines();
    ASSERT_EQ(polls.size(), 120u);
    EXPECT_EQ(polls.front(), "🔄 Polling accessibility status (1): false");
    EXPECT_EQ(polls.back(), "🔄 Polling accessibility status (120): false");
    EXPECT_EQ(rig.monitor->activePollers(), 1u) << "the 121st tick ends it";

    // The 121st tick finds the limit reached and removes the poller without logging, so the log
    // keeps its 120 lines.
    rig.f.time.advance(0.5);
    EXPECT_EQ(rig.monitor->activePollers(), 0u);
    // 30 seconds would hold 60 more ticks; the unchanged log and the empty queue show that the
    // timer itself is gone.
    rig.f.time.advance(30);
    EXPECT_EQ(rig.f.log.lines().size(), 120u);
    EXPECT_EQ(rig.f.time.pendingCount(), 0u);
}

// The grant arrives between two ticks, and the next one must notice it, react once and end the
// poller.
TEST(PermissionMonitor, PollingStopsAtTheFirstGrantAndReregisters) {
    Rig rig;
    rig.alerts.answers = {0};
    rig.monitor->checkAccessibilityAndPrompt();
    // Four ticks pass with the bus off, so the tick that sees the grant is number 5, the number
    // its log line carries.
    rig.f.time.advance(0.5 * 4);
    rig.setAccessibility(true);
    rig.f.log.clear();
    rig.f.time.advance(0.5);

    EXPECT_THAT(rig.f.log.lines(),
                ElementsAre("🔄 Polling accessibility status (5): true", "🎉 Permission granted detected via polling!",
                            kForce));
    EXPECT_TRUE(rig.monitor->lastAccessibilityStatus());
    // Polling posts only the accessibility notification, whereas the 2-second watch also posts
    // hotkeyChanged for the same grant.
    EXPECT_THAT(rig.posted, ElementsAre(kA11yChanged));
    EXPECT_EQ(rig.hotkeySetups, 1);
    EXPECT_EQ(rig.menuUpdates, 1);
    EXPECT_EQ(rig.monitor->activePollers(), 0u);
    rig.f.log.clear();
    // Ten more ticks would fit in here; a poller that outlived its success would log at each of
    // them.
    rig.f.time.advance(5);
    EXPECT_THAT(rig.f.log.lines(), IsEmpty());
}

// A poller reacts to a change against the last seen state, which it shares with the watch. When
// the watch updates that state first, the poller sees nothing new and runs on to its limit.
TEST(PermissionMonitor, PollingGoesOnWhenTheWatchSawTheGrantFirst) {
    Rig rig;
    rig.alerts.answers = {0};
    rig.monitor->checkAccessibilityAndPrompt();
    rig.setAccessibility(true);
    rig.monitor->checkPermissionChanges(); // the 2-second check gets there first
    EXPECT_EQ(rig.hotkeySetups, 1);

    // 121 ticks of 0.5 seconds, 60.5 seconds in all: 120 that log and the one that ends the
    // poller.
    rig.f.time.advance(0.5 * 121);
    EXPECT_TRUE(rig.f.log.contains("🔄 Polling accessibility status (120): true"));
    EXPECT_FALSE(rig.f.log.contains("🎉 Permission granted detected via polling!"));
    // Still 1: the shared state keeps the two mechanisms from registering the hotkeys twice for
    // one grant.
    EXPECT_EQ(rig.hotkeySetups, 1);
    EXPECT_EQ(rig.monitor->activePollers(), 0u);
}

// A second request does not replace the poller of the first; both run side by side and both belong
// to the monitor.
TEST(PermissionMonitor, EveryAcceptanceStartsItsOwnPollerAndAGoneMonitorStopsThem) {
    Rig rig;
    // One answer for each of the two alerts, accepting both times.
    rig.alerts.answers = {0, 0};
    rig.monitor->requestAccessibilityPermission();
    // Well inside the first poller's minute, so it is still active when the second one starts.
    rig.f.time.advance(1.0);
    rig.monitor->requestAccessibilityPermission();
    EXPECT_EQ(rig.monitor->activePollers(), 2u);
    EXPECT_TRUE(rig.f.log.contains("🖱️ User clicked Accessibility permission menu item"));

    rig.monitor.reset();
    rig.f.log.clear();
    // Long enough for both pollers to reach their limit; a poller that outlived the monitor would
    // have logged by now.
    rig.f.time.advance(60);
    EXPECT_THAT(rig.f.log.lines(), IsEmpty());
}

// No baseline is recorded here, so the monitor still takes the bus to be off. The first call sees
// a change and registers the hotkeys; the second finds the state it already knows.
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

// The general alert about hotkeys is shown once for each build, with the memory kept in a
// preference whose key ends in the build number.
TEST(PermissionMonitor, HotkeyFailureAlertOncePerBuild) {
    Rig rig;
    rig.alerts.answers = {0};
    rig.monitor->handleHotkeyRegistrationFailed();
    // The flag is set at once and not when the alert appears, so a second failure within the delay
    // cannot queue another alert.
    EXPECT_EQ(rig.f.preferences.getBool("hasShownHotkeyFailedAlert_42"), true);
    // 0.9 seconds show nothing and 0.1 more complete the delay of one second.
    rig.f.time.advance(0.9);
    EXPECT_THAT(rig.alerts.shown, IsEmpty());
    rig.f.time.advance(0.1);
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Hotkey Not Working?");
    EXPECT_THAT(rig.alerts.shown[0].buttons, ElementsAre("Open Settings", "OK"));
    EXPECT_EQ(rig.settingsOpened, 1) << "Jotwing's settings, where another shortcut is chosen";
    EXPECT_THAT(rig.alerts.shown[0].informativeText, HasSubstr("If Alt+X or Alt+F does nothing:"));
    // The advice has to suit this desktop, so words that belong to another platform must not turn
    // up in it.
    for (const char* other : {"macOS", "System Settings", "Applications", "⌥"})
        EXPECT_THAT(rig.alerts.shown[0].informativeText, ::testing::Not(HasSubstr(other)));

    // The flag for build 42 is set, so waiting past the delay brings no second alert.
    rig.monitor->handleHotkeyRegistrationFailed();
    rig.f.time.advance(5);
    EXPECT_EQ(rig.alerts.shown.size(), 1u);

    // A new build shows it again; the preferences are the same store.
    Rig next(BundleInfo{"app.jotwing.Jotwing.tests", "1.1", std::string("43")});
    next.f.preferences.setBool("hasShownHotkeyFailedAlert_42", true);
    next.monitor->handleHotkeyRegistrationFailed();
    next.f.time.advance(1.0);
    // The flag of build 42 does not hold back build 43, because the two keys differ in their
    // number.
    EXPECT_EQ(next.alerts.shown.size(), 1u);
    EXPECT_EQ(next.f.preferences.getBool("hasShownHotkeyFailedAlert_43"), true);

    // A build without a number uses the bare prefix.
    Rig bare(BundleInfo{"app.jotwing.Jotwing.tests", "1.1", std::nullopt});
    bare.monitor->handleHotkeyRegistrationFailed();
    EXPECT_EQ(bare.f.preferences.getBool("hasShownHotkeyFailedAlert_"), true);
}

// When the monitor knows which shortcuts are taken it names them instead of showing the general
// advice. What it remembers here is the shortcuts already told of, not the build.
TEST(PermissionMonitor, ShortcutsTakenByAnotherProgramAreToldOfOnceEachInOneAlert) {
    Rig rig;
    // Each purpose is woven into the text beside its shortcut: "Alt+X for capture or Alt+F for
    // Flow Mode".
    rig.taken = {{"Alt+X", "capture"}, {"Alt+F", "Flow Mode"}};
    rig.alerts.answers = {0};
    rig.monitor->handleHotkeyRegistrationFailed();
    rig.monitor->handleHotkeyRegistrationFailed(); // the other hotkey's announcement of the same set-up
    rig.f.time.advance(1.0);
    // Two failures within the delay give a single alert that covers both shortcuts.
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Alt+X and Alt+F Are Taken");
    EXPECT_EQ(rig.alerts.shown[0].informativeText,
              "Another program already uses Alt+X and Alt+F, so Jotwing cannot use Alt+X for capture or Alt+F for "
              "Flow Mode.\n\nChoose another shortcut in Jotwing's settings, or free Alt+X and Alt+F in the other "
              "program: Jotwing takes it as soon as it is free.");
    EXPECT_THAT(rig.alerts.shown[0].buttons, ElementsAre("Open Settings", "Later"));
    EXPECT_EQ(rig.settingsOpened, 1);
    // The flag stays unset, so the general alert can still appear in this build if a failure comes
    // with no shortcut known to be taken.
    EXPECT_FALSE(rig.f.preferences.getBool("hasShownHotkeyFailedAlert_42").has_value())
        << "the once-per-build alert is the other one";

    // The same shortcuts again (every set-up announces them): nothing more.
    rig.monitor->handleHotkeyRegistrationFailed();
    rig.f.time.advance(5);
    EXPECT_EQ(rig.alerts.shown.size(), 1u);
    // A shortcut newly taken is told of.
    rig.taken = {{"Ctrl+K", "capture"}};
    rig.alerts.answers = {1};
    rig.monitor->handleHotkeyRegistrationFailed();
    rig.f.time.advance(1.0);
    ASSERT_EQ(rig.alerts.shown.size(), 2u);
    EXPECT_EQ(rig.alerts.shown[1].message, "Ctrl+K Is Taken");
    EXPECT_EQ(rig.settingsOpened, 1) << "\"Later\" opens nothing";
    // Freed before the alert's moment: no alert.
    rig.taken = {{"Ctrl+J", "capture"}};
    rig.monitor->handleHotkeyRegistrationFailed();
    // The list is looked at again when the delay ends. Nothing is taken any more by then, so the
    // alert is dropped and the count stays at 2.
    rig.taken.clear();
    rig.f.time.advance(1.0);
    EXPECT_EQ(rig.alerts.shown.size(), 2u);
}

// The alert waits one second in the queue. Destroying the monitor inside that second must cancel
// it or make it harmless, as its callback would otherwise reach a dead object.
TEST(PermissionMonitor, HotkeyFailureAlertIsDroppedWhenTheMonitorIsGone) {
    Rig rig;
    rig.monitor->handleHotkeyRegistrationFailed();
    rig.monitor.reset();
    rig.f.time.advance(2);
    EXPECT_THAT(rig.alerts.shown, IsEmpty());
}

// The line about the mechanism appears only when the delegate returns a text, and it sits right
// after the permissions, before the separator.
TEST(PermissionMonitor, MenuSaysWhatRegistersTheShortcuts) {
    Rig rig;
    rig.setStates(true, P::granted, 4);
    rig.shortcutMechanism = "KGlobalAccel";
    const MenuModel menu = rig.monitor->buildPermissionsMenu();
    EXPECT_THAT(rig.titles(menu), ElementsAre("✅ All Permissions Granted", "---", "✅ Flow Mode Typing",
                                              "✅ Voice Capture", "✅ Create Reminders", "Shortcuts: KGlobalAccel", "---",
                                              "Hotkey not working? Fix it..."));
    // It is information rather than a command, so the item cannot be chosen.
    EXPECT_FALSE(menu[5].enabled);
}

// With nothing missing the header says so and the question about why permissions are needed is
// left out; compare the menu with permissions missing below.
TEST(PermissionMonitor, MenuWithEverythingGranted) {
    Rig rig;
    // Uses reminders status 4, so write-only access is shown as granted in the menu too.
    rig.setStates(true, P::granted, 4);
    const MenuModel menu = rig.monitor->buildPermissionsMenu();
    EXPECT_THAT(rig.titles(menu), ElementsAre("✅ All Permissions Granted", "---", "✅ Flow Mode Typing",
                                              "✅ Voice Capture", "✅ Create Reminders", "---",
                                              "Hotkey not working? Fix it..."));
    EXPECT_FALSE(menu[0].enabled);
    // The header has no action at all, in addition to being disabled.
    EXPECT_FALSE(menu[0].action);
    EXPECT_EQ(menu[2].toolTip, "The accessibility bus is on: Flow Mode finds the focused text field");
    EXPECT_EQ(menu[3].toolTip, "Voice capture is enabled");
    EXPECT_EQ(menu[4].toolTip, "Jotwing keeps your reminders and notifies you when one is due");
    // Granted items can still be chosen, since they lead to an alert saying that all is well, but
    // they carry no second title line.
    for (int i : {2, 3, 4}) {
        EXPECT_TRUE(menu[i].enabled);
        EXPECT_FALSE(menu[i].attributedTitle);
        EXPECT_TRUE(menu[i].keyEquivalent.empty());
    }
    // Building the menu also logs a status report, one line for each permission.
    EXPECT_THAT(rig.f.log.lines(), ElementsAre("📊 Permission Status Check:", "   - Accessibility (Flow Mode): ✅",
                                               "   - Microphone (Voice Capture): ✅", "   - Reminders: ✅"));
}

// Two permissions are missing and one is granted, so both forms of an item appear in one menu and
// can be compared.
TEST(PermissionMonitor, MenuWithPermissionsMissingShowsTwoLineTitlesAndHelp) {
    Rig rig;
    rig.setStates(false, P::granted, 2);
    const MenuModel menu = rig.monitor->buildPermissionsMenu();
    EXPECT_THAT(rig.titles(menu),
                ElementsAre("⚠️ Action Required", "---", "⚠️ Flow Mode Typing", "✅ Voice Capture",
                            "⚠️ Create Reminders", "---", "Why do we need these?", "Hotkey not working? Fix it..."));
    // A missing permission has its plain title and also a two-line one, whose second line is
    // indented by four spaces and invites a click.
    EXPECT_EQ(menu[2].attributedTitle, (TwoLineTitle{"⚠️ Flow Mode Typing", "    Click to enable"}));
    EXPECT_EQ(menu[4].attributedTitle, (TwoLineTitle{"⚠️ Create Reminders", "    Click to enable"}));
    EXPECT_FALSE(menu[3].attributedTitle);
    EXPECT_EQ(menu[2].toolTip, "Click to turn on the accessibility bus, which Flow Mode needs to find the focused text field");
    EXPECT_EQ(menu[4].toolTip, "Click to see why reminders cannot be saved");
    EXPECT_TRUE(menu[2].enabled);
    EXPECT_THAT(rig.f.log.lines(), ElementsAre("📊 Permission Status Check:", "   - Accessibility (Flow Mode): ❌",
                                               "   - Microphone (Voice Capture): ✅", "   - Reminders: ❌"));

    // The items' actions are the monitor's own.
    menu[6].action();
    // Choosing the question shows the explanation right away, without moving the clock.
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Why Jotwing Needs Permissions");
    EXPECT_THAT(rig.alerts.shown[0].buttons, ElementsAre("Got It"));
    // The microphone is granted in this rig, so its item reports that instead of asking for
    // anything.
    menu[3].action();
    EXPECT_EQ(rig.alerts.shown.back().message, "Microphone Already Enabled");
    // Chosen from the menu, the hotkey alert appears at once; only the one after a failed
    // registration waits a second.
    menu[7].action();
    EXPECT_EQ(rig.alerts.shown.back().message, "Hotkey Not Working?");

    // A menu kept past its monitor does nothing.
    rig.monitor.reset();
    menu[6].action();
    // The three alerts are the explanation, the microphone and the hotkey one. The item called
    // after the reset adds none, so its action has to notice that the monitor is gone.
    EXPECT_EQ(rig.alerts.shown.size(), 3u);
}

// A taken shortcut is treated like a missing permission: although all three are granted, the
// header asks for action and the shortcut gets an item of its own above them.
TEST(PermissionMonitor, MenuListsTheShortcutsOtherProgramsHold) {
    Rig rig;
    rig.setStates(true, P::granted, 3);
    rig.taken = {{"Alt+X", "capture"}};
    MenuModel menu = rig.monitor->buildPermissionsMenu();
    EXPECT_THAT(rig.titles(menu), ElementsAre("⚠️ Action Required", "---", "⚠️ Alt+X is taken by another program",
                                              "✅ Flow Mode Typing", "✅ Voice Capture", "✅ Create Reminders", "---",
                                              "Hotkey not working? Fix it..."));
    EXPECT_EQ(menu[2].toolTip, "Jotwing cannot use Alt+X for capture: click to choose another shortcut");
    EXPECT_TRUE(rig.f.log.contains("   - Hotkeys taken by other programs: Alt+X"));
    // Button 0 opens the settings, where another shortcut can be chosen.
    rig.alerts.answers = {0};
    menu[2].action();
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Alt+X Is Taken");
    EXPECT_EQ(rig.settingsOpened, 1);

    // Before the hotkey monitor exists nothing can be taken.
    rig.hotkeyMonitorExists = false;
    menu = rig.monitor->buildPermissionsMenu();
    EXPECT_EQ(rig.titles(menu)[0], "✅ All Permissions Granted");
}

// The privacy explanation has to match the build in both directions: silent about analytics when
// none are sent, and open about them when they are.
TEST(PermissionMonitor, TheHelpSpeaksOfAnalyticsOnlyInABuildThatSendsThem) {
    for (const bool analytics : {false, true}) {
        Rig rig;
        rig.analyticsEnabled = analytics;
        // Replaces the monitor made by the constructor, which was built while the flag was still
        // false.
        rig.monitor = rig.makeMonitor();
        rig.monitor->showPermissionsHelp();
        ASSERT_EQ(rig.alerts.shown.size(), 1u);
        const std::string& text = rig.alerts.shown[0].informativeText;
        EXPECT_EQ(text.find("analytics") != std::string::npos, analytics) << text;
        EXPECT_THAT(text, HasSubstr("🎹 Global Hotkeys (Alt+X, Alt+F)"));
        EXPECT_THAT(text, HasSubstr("recognised offline by PocketSphinx"));
        EXPECT_THAT(text, HasSubstr("Jotwing keeps your reminders itself"));
        for (const char* other : {"Mac", "Apple", "iCloud", "⌥", "System Settings"})
            EXPECT_THAT(text, ::testing::Not(HasSubstr(other))) << other;
    }
}

// Covers the statuses that can be answered without asking the user. The undetermined one has its
// own test, as its answer comes later.
TEST(PermissionMonitor, MicrophoneRequestByStatus) {
    const std::string missing = "Jotwing finds no microphone to record from, so voice capture is off; you can still "
                                "type. Connect a microphone and choose it as the input device.";
    struct Case {
        PermissionStatus status;
        bool panel;       // the desktop has a sound settings panel
        // Separate from the panel being there: a desktop may offer a panel whose program then
        // fails to start, and that must be logged as a failure.
        bool panelStarts; // its program starts
        std::string alertTitle;
        std::string text;
        std::vector<std::string> buttons;
        // Empty where no particular line is expected, in which case the log is not checked.
        std::string logged;
    } cases[] = {
        {P::restricted, true, true, "Microphone Needed", missing, {"Open Sound Settings", "Later"},
         "⚙️ Opened the desktop's sound settings"},
        {P::denied, true, false, "Microphone Needed", missing, {"Open Sound Settings", "Later"},
         "❌ The desktop's sound settings could not be opened"},
        // No panel to open: the alert says what to do, and offers nothing that would do nothing.
        {P::denied, false, false, "Microphone Needed", missing + "\n\nChoose a microphone by hand.", {"OK"}, ""},
        {P::granted, true, true, "Microphone Already Enabled",
         "Voice capture is already enabled and working. Speech is recognised offline by PocketSphinx: your voice "
         "never leaves this computer.",
         {"OK"}, ""},
    };
    for (const auto& c : cases) {
        Rig rig;
        if (c.panel) rig.desktop.panels.insert(SettingsPane::microphone);
        rig.desktop.opens = c.panelStarts;
        // Presses the first button, which opens the panel where one is offered and otherwise just
        // closes the alert.
        rig.alerts.answers = {0};
        rig.microphone.status = c.status;
        rig.monitor->requestMicrophonePermission();
        ASSERT_EQ(rig.alerts.shown.size(), 1u) << permissionStatusName(c.status);
        EXPECT_EQ(rig.alerts.shown[0].message, c.alertTitle);
        EXPECT_EQ(rig.alerts.shown[0].informativeText, c.text);
        EXPECT_EQ(rig.alerts.shown[0].buttons, c.buttons);
        EXPECT_EQ(rig.desktop.activations, 1);
        // Two buttons mean that the alert offered the settings, one button that it could only
        // inform.
        const bool offered = c.buttons.size() == 2;
        // The fake counts attempts to open a panel, so the row whose program does not start still
        // expects 1.
        EXPECT_EQ(rig.desktop.openedPanels.size(), offered ? 1u : 0u) << permissionStatusName(c.status);
        if (!c.logged.empty()) {
            EXPECT_TRUE(rig.f.log.contains(c.logged)) << c.logged;
        }
    }
}

// The answer can arrive outside the main queue, so the monitor must not touch its state or the
// menu until that queue runs.
TEST(PermissionMonitor, MicrophoneRequestWhenUndeterminedAsksAndHandsTheAnswerToTheMainQueue) {
    for (const bool granted : {true, false}) {
        Rig rig;
        rig.microphone.status = P::notDetermined;
        rig.monitor->recordLaunchState();
        rig.monitor->requestMicrophonePermission();
        // The request is held by the fake until the test answers it, which allows a look at the
        // state in between.
        ASSERT_EQ(rig.microphone.pendingRequests.size(), 1u);
        rig.microphone.answer(granted);
        EXPECT_FALSE(rig.monitor->lastMicrophoneStatus()) << "not before the main queue runs";
        // Only now does the handed-over answer take effect: last seen state, log line and menu.
        rig.f.time.runUntilIdle();
        EXPECT_EQ(rig.monitor->lastMicrophoneStatus(), granted);
        EXPECT_EQ(rig.f.log.contains("✅ Microphone access granted"), granted);
        // A refusal changes nothing the menu shows, so it causes no rebuild.
        EXPECT_EQ(rig.menuUpdates, granted ? 1 : 0);
        EXPECT_THAT(rig.alerts.shown, IsEmpty());
    }
}

// Statuses that are already decided lead to an alert, where 1 and 2 share one text and 3 and 4
// another; status 0 makes the monitor ask the store.
TEST(PermissionMonitor, RemindersRequestByStatus) {
    const std::string needed = "Reminder creation is currently disabled.\n\nFix the reminder store by hand.";
    const std::string working = "Reminder creation is already enabled and working. Jotwing keeps your reminders "
                                "itself and notifies you when one is due.";
    struct Case {
        int status;
        std::string alertTitle;
        std::string text;
    } cases[] = {
        {1, "Reminders Unavailable", needed},
        {2, "Reminders Unavailable", needed},
        {3, "Reminders Already Enabled", working},
        {4, "Reminders Already Enabled", working},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.reminders->status = c.status;
        rig.monitor->requestRemindersPermission();
        ASSERT_EQ(rig.alerts.shown.size(), 1u) << c.status;
        EXPECT_EQ(rig.alerts.shown[0].message, c.alertTitle);
        EXPECT_EQ(rig.alerts.shown[0].informativeText, c.text);
        EXPECT_THAT(rig.alerts.shown[0].buttons, ElementsAre("OK"));
    }

    for (const bool granted : {true, false}) {
        Rig rig;
        // Undetermined, so the request goes to the store, which grants or refuses as
        // grantOnRequest says.
        rig.reminders->status = 0;
        rig.reminders->grantOnRequest = granted;
        rig.monitor->requestRemindersPermission();
        rig.f.time.runUntilIdle();
        // A request from the menu updates the last seen state itself, unlike the request at
        // launch, which leaves it to the watch.
        EXPECT_EQ(rig.monitor->lastRemindersStatus(), granted);
        EXPECT_EQ(rig.f.log.contains("✅ Reminders access granted"), granted);
        EXPECT_EQ(rig.menuUpdates, granted ? 1 : 0);
        EXPECT_THAT(rig.alerts.shown, IsEmpty()) << "a refusal from the menu is silent";
    }
}

// At launch the user has not clicked anything, so a refusal has to be explained; the same refusal
// after a click in the menu stays silent.
TEST(PermissionMonitor, LaunchRequestForRemindersExplainsARefusal) {
    Rig rig;
    rig.reminders->status = 2;
    rig.reminders->grantOnRequest = false;
    rig.alerts.answers = {0};
    // Asks even though the status is already a refusal, and goes by the answer to that request.
    rig.monitor->requestPermissionsOnLaunch();
    EXPECT_THAT(rig.alerts.shown, IsEmpty()) << "the answer waits for the main queue";
    rig.f.time.runUntilIdle();

    // The store gave no error text, and the line then ends in "nil". The broken database in the
    // last test shows the other form, with a reason.
    EXPECT_THAT(rig.f.log.lines(), ElementsAre("🔐 Requesting permissions on launch...", "❌ Reminders access denied: nil"));
    EXPECT_EQ(rig.f.log.levelOf("Reminders access denied"), LogLevel::warning) << "the alert says what to do";
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Reminders Unavailable");
    EXPECT_EQ(rig.alerts.shown[0].informativeText,
              "Jotwing cannot open its reminder store, so reminders cannot be created or shown. Notes work as "
              "before.\n\nFix the reminder store by hand.");
    EXPECT_THAT(rig.alerts.shown[0].buttons, ElementsAre("OK"));
    EXPECT_EQ(rig.desktop.activations, 0) << "the launch variant does not bring the app forward";
    EXPECT_THAT(rig.desktop.openedPanels, IsEmpty());
    EXPECT_FALSE(rig.monitor->lastRemindersStatus()) << "left to the 2-second check";
}

// The launch request logs the grant but leaves the last seen state alone, so the next check of the
// watch finds a change and announces it in the usual way.
TEST(PermissionMonitor, LaunchRequestForRemindersGranted) {
    Rig rig;
    rig.reminders->status = 0;
    rig.monitor->requestPermissionsOnLaunch();
    rig.f.time.runUntilIdle();
    EXPECT_TRUE(rig.f.log.contains("✅ Reminders access granted"));
    EXPECT_THAT(rig.alerts.shown, IsEmpty());
    // Still false right after the grant. Setting it here would keep the check below from seeing a
    // change, and the menu would not be rebuilt.
    EXPECT_FALSE(rig.monitor->lastRemindersStatus());
    rig.monitor->checkPermissionChanges();
    EXPECT_TRUE(rig.f.log.contains("🎉 Reminders permission granted!"));
}

// The factory may return no store at all. Reading the status, the request from the menu and the
// request at launch must each get by without one.
TEST(PermissionMonitor, UnusableReminderStoreReadsAsDenied) {
    Rig rig;
    PermissionServices services{rig.ax,          rig.microphone, [] { return std::unique_ptr<ReminderStore>(); },
                                rig.alerts,      rig.desktop,  rig.f.preferences,
                                rig.f.notifications, rig.f.time, rig.f.log,
                                rig.bundle};
    // The delegate is empty, so on these paths the monitor must also cope with callbacks that are
    // not set.
    PermissionMonitor monitor(services, {});
    EXPECT_FALSE(monitor.remindersGranted());
    monitor.requestRemindersPermission();
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Reminders Unavailable");
    // Nothing is asserted afterwards; the point is that the request and its queued answer run
    // through without a store to call.
    monitor.requestPermissionsOnLaunch();
    rig.f.time.runUntilIdle();
}

// Uses the real store instead of the fake: a usable database file reads as granted, and a file
// that is no database reads as denied with a reason in the log.
TEST(PermissionMonitor, TheEmbeddedReminderStoreCountsAsGrantedOnlyWhileItIsUsable) {
    Rig rig;
    const auto file = rig.f.files.applicationSupportDirectory() / "Reminders.sqlite";
    // SQLite creates a missing database file but not the directories above it.
    rig.f.files.createDirectories(file.parent_path());
    // Called once for each monitor, so both get the same file and the same fakes but open their
    // own store.
    const auto services = [&] {
        return PermissionServices{rig.ax,        rig.microphone, [&] { return std::make_unique<SqliteReminderStore>(file, rig.f.log); },
                                  rig.alerts,    rig.desktop,  rig.f.preferences,
                                  rig.f.notifications, rig.f.time, rig.f.log,
                                  rig.bundle};
    };
    {
        // Lives only inside this block, so the first monitor is gone before its database file is
        // overwritten below.
        PermissionMonitor usable(services(), {});
        EXPECT_TRUE(usable.remindersGranted());
    }
    // Removes the files SQLite may keep beside the database, since leftovers of the first store's
    // write-ahead log have no place next to the new content. A file that is not there is no error
    // for remove.
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    // Some content is needed because SQLite accepts an empty file as a new database. The temporary
    // stream is closed at the end of this statement, so the text is on disk before the next store
    // opens the file.
    std::ofstream(file, std::ios::trunc) << "not a reminders database, just some text that is long enough";
    PermissionMonitor broken(services(), {});
    EXPECT_FALSE(broken.remindersGranted());
    broken.requestPermissionsOnLaunch();
    rig.f.time.runUntilIdle();
    bool logged = false;
    // Only the beginning is compared, because what follows is the reason given for the failure and
    // its wording is not fixed by this test.
    for (const auto& line : rig.f.log.lines())
        logged = logged || line.starts_with("❌ Reminders access denied: The reminders store is not available: ");
    EXPECT_TRUE(logged);
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Reminders Unavailable");
}

} // namespace
} // namespace jotwing::test
