/*
 * Launches the application controller on fakes and checks the launch order, the menu, the hotkeys,
 * Flow Mode, permission requests and quitting. Rig owns the fakes and hands them over through
 * services(); wrappers around several of them write to one Journal together with the log, so the
 * order of calls to different services can be compared by position. Time moves when a test
 * advances the fake clock, which makes delays exact. Tests set up the fakes first, then call
 * launch() to see the start itself or launched() to begin after it.
 */
#include "app/application_controller.h"
#include "capture/notification_names.h"
#include "capture/preference_keys.h"
#include "support/fakes/fake_accessibility_api.h"
#include "support/fakes/fake_app_activation.h"
#include "support/fakes/fake_app_windows.h"
#include "support/fakes/fake_application_lifecycle.h"
#include "support/fakes/fake_floating_window.h"
#include "support/fakes/fake_hot_key_service.h"
#include "support/fakes/fake_key_event_monitors.h"
#include "support/fakes/fake_clipboard.h"
#include "support/fakes/fake_keyboard_events.h"
#include "support/fakes/fake_tray.h"
#include "support/fixtures/capture_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace jotwing::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One record of what happened, in order: log lines as they are, other calls in brackets.
struct Journal {
    std::vector<std::string> entries;
    void add(std::string entry) { entries.push_back(std::move(entry)); }
    // Matches whole entries, unlike find(), which accepts a prefix.
    std::size_t count(std::string_view entry) const {
        return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), entry));
    }
    // The position of the first entry that starts with `prefix`; the size when there is none.
    std::size_t find(std::string_view prefix) const {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].starts_with(prefix)) return i;
        // A missing entry therefore counts as later than those present: EXPECT_LT(find(a),
        // find(b)) alone would pass with b missing. That is why the order checks also compare the
        // later position with entries.size().
        return entries.size();
    }
};

class JournalLog final : public Log {
public:
    explicit JournalLog(Journal& journal) : journal_(journal) {}
    // The level is dropped, so expected entries consist of the text alone.
    void write(LogLevel, std::string_view text) override { journal_.add(std::string(text)); }

private:
    Journal& journal_;
};

// The analytics engine's requests, as the events they carry.
class JournalHttp final : public HttpClient {
public:
    explicit JournalHttp(Journal& journal) : journal_(journal) {}
    // The completion is discarded, so no request started here is ever answered.
    void start(HttpRequest request, Completion) override {
        // The body is a JSON array, so the loop takes each event it finds. The name ends at the
        // next quote, which suits names without escaped quotes.
        static const std::regex event("\"event\":\"([^\"]+)\"");
        for (std::sregex_iterator it(request.body.begin(), request.body.end(), event), end; it != end; ++it)
            journal_.add("[analytics " + (*it)[1].str() + "]");
    }

private:
    Journal& journal_;
};

// Passes the calls on to a public fake, through which the tests later reach the icon and its menu.
class JournalStatusBar final : public Tray {
public:
    JournalStatusBar(Journal& journal, std::function<std::string()> state) : journal_(journal), state_(std::move(state)) {}
    bool isAvailable() const override { return fake.isAvailable(); }
    std::unique_ptr<TrayItem> makeItem() override {
        // The state is read at the moment the icon is made, so the entry tells what the controller
        // had already done by then.
        journal_.add("[tray icon" + state_() + "]");
        return fake.makeItem();
    }
    FakeTray fake;

private:
    Journal& journal_;
    std::function<std::string()> state_;
};

class JournalLifecycle final : public ApplicationLifecycle {
public:
    explicit JournalLifecycle(Journal& journal) : journal_(journal) {}
    void setQuitHook(QuitHook hook) override { fake.setQuitHook(std::move(hook)); }
    void terminate() override { fake.terminate(); }
    // The policy change is the one lifecycle call that is journalled, because its place in the
    // launch order matters; the hook and termination go straight to the fake.
    void setActivationPolicy(ActivationPolicy policy) override {
        journal_.add(policy == ActivationPolicy::accessory ? "[accessory]" : "[regular]");
        fake.setActivationPolicy(policy);
    }
    FakeApplicationLifecycle fake;

private:
    Journal& journal_;
};

class JournalPanels final : public FloatingWindowFactory<CaptureWindowView> {
public:
    JournalPanels(Journal& journal, MainQueue& queue, std::function<std::string()> state)
        : journal_(journal), fake(queue), state_(std::move(state)) {}
    std::unique_ptr<FloatingWindow> makeWindow(const Rect& frame, const FloatingWindowOptions& options, CaptureWindowView& content) override {
        // The suffix lists the controllers reachable at this moment. During launch it has to be "
        // +hotkeys" alone, as the monitor is made before the capture window and Flow Mode after
        // it.
        journal_.add("[capture window" + state_() + "]");
        return fake.makeWindow(frame, options, content);
    }

private:
    Journal& journal_;

public:
    // Members are initialised in the order of their declaration, here journal_, fake, state_, as
    // in the constructor's list.
    FakeFloatingWindowFactory<CaptureWindowView> fake;

private:
    std::function<std::string()> state_;
};

// Draws nothing; the tests read Flow Mode's state from its controller instead.
class StubIndicator final : public FlowIndicator {
public:
    void show(std::optional<AXPoint>) override {}
    void hide() override {}
    void updatePosition(AXPoint) override {}
};

// The delegate on fakes only: every call it makes that matters for the launch order goes to one
// journal, with the log. Accessibility, Microphone and Reminders granted unless the test says
// otherwise; the tutorial already completed unless `firstLaunch`.
struct Rig {
    // The body runs after the members declared further down have been built, so it may use them
    // all.
    explicit Rig(bool firstLaunch = false) {
        // Set before any launch, since the controller decides about the tutorial while starting.
        if (!firstLaunch) fx.f.preferences.setBool(PreferenceKey::hasCompletedOnboarding, true);
        setAccessibility(true);
        screens.main = ScreenFrames{Rect{0, 0, 1440, 900}, Rect{0, 0, 1440, 875}};
        // An empty selection at position 0 of a text field: a place where Flow Mode can type.
        field->set(AXAttribute::role, std::string("AXTextField"));
        field->set(AXAttribute::selectedTextRange, AXRange{0, 0});
        // Flow Mode asks this second accessibility fake, while permissions and hotkeys ask `ax`. A
        // test that takes accessibility away from both has to change both.
        flowAx.trusted = true;
        flowAx.setProbe(AXError::success);
        flowAx.focus(field);
        // Puts opened windows into the same sequence as the log, so a test can tell whether one
        // came before or after a check.
        windows.onOpen = [this](const std::string& window) { journal.add("[window " + window + "]"); };
    }

    // Built anew for each launch from the members as they are, so settings such as withHotkeys
    // have to be made before launching.
    ApplicationServices services() {
        CaptureServices capture = fx.services();
        CaptureWindowServices captureWindow{capture, screens, panels, microphone};
        FlowModeServices flow{fx.f.time, log, flowAudio, flowRecognizers, fx.speechAuthorization, flowAx,
                              keys, fx.f.worker, fx.desktop, fx.f.bundle.identifier, flowClipboard};
        // Each store made by this factory shares fx.reminders, so a status set there by a test
        // reaches whichever store the permission monitor creates.
        PermissionServices permissions{ax,          microphone, [this] { return std::make_unique<FakeReminderStore>(fx.reminders); },
                                       alerts,      fx.desktop, fx.f.preferences, fx.f.notifications, fx.f.time,
                                       log,         fx.f.bundle};
        // Left empty, it stands for a session without global hotkeys; the controller then has no
        // hotkey monitor at all.
        std::optional<HotkeyMonitorServices> hotkeys;
        if (withHotkeys)
            hotkeys.emplace(HotkeyMonitorServices{hotKeyService, keyMonitors, ax, fx.f.preferences, fx.f.notifications,
                                                  fx.f.time, fx.f.time, log});
        return ApplicationServices{analytics, tray, lifecycle, activation, windows, alerts, fx.f.preferences,
                                   fx.f.notifications, fx.f.time, log, permissions, hotkeys, captureWindow, flow,
                                   [this](const std::shared_ptr<FlowModeController>& controller) {
                                       // Records whether a controller was passed, which shows that
                                       // the indicator is made for an existing Flow Mode
                                       // controller.
                                       journal.add(std::string("[flow indicator") + (controller ? " for the controller" : "") + "]");
                                       return std::make_shared<StubIndicator>();
                                   },
                                   [this](int status) { exits.push_back(status); }};
    }

    ApplicationController& launch() {
        // The pointer is assigned once construction is complete and before start(). Callbacks that
        // run during start() can thus read the controller's state, whereas during the constructor
        // they would find null and add no suffix.
        delegate = std::make_unique<ApplicationController>(services());
        delegate->start();
        return *delegate;
    }
    // Launched, with the delayed launch steps done and the journal cleared.
    ApplicationController& launched() {
        launch();
        // One second covers the Accessibility check at 0.3 s and the hotkey set-up at 0.5 s, but
        // not the alert about a taken shortcut, which is due at 1.5 s.
        fx.f.time.advance(1.0);
        journal.entries.clear();
        return *delegate;
    }

    // Changes the trust flag and the probe together so the two answers agree. Flow Mode's own
    // fake, flowAx, is left as it is.
    void setAccessibility(bool granted) {
        ax.trusted = granted;
        ax.setProbe(granted ? AXError::success : AXError::apiDisabled);
    }
    // Valid while the controller has a tray icon; once the controller is destroyed the fake
    // returns null here.
    FakeTrayItem& item() { return *tray.fake.item(); }
    // The window made last, whether visible or not; there is none before a launch has made one.
    FakeFloatingWindow& panel() { return *panels.fake.last; }
    std::vector<std::string> titles() { return FakeTrayItem::titles(item().menu); }
    const MenuItem& menuItem(std::size_t index) { return item().menu.at(index); }
    std::vector<std::string> analyticsEvents() const {
        std::vector<std::string> events;
        // "[analytics " is 11 characters and the closing bracket one more. "[analytics App
        // Launched]" has 24, so 24 - 12 = 12 characters from position 11 give "App Launched".
        for (const auto& e : journal.entries)
            if (e.starts_with("[analytics ")) events.push_back(e.substr(11, e.size() - 12));
        return events;
    }
    std::string stateForJournal() const {
        // Covers the time before a launch and the controller's own construction.
        if (!delegate) return "";
        std::string s;
        if (delegate->hotkeyMonitor()) s += " +hotkeys";
        if (delegate->captureWindowController()) s += " +capture";
        if (delegate->flowModeController()) s += " +flow";
        return s;
    }

    // Comes first because the log and the wrappers below keep references to it.
    Journal journal;
    JournalLog log{journal};
    CaptureFixture fx{{}, false};
    JournalHttp http{journal};
    // Placed after fx and http, which its initialiser uses. It is the real engine, so the events
    // in the journal are taken from bodies it actually wrote.
    AnalyticsEngine analytics{AnalyticsConfig{"test-token", "analytics.invalid", "https"}, fx.f.preferences, http,
                              fx.f.time, fx.f.bundle, SystemInfo{"Linux", "test"}};
    // Evaluated when the icon is made: the permission monitor must have stored its first
    // accessibility result by then, or the launch test sees "not recorded".
    JournalStatusBar tray{journal, [this] {
                                   return delegate ? std::string(delegate->permissions().lastAccessibilityStatus()
                                                                     ? " (accessibility recorded)"
                                                                     : " (accessibility not recorded)")
                                                   : std::string();
                               }};
    JournalLifecycle lifecycle{journal};
    FakeAppActivation activation;
    FakeAppWindows windows;

    // A press of a registered hotkey, handled as the monitor does on the main queue.
    bool press(std::uint16_t keyCode) {
        // False when no hotkey is registered for this key with Alt, which is why callers assert on
        // the result.
        const bool matched = hotKeyService.press(keyCode, HotKeyModifiers::alt);
        // The press is handled through the main queue, so the queue is drained before a test looks
        // at the outcome.
        fx.f.time.runUntilIdle();
        return matched;
    }
    FakeAlerts alerts;
    FakeAccessibilityAPI ax;
    InstantMicrophonePermission microphone;
    FakeHotKeyService hotKeyService;
    FakeKeyEventMonitors keyMonitors;
    // Read by services(), so a change after launching has no effect on the running controller.
    bool withHotkeys = true;
    FakeScreens screens;
    JournalPanels panels{journal, fx.f.time, [this] { return stateForJournal(); }};
    FakeAudioEngineFactory flowAudio;
    FakeSpeechRecognizerFactory flowRecognizers;
    FakeAccessibilityAPI flowAx;
    // Its initialiser uses flowAx, which therefore has to be declared above it.
    std::shared_ptr<FakeElement> field = flowAx.element("field");
    FakeKeyboardEvents keys;
    test::FakeClipboard flowClipboard;
    // Exit statuses are collected here instead of ending the test process.
    std::vector<int> exits;
    // Declared last so that it is destroyed first, while the fakes handed to it still exist.
    std::unique_ptr<ApplicationController> delegate;
};

// Separators count as items, so the indices used below are 0 for Capture, 1 for Flow Mode, 3 for
// Permissions and 11 for Quit.
const std::vector<std::string> kMenuTitles{"Capture (Alt+X)",      "Flow Mode (Alt+F)", "---", "Permissions", "---",
                                           "View Notes...",     "View Reminders...", "---", "Settings...",
                                           "Show Tutorial...", "---",               "Quit"};

TEST(ApplicationController, LaunchRunsItsStepsInOrder) {
    Rig rig;
    rig.launch();
    // The complete journal is compared, so an extra, missing or moved step fails. Both launch
    // events precede the icon, and the icon comes after the first accessibility result has been
    // stored.
    const std::vector<std::string> expected{
        "[analytics First Launch]",
        "[analytics App Launched]",
        "[tray icon (accessibility recorded)]",
        "📊 Permission Status Check:",
        "   - Accessibility (Flow Mode): ✅",
        "   - Microphone (Voice Capture): ✅",
        "   - Reminders: ✅",
        "✅ Menu updated - Accessibility: true, Microphone: true, Reminders: true",
        "[accessory]",
        "🔐 Requesting permissions on launch...",
        "✨ Using default hotkey: Alt+X",
        "✨ Using default flow hotkey: Alt+F",
        "[capture window +hotkeys]",
        "🎤 Audio engine prepared and ready",
        "[flow indicator for the controller]",
    };
    EXPECT_EQ(rig.journal.entries, expected);
    EXPECT_EQ(rig.item().symbol, "bolt.fill");
    EXPECT_EQ(rig.item().description, "Jotwing");
    EXPECT_TRUE(rig.delegate->permissions().isMonitoring()) << "the 2-second check runs from the end of launch";
    EXPECT_TRUE(rig.delegate->flowModeController());
    EXPECT_TRUE(rig.lifecycle.fake.hook) << "quitting waits for a save in progress";
    EXPECT_TRUE(rig.activation.handlers.onToggle);

    // Then, on the main queue: the answer to the Reminders request, the Accessibility check at
    // 0.3 s, and the hotkeys registered 0.5 s after the monitor was made.
    rig.journal.entries.clear();
    // Just short of the check at 0.3 s; the next 0.01 s reaches it.
    rig.fx.f.time.advance(0.29);
    EXPECT_EQ(rig.journal.find("🔍"), rig.journal.entries.size());
    rig.fx.f.time.advance(0.01);
    // The second comparison is needed because this one would also hold if the accessibility line
    // were missing.
    EXPECT_LT(rig.journal.find("✅ Reminders access granted"), rig.journal.find("🔍 Initial Accessibility check (robust): true"));
    EXPECT_LT(rig.journal.find("🔍 Initial Accessibility check (robust): true"), rig.journal.entries.size());
    // Brings the total to 0.5 s, the delay of the hotkey set-up.
    rig.fx.f.time.advance(0.2);
    EXPECT_LT(rig.journal.find("🎹 Setting up hotkeys"), rig.journal.entries.size());
    // Key code 7 is the capture hotkey and 3 the flow hotkey; the other tests press them by these
    // numbers.
    EXPECT_TRUE(rig.hotKeyService.isRegistered(7, HotKeyModifiers::alt));
    EXPECT_TRUE(rig.hotKeyService.isRegistered(3, HotKeyModifiers::alt));
    EXPECT_THAT(rig.windows.opened, IsEmpty()) << "the tutorial was completed before";
    EXPECT_THAT(rig.alerts.shown, IsEmpty());
}

// Nothing is asked at launch: on X11 the hotkeys need no accessibility, and an alert opening by
// itself would take the keys typed into a capture window opened at once.
TEST(ApplicationController, AFirstLaunchAsksNothingAndOpensTheTutorialAfterTheCheck) {
    // Whether accessibility is granted must change nothing but the logged result: the same
    // tutorial opens at the same time, and no alert appears.
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        Rig rig(/*firstLaunch=*/true);
        rig.setAccessibility(granted);
        rig.launch();
        rig.journal.entries.clear();
        // The check at 0.3 s has run, yet the tutorial is due at 0.5 s, so nothing may be open.
        rig.fx.f.time.advance(0.49);
        EXPECT_THAT(rig.windows.opened, IsEmpty());
        rig.fx.f.time.advance(0.01);
        EXPECT_THAT(rig.windows.opened, ElementsAre("tutorial"));
        const auto check = rig.journal.find(std::string("🔍 Initial Accessibility check (robust): ") + (granted ? "true" : "false"));
        const auto tutorial = rig.journal.find("[window tutorial]");
        EXPECT_LT(check, tutorial);
        EXPECT_LT(tutorial, rig.journal.entries.size());
        // Long enough for several rounds of the 2-second permission check, none of which may open
        // an alert.
        rig.fx.f.time.advance(10.0);
        EXPECT_THAT(rig.alerts.shown, IsEmpty()) << "no alert opens by itself";
        EXPECT_EQ(rig.delegate->permissions().lastAccessibilityStatus(), granted);
        // Finishing it only logs; the tutorial stores its own flag.
        ASSERT_TRUE(rig.windows.onboardingComplete);
        rig.windows.onboardingComplete();
        EXPECT_EQ(rig.journal.entries.back(), "✅ Onboarding completed");
    }
}

TEST(ApplicationController, TheFirstTutorialWaitsForACaptureWindowOpenedAtOnce) {
    Rig rig(/*firstLaunch=*/true);
    rig.launch();
    // Opens the capture window before the tutorial's turn at 0.5 s, so the tutorial meets it on
    // the screen.
    rig.fx.f.time.advance(0.2);
    rig.delegate->toggleCaptureWindow();
    rig.fx.f.time.advance(5.0);
    EXPECT_THAT(rig.windows.opened, IsEmpty()) << "it would take the keyboard from the capture window";
    rig.delegate->captureWindowController()->view()->closeCaptureWindow();
    // The tutorial was put off and not dropped: it follows shortly after the capture window
    // closes.
    rig.fx.f.time.advance(0.2);
    EXPECT_THAT(rig.windows.opened, ElementsAre("tutorial"));
}

TEST(ApplicationController, TheMenuHasItsTwelveItemsWithTitlesKeysAndAPermissionsSubmenu) {
    struct Case {
        const char* name;
        bool accessibility;
        PermissionStatus microphone;
        // 3 and 4 both count as granted, 4 being write-only access; 2 does not.
        int reminders;
        const char* summary;
        bool whyShown;
        const char* logged;
    } cases[] = {
        {"all granted", true, PermissionStatus::granted, 3, "✅ All Permissions Granted", false,
         "✅ Menu updated - Accessibility: true, Microphone: true, Reminders: true"},
        {"write-only reminders", true, PermissionStatus::granted, 4, "✅ All Permissions Granted", false,
         "✅ Menu updated - Accessibility: true, Microphone: true, Reminders: true"},
        {"no microphone", true, PermissionStatus::denied, 3, "⚠️ Action Required", true,
         "✅ Menu updated - Accessibility: true, Microphone: false, Reminders: true"},
        {"nothing granted", false, PermissionStatus::notDetermined, 2, "⚠️ Action Required", true,
         "✅ Menu updated - Accessibility: false, Microphone: false, Reminders: false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.setAccessibility(c.accessibility);
        rig.microphone.status = c.microphone;
        rig.fx.reminders->status = c.reminders;
        // Launching requests Reminders access, so the fake's answer has to agree with the status
        // of the case or the request would contradict it.
        rig.fx.reminders->grantOnRequest = c.reminders >= 3;
        rig.alerts.answers = {1};
        rig.launched();

        const MenuModel& menu = rig.item().open();
        EXPECT_EQ(FakeTrayItem::titles(menu), kMenuTitles);
        // First and last entries are checked because opening refreshes the status before it builds
        // the menu, and reports the result at the end.
        EXPECT_EQ(rig.journal.entries.front(), "🔄 Menu about to open - refreshing permission status...");
        EXPECT_EQ(rig.journal.entries.back(), c.logged) << "the submenu's status lines come first";
        EXPECT_EQ(rig.journal.find("📊 Permission Status Check:"), 1u);

        // The two hotkey items have no key equivalent, as their shortcut is part of the title.
        struct Key {
            std::size_t index;
            const char* key;
        } keys[] = {{0, ""}, {1, ""}, {5, "n"}, {6, "r"}, {8, ","}, {9, ""}, {11, "q"}};
        for (const auto& k : keys) EXPECT_EQ(menu[k.index].keyEquivalent, k.key) << menu[k.index].title;
        for (std::size_t i : {0u, 1u, 5u, 6u, 8u, 9u, 11u}) EXPECT_TRUE(menu[i].action) << menu[i].title;
        EXPECT_FALSE(menu[3].action) << "the Permissions item only holds its submenu";

        const MenuModel& permissions = menu[3].submenu;
        ASSERT_FALSE(permissions.empty());
        EXPECT_EQ(permissions[0].title, c.summary);
        EXPECT_FALSE(permissions[0].enabled);
        EXPECT_EQ(rig.item().find({"Permissions", "Why do we need these?"}) != nullptr, c.whyShown);
        EXPECT_TRUE(rig.item().find({"Permissions", "Hotkey not working? Fix it..."}));
        // The summary line is information, and choosing a disabled item reports failure instead of
        // running anything.
        EXPECT_FALSE(rig.item().choose({"Permissions", c.summary})) << "disabled";
        if (c.microphone != PermissionStatus::granted) {
            const MenuItem* voice = rig.item().find({"Permissions", "⚠️ Voice Capture"});
            ASSERT_NE(voice, nullptr);
            // The second line of such an item exists only in the attributed title, so that title
            // must be present before it is read.
            ASSERT_TRUE(voice->attributedTitle);
            EXPECT_EQ(voice->attributedTitle->secondLine, "    Click to enable");
        }
    }
}

TEST(ApplicationController, EveryOpeningRebuildsTheMenuFirst) {
    Rig rig;
    rig.launched();
    // Launching has already set menus, so the count is compared with this starting value.
    const int before = rig.item().menuSets;
    rig.item().open();
    rig.item().open();
    // One rebuild per opening: neither a skipped one for an unchanged status nor a double one.
    EXPECT_EQ(rig.item().menuSets, before + 2);
    EXPECT_EQ(rig.journal.count("🔄 Menu about to open - refreshing permission status..."), 2u);
    EXPECT_EQ(rig.journal.count("✅ Menu updated - Accessibility: true, Microphone: true, Reminders: true"), 2u);
}

TEST(ApplicationController, AGoneDelegateLeavesNoHookOrCallbackBehind) {
    Rig rig;
    rig.launched();
    auto needsUpdate = rig.item().needsUpdate; // as a platform might still hold it
    // Copies taken while the controller lives; they outlast the icon and call into a controller
    // that is already destroyed.
    auto action = rig.item().menu[0].action;
    auto toggle = rig.activation.handlers.onToggle;
    rig.delegate.reset();
    EXPECT_EQ(rig.tray.fake.item(), nullptr) << "the tray icon is gone";
    EXPECT_FALSE(rig.hotKeyService.isRegistered(7, HotKeyModifiers::alt)) << "the hotkeys are given back";
    // Cleared after the destruction, so that the empty journal at the end speaks for the late
    // callbacks and timers alone.
    rig.journal.entries.clear();
    needsUpdate();
    action();
    if (toggle) toggle();
    // Longer than the 2-second permission check, so a timer left behind would have shown itself.
    rig.fx.f.time.advance(5.0);
    rig.lifecycle.fake.requestQuit();
    EXPECT_TRUE(rig.lifecycle.fake.quit) << "no hook: quits at once";
    EXPECT_THAT(rig.journal.entries, IsEmpty());
}

TEST(ApplicationController, MenuItemsReachTheirActions) {
    Rig rig;
    rig.launched();
    struct Case {
        const char* title;
        const char* window;
    } cases[] = {{"View Notes...", "notes"},
                 {"View Reminders...", "reminders"},
                 {"Settings...", "settings"},
                 {"Settings...", "settings"}, // twice: two windows
                 {"Show Tutorial...", "tutorial"}};
    std::vector<std::string> expected;
    // The full list is compared after each choice, so an item that opened a second window or none
    // is caught at once.
    for (const auto& c : cases) {
        ASSERT_TRUE(rig.item().choose({c.title})) << c.title;
        expected.push_back(c.window);
        EXPECT_EQ(rig.windows.opened, expected);
    }
    // A permission item leads to the permission monitor's action.
    rig.journal.entries.clear();
    ASSERT_TRUE(rig.item().choose({"Permissions", "✅ Flow Mode Typing"}));
    EXPECT_EQ(rig.journal.count("🖱️ User clicked Accessibility permission menu item"), 1u);

    // The menu and the hotkey lead to the same window, but the log line belongs to the hotkey's
    // path, as the count of 0 shows.
    ASSERT_TRUE(rig.item().choose({"Capture (Alt+X)"}));
    EXPECT_TRUE(rig.panel().isVisible());
    EXPECT_EQ(rig.journal.count("🎯 Capture hotkey pressed - showing HUD"), 0u) << "only the hotkey logs it";

    EXPECT_FALSE(rig.lifecycle.fake.quit);
    ASSERT_TRUE(rig.item().choose({"Quit"}));
    EXPECT_TRUE(rig.lifecycle.fake.quit);
}

TEST(ApplicationController, TheCaptureHotkeyTogglesTheWindowAndOnlyTheShowIsReported) {
    Rig rig;
    rig.launched();
    // The same hotkey shows the window on the first press, hides it on the second and shows it
    // again on the third.
    ASSERT_TRUE(rig.press(7));
    EXPECT_TRUE(rig.panel().isVisible());
    EXPECT_LT(rig.journal.find("🎯 Capture hotkey pressed - showing HUD"), rig.journal.find("[analytics Capture HUD Shown]"));
    EXPECT_LT(rig.journal.find("[analytics Capture HUD Shown]"), rig.journal.entries.size());

    rig.fx.f.time.advance(1.0);
    ASSERT_TRUE(rig.press(7));
    rig.fx.f.time.advance(1.0);
    EXPECT_FALSE(rig.panel().isVisible());
    EXPECT_EQ(rig.analyticsEvents(), std::vector<std::string>{"Capture HUD Shown"}) << "hiding is not reported";
    // The log line is written for both presses, while the event is sent just for the one that
    // showed the window.
    EXPECT_EQ(rig.journal.count("🎯 Capture hotkey pressed - showing HUD"), 2u);

    ASSERT_TRUE(rig.press(7));
    EXPECT_TRUE(rig.panel().isVisible());
    EXPECT_EQ(rig.analyticsEvents(), (std::vector<std::string>{"Capture HUD Shown", "Capture HUD Shown"}));
}

TEST(ApplicationController, RequestsFromOtherProcessesShowTheWindowAndToggleFlowMode) {
    Rig rig;
    rig.launched();
    rig.activation.activate();
    EXPECT_TRUE(rig.panel().isVisible());
    // Activating differs from toggling: with the window already visible it changes nothing and, as
    // the events at the end show, reports nothing.
    rig.activation.activate();
    EXPECT_TRUE(rig.panel().isVisible()) << "a second start never hides the window";
    rig.activation.toggle();
    rig.fx.f.time.advance(1.0);
    EXPECT_FALSE(rig.panel().isVisible());
    rig.activation.toggle();
    EXPECT_TRUE(rig.panel().isVisible());

    rig.activation.flow();
    // No loss of focus is reported in this test, so Flow Mode starts when the wait runs out. The
    // extra 0.2 s leaves room for the window's fade-out.
    rig.fx.f.time.advance(ApplicationController::focusReturnWait + 0.2);
    EXPECT_FALSE(rig.panel().isVisible()) << "Flow Mode hides the capture window";
    EXPECT_TRUE(rig.delegate->flowModeController()->state.get().is(FlowModeState::Case::listening));
    // The two shows are the first activation and the last toggle.
    EXPECT_EQ(rig.analyticsEvents(),
              (std::vector<std::string>{"Capture HUD Shown", "Capture HUD Shown", "Flow Mode Toggled"}));
}

TEST(ApplicationController, TheFlowHotkeyTogglesFlowModeAndTheMenuShowsACheckMarkWhileItListens) {
    Rig rig;
    rig.launched();
    // Opening rebuilds the menu, so the lambda returns a copy of the item that stays valid after
    // the next rebuild.
    const auto flowItem = [&rig] { return rig.item().open()[1]; };
    EXPECT_FALSE(flowItem().checked);
    EXPECT_TRUE(flowItem().enabled);

    // With the capture window open: it hides, the toggle is reported, Flow Mode starts once the
    // focus is back where the window took it from.
    ASSERT_TRUE(rig.press(7));
    rig.fx.f.time.advance(1.0);
    ASSERT_TRUE(rig.panel().isVisible());
    rig.fx.desktop.active = true; // the capture window holds the focus
    rig.journal.entries.clear();
    ASSERT_TRUE(rig.press(3));
    rig.fx.f.time.advance(0.2); // the fade-out
    EXPECT_FALSE(rig.panel().isVisible());
    ASSERT_FALSE(rig.journal.entries.empty());
    // The two lines must be neighbours: how the press arrived, then what it does.
    EXPECT_EQ(rig.journal.find("🌊 Flow hotkey pressed - toggling Flow Mode"),
              rig.journal.find("🌊 Flow hotkey triggered via ") + 1);
    EXPECT_EQ(rig.analyticsEvents(), std::vector<std::string>{"Flow Mode Toggled"});
    rig.fx.desktop.active = false;
    // The controller waits for this report about its own application; `active` has to be false
    // first, as on a desktop where the focus has really moved.
    rig.fx.desktop.deactivate(rig.fx.f.bundle.identifier);
    rig.fx.f.time.runUntilIdle();
    EXPECT_TRUE(rig.delegate->flowModeController()->state.get().is(FlowModeState::Case::listening));
    // The menu follows without being opened.
    rig.fx.f.time.runUntilIdle();
    // Read without open(), which would rebuild the menu and hide a missing update.
    EXPECT_TRUE(rig.item().menu[1].checked);
    EXPECT_EQ(rig.item().menu[1].title, "Flow Mode (Alt+F)") << "the title stays";

    rig.fx.f.time.advance(1.0);
    ASSERT_TRUE(rig.press(3));
    EXPECT_TRUE(rig.delegate->flowModeController()->state.get().is(FlowModeState::Case::idle));
    rig.fx.f.time.runUntilIdle();
    EXPECT_FALSE(rig.item().menu[1].checked);
    EXPECT_EQ(rig.analyticsEvents(), (std::vector<std::string>{"Flow Mode Toggled", "Flow Mode Toggled"}));

    // From the menu: no "🌊" line.
    rig.journal.entries.clear();
    ASSERT_TRUE(rig.item().choose({"Flow Mode (Alt+F)"}));
    EXPECT_TRUE(rig.delegate->flowModeController()->state.get().is(FlowModeState::Case::listening));
    EXPECT_EQ(rig.journal.count("🌊 Flow hotkey pressed - toggling Flow Mode"), 0u);
}

// The flow hotkey over the capture window: the window goes (its text kept), and Flow Mode starts
// in the field that had the focus before, once this application has been told it lost the focus
// the window gave back; never before, or that news would stop it at once.
TEST(ApplicationController, TheFlowHotkeyOverTheCaptureWindowStartsOnceTheFocusIsBack) {
    // The wait can end in two ways, by the desktop's report or by running out, and both must lead
    // to the same start.
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "deactivation reported" : "no deactivation");
        Rig rig;
        rig.launched();
        ASSERT_TRUE(rig.press(7));
        rig.fx.f.time.advance(1.0);
        rig.fx.desktop.active = true; // the capture window holds the focus
        // Typed text that is neither saved nor discarded when the window is pushed aside.
        rig.delegate->captureWindowController()->captureEngine().transcript = "half a thought";
        ASSERT_TRUE(rig.press(3));
        rig.fx.f.time.advance(0.5);
        FlowModeController& flow = *rig.delegate->flowModeController();
        EXPECT_FALSE(rig.panel().isVisible());
        EXPECT_EQ(rig.delegate->captureWindowController()->captureEngine().transcript.get(), "half a thought");
        EXPECT_TRUE(flow.state.get().is(FlowModeState::Case::idle)) << "waits for the focus to go back";
        if (told) {
            rig.fx.desktop.deactivate(std::string("org.other.Editor")); // another application's: no
            rig.fx.f.time.runUntilIdle();
            EXPECT_TRUE(flow.state.get().is(FlowModeState::Case::idle));
            rig.fx.desktop.active = false;
            rig.fx.desktop.deactivate(rig.fx.f.bundle.identifier);
            rig.fx.f.time.runUntilIdle();
        } else {
            // The fallback for a desktop that never reports the change: the start happens after
            // this wait at the latest.
            rig.fx.f.time.advance(ApplicationController::focusReturnWait);
        }
        EXPECT_TRUE(flow.state.get().is(FlowModeState::Case::listening));
        // A deactivation handled late would stop Flow Mode soon after the start, so it is watched
        // for a while longer.
        rig.fx.f.time.advance(3.0);
        EXPECT_TRUE(flow.state.get().is(FlowModeState::Case::listening)) << "still listening";
        // The report and the timeout both stand ready to start it, and just one of them may.
        EXPECT_EQ(rig.journal.count("✅ Flow Mode started successfully"), 1u);
    }
}

TEST(ApplicationController, ASecondFlowPressWhileTheStartWaitsCallsItOff) {
    Rig rig;
    rig.launched();
    ASSERT_TRUE(rig.press(7));
    rig.fx.f.time.advance(1.0);
    rig.fx.desktop.active = true;
    ASSERT_TRUE(rig.press(3));
    rig.fx.f.time.advance(0.5);
    // The start is still pending, so this press cancels it instead of adding a second toggle.
    ASSERT_TRUE(rig.press(3));
    rig.fx.f.time.advance(5.0);
    // The timeout has passed and now the focus report arrives as well; neither may revive the
    // cancelled start.
    rig.fx.desktop.deactivate(rig.fx.f.bundle.identifier);
    rig.fx.f.time.runUntilIdle();
    EXPECT_TRUE(rig.delegate->flowModeController()->state.get().is(FlowModeState::Case::idle));
    EXPECT_EQ(rig.journal.count("🛑 Flow Mode start called off"), 1u);
    EXPECT_EQ(rig.journal.count("🌊 Starting Flow Mode..."), 0u);
}

// Accessibility is asked for where it is needed: the first time Flow Mode starts without it, with
// an alert that says what it switches on and why. Once: later starts say why in the indicator.
TEST(ApplicationController, FlowModeAsksForAccessibilityTheFirstTimeItStartsWithoutIt) {
    struct Case {
        const char* name;
        // An index into the alert's buttons: 0 is "Grant Permission" and 1 "Later", or 0 is "OK"
        // where that is the sole button.
        int answer;            // the button chosen
        int probe;             // the accessibility interface's answer while off
        const char* title;
        bool listens;
    } cases[] = {
        {"turned on", 0, AXError::apiDisabled, "Accessibility Permission Required", true},
        {"later", 1, AXError::apiDisabled, "Accessibility Permission Required", false},
        {"no bus at all", 0, AXError::cannotComplete, "Flow Mode Is Unavailable", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.setAccessibility(false);
        // setAccessibility(false) has just set apiDisabled, so the probe of the case must be set
        // after it.
        rig.ax.setProbe(c.probe);
        rig.flowAx.trusted = false;
        rig.flowAx.setProbe(c.probe);
        // Looking up the focused element has to fail with the same code, or Flow Mode would find a
        // field through an interface that is off.
        rig.flowAx.systemWide->fail(AXAttribute::focusedUIElement, c.probe);
        // Queued in advance because the alert is answered within the key press itself.
        rig.alerts.answers = {c.answer};
        rig.launched();
        EXPECT_THAT(rig.alerts.shown, IsEmpty()) << "nothing asked at launch";

        // The alert takes the focus, and gives it back to the field when it is answered.
        if (c.listens) rig.fx.desktop.active = true;
        ASSERT_TRUE(rig.press(3));
        ASSERT_EQ(rig.alerts.shown.size(), 1u);
        const AlertRequest& alert = rig.alerts.shown[0];
        EXPECT_EQ(alert.message, c.title);
        if (c.probe == AXError::apiDisabled) {
            EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Grant Permission", "Later"}));
            EXPECT_THAT(alert.informativeText, HasSubstr("accessibility bus (AT-SPI)"));
            EXPECT_THAT(alert.informativeText, HasSubstr("finds that field"));
        } else {
            EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
            EXPECT_THAT(alert.informativeText, HasSubstr("at-spi2-core"));
        }
        // A trust call with `true` is the request to switch accessibility on; calls with `false`
        // merely ask. It may happen just where the user agreed and the interface can be enabled.
        const bool turnedOn = std::find(rig.ax.trustCalls.begin(), rig.ax.trustCalls.end(), true) != rig.ax.trustCalls.end();
        EXPECT_EQ(turnedOn, c.listens);

        FlowModeController& flow = *rig.delegate->flowModeController();
        if (c.listens) {
            // The bus comes on, and a moment later the focused field is known.
            EXPECT_TRUE(flow.state.get().is(FlowModeState::Case::idle));
            // Both fakes change together, as the permission side and Flow Mode would see the same
            // bus come on.
            rig.setAccessibility(true);
            rig.flowAx.trusted = true;
            rig.flowAx.setProbe(AXError::success);
            rig.fx.f.time.advance(0.5);
            EXPECT_TRUE(flow.state.get().is(FlowModeState::Case::idle)) << "the focus is not known yet";
            rig.flowAx.focus(rig.field);
            // The focused field is found by polling, so one interval must pass before the
            // controller can know it.
            rig.fx.f.time.advance(ApplicationController::focusPollInterval);
            EXPECT_TRUE(flow.state.get().is(FlowModeState::Case::idle)) << "the desktop has not yet said the focus left";
            // The last of three conditions: accessibility is on, a field has the focus, and this
            // application has been told that it lost the focus. With any of them missing the state
            // stays idle, as the checks above show.
            rig.fx.desktop.active = false;
            rig.fx.desktop.deactivate(rig.fx.f.bundle.identifier);
            rig.fx.f.time.runUntilIdle();
            EXPECT_TRUE(flow.state.get().is(FlowModeState::Case::listening));
            // The remaining checks describe a start that failed and do not apply to this case.
            continue;
        }
        EXPECT_TRUE(flow.state.get().is(FlowModeState::Case::error)) << "the indicator says why";
        // Some time passes before the second attempt, which ends in the error state again but
        // opens no further alert.
        rig.fx.f.time.advance(3.0);
        ASSERT_TRUE(rig.press(3));
        EXPECT_EQ(rig.alerts.shown.size(), 1u) << "asked once";
        EXPECT_TRUE(flow.state.get().is(FlowModeState::Case::error));
    }
}

TEST(ApplicationController, AfterTurningAccessibilityOnFlowModeSaysWhyWhenNoFieldTurnsUp) {
    Rig rig;
    rig.setAccessibility(false);
    rig.flowAx.trusted = false;
    rig.flowAx.setProbe(AXError::apiDisabled);
    rig.flowAx.systemWide->fail(AXAttribute::focusedUIElement, AXError::apiDisabled);
    rig.launched();
    ASSERT_TRUE(rig.press(3));
    rig.flowAx.trusted = true;
    rig.flowAx.setProbe(AXError::success);
    // The interface now works but reports no focused element, a different answer from the
    // interface being off.
    rig.flowAx.systemWide->fail(AXAttribute::focusedUIElement, AXError::noValue);
    // Brackets the deadline: 0.1 s before it the controller is still waiting, and 0.1 s after it
    // the reason is given.
    rig.fx.f.time.advance(ApplicationController::accessibilityWait - 0.1);
    EXPECT_TRUE(rig.delegate->flowModeController()->state.get().is(FlowModeState::Case::idle));
    rig.fx.f.time.advance(0.2);
    // The message is part of the comparison, so the user must be told about the missing field and
    // not about the permission.
    EXPECT_EQ(rig.delegate->flowModeController()->state.get(), FlowModeState::error("No text field has the focus"));
}

TEST(ApplicationController, WithoutSyntheticTypingTheFlowModeItemIsDisabledAndSaysWhy) {
    Rig rig;
    // Set before launching, so the menu is built with typing already unavailable.
    rig.keys.isAvailable = false;
    rig.launched();
    const MenuItem flow = rig.item().open()[1];
    EXPECT_FALSE(flow.enabled);
    // The fake's own reason is used, which shows that the tooltip passes on the cause and not a
    // fixed text.
    EXPECT_EQ(flow.toolTip, "Flow Mode types into other applications, which this session does not allow (" +
                                rig.keys.reason + ")");
    EXPECT_EQ(flow.title, "Flow Mode (Alt+F)");
    EXPECT_FALSE(rig.item().choose({"Flow Mode (Alt+F)"}));
}

TEST(ApplicationController, AChangedHotkeyRebuildsTheMenuAtOnce) {
    // Both hotkeys receive the same new shortcut, so a handler that changed the wrong item would
    // show in the title at the expected index.
    struct Case {
        std::string_view notification;
        std::string_view keyCodeKey;
        std::string_view flagsKey;
        std::size_t item;
        const char* title;
    } cases[] = {
        {NotificationName::hotkeyChanged, PreferenceKey::hotkeyKeyCode, PreferenceKey::hotkeyModifierFlags, 0,
         "Capture (Ctrl+Shift+K)"},
        {NotificationName::flowHotkeyChanged, PreferenceKey::flowHotkeyKeyCode, PreferenceKey::flowHotkeyModifierFlags,
         1, "Flow Mode (Ctrl+Shift+K)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Rig rig;
        rig.launched();
        const int before = rig.item().menuSets;
        // The preferences are written before the notification is posted, because the rebuild reads
        // the shortcut from them.
        rig.fx.f.preferences.setInt(c.keyCodeKey, 40);
        rig.fx.f.preferences.setInt(c.flagsKey, StoredModifier::control | StoredModifier::shift);
        rig.fx.f.notifications.post(c.notification);
        // No time is advanced after the post, so the rebuild has to happen inside it.
        EXPECT_EQ(rig.item().menuSets, before + 1);
        EXPECT_EQ(rig.item().menu[c.item].title, c.title);
        EXPECT_EQ(rig.item().opens, 0) << "rebuilt without being opened";
    }
}

TEST(ApplicationController, WithoutGlobalHotkeysTheMenuShowsTheDefaultShortcuts) {
    Rig rig;
    // Leaves the hotkey services empty, so no monitor is made.
    rig.withHotkeys = false;
    rig.launched();
    EXPECT_EQ(rig.delegate->hotkeyMonitor(), nullptr);
    EXPECT_EQ(rig.titles(), kMenuTitles);
    // The permission monitor's re-registration has nothing to do, and nothing breaks.
    rig.setAccessibility(false);
    // The permission check runs every 2 seconds; one round sees accessibility go away and the next
    // sees it return, which is the change that would re-register the hotkeys.
    rig.fx.f.time.advance(2.0);
    rig.setAccessibility(true);
    rig.fx.f.time.advance(2.0);
    EXPECT_EQ(rig.journal.count("🔄 Force re-registering hotkey..."), 0u);
}

TEST(ApplicationController, AFailedHotkeyRegistrationShowsTheHelpAlertOnce) {
    Rig rig;
    rig.launched();
    rig.fx.f.notifications.post(NotificationName::hotkeyRegistrationFailed);
    rig.fx.f.time.advance(1.0);
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Hotkey Not Working?");
    // A second failure in the same run is no news to the user and must not open another alert.
    rig.fx.f.notifications.post(NotificationName::hotkeyRegistrationFailed);
    rig.fx.f.time.advance(1.0);
    EXPECT_EQ(rig.alerts.shown.size(), 1u);
}

TEST(ApplicationController, AShortcutTakenByAnotherProgramIsInThePermissionsMenuAndOneAlertOffersTheSettings) {
    Rig rig;
    // Refuses Alt+X alone, so the flow hotkey still registers.
    rig.hotKeyService.refused[{7, HotKeyModifiers::alt}] = HotKeyError::taken;
    rig.alerts.answers = {0}; // "Open Settings"
    rig.launched();
    // Announced at the set-up (0.5 s after the launch), told 1 s later: one alert, which opens
    // the settings.
    EXPECT_THAT(rig.alerts.shown, ::testing::IsEmpty());
    // launched() has used up 1.0 s; this half second reaches the 1.5 s at which the alert is due.
    rig.fx.f.time.advance(0.5);
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    EXPECT_EQ(rig.alerts.shown[0].message, "Alt+X Is Taken");
    EXPECT_EQ(rig.alerts.shown[0].informativeText,
              "Another program already uses Alt+X, so Jotwing cannot use it for capture.\n\nChoose another shortcut "
              "in Jotwing's settings, or free Alt+X in the other program: Jotwing takes it as soon as it is free.");
    EXPECT_EQ(rig.alerts.shown[0].buttons, (std::vector<std::string>{"Open Settings", "Later"}));
    // Follows from answer 0, the first button.
    EXPECT_THAT(rig.windows.opened, ElementsAre("settings"));

    // The menu says so, each time it is built, until the shortcut is free; the alert is not repeated.
    rig.item().open();
    auto permissions = FakeTrayItem::titles(rig.item().menu.at(3).submenu);
    EXPECT_EQ(permissions.at(0), "⚠️ Action Required");
    EXPECT_EQ(permissions.at(2), "⚠️ Alt+X is taken by another program");
    // Meets the same refusal again, now for a shortcut already reported.
    rig.delegate->hotkeyMonitor()->setupHotkeys();
    rig.fx.f.time.advance(1.0);
    EXPECT_EQ(rig.alerts.shown.size(), 1u);
    // Its item shows the alert again when asked.
    rig.alerts.answers = {1};
    ASSERT_TRUE(rig.item().choose({"Permissions", "⚠️ Alt+X is taken by another program"}));
    EXPECT_EQ(rig.alerts.shown.size(), 2u);

    rig.hotKeyService.refused.clear();
    // A refused shortcut is tried again at this interval, so the first retry after the release
    // succeeds without any action by the user.
    rig.fx.f.time.advance(HotkeyMonitor::takenRetryInterval);
    rig.item().open();
    permissions = FakeTrayItem::titles(rig.item().menu.at(3).submenu);
    EXPECT_EQ(permissions.at(0), "✅ All Permissions Granted");
    EXPECT_EQ(std::count(permissions.begin(), permissions.end(), "⚠️ Alt+X is taken by another program"), 0);
}

TEST(ApplicationController, QuitFinishesASaveInProgressFirst) {
    Rig rig;
    rig.launched();
    // Nothing in progress: at once.
    rig.lifecycle.fake.requestQuit();
    EXPECT_TRUE(rig.lifecycle.fake.quit);
    EXPECT_EQ(rig.journal.count("🛑 Nothing in progress to finish"), 1u);

    // A note with a screenshot: the window fades out, the screen is taken 0.2 s later, then saved.
    rig.lifecycle.fake.quit = false;
    rig.delegate->toggleCaptureWindow();
    rig.fx.f.time.advance(0.5);
    // The wording asks for a screenshot, which makes the save take several timed steps and leaves
    // time to quit in the middle.
    rig.delegate->captureWindowController()->captureEngine().transcript = "take a screenshot of this bug";
    rig.fx.f.time.advance(0.4);
    rig.delegate->captureWindowController()->view()->handleSubmit();
    // Guards the test's own premise: with no save under way the request below would quit at once.
    ASSERT_TRUE(rig.delegate->captureWindowController()->saveInProgress());
    rig.lifecycle.fake.requestQuit(); // SIGTERM
    EXPECT_FALSE(rig.lifecycle.fake.quit) << "the save is not finished";
    EXPECT_EQ(rig.journal.count("🛑 Finishing the save in progress before quitting"), 1u);
    // Lets the fade, the capture and the save finish; the held request then completes by itself,
    // without a second one.
    rig.fx.f.time.advance(2.0);
    EXPECT_TRUE(rig.lifecycle.fake.quit);
    EXPECT_EQ(rig.journal.entries.back(), "✅ Save finished - quitting");
    std::size_t notes = 0;
    // Notes with tags are left out of the count. One untagged note means that waiting neither lost
    // the note nor stored it twice.
    for (const auto& note : rig.delegate->captureWindowController()->captureEngine().notesEngine().fetchAllNotes().notes)
        if (!note.tags) ++notes;
    EXPECT_EQ(notes, 1u);
}

TEST(ApplicationController, ANoteStoreThatCannotBeOpenedIsOneAlertAndAnExitThatLeavesTheFile) {
    Rig rig;
    const auto store = NotesEngine::storePath(rig.fx.f.files);
    // The controller has not run yet, so the store's folder has to be made here.
    std::filesystem::create_directories(store.parent_path());
    {
        // The inner scope closes the stream, so the text is in the file before the launch reads
        // it.
        std::ofstream out(store, std::ios::binary);
        out << "this is not a database, and it must stay exactly like this";
    }
    // launch() and not launched(), because the failure belongs to the start itself and the journal
    // must be kept.
    rig.launch();
    ASSERT_EQ(rig.alerts.shown.size(), 1u);
    const AlertRequest& alert = rig.alerts.shown[0];
    EXPECT_EQ(alert.message, "Jotwing Cannot Open Its Note Store");
    EXPECT_THAT(alert.informativeText, HasSubstr(store.string()));
    EXPECT_THAT(alert.informativeText, HasSubstr("file is not a database"));
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"Quit"});
    // One exit with status 1 was asked for. The callback merely records it, so the test goes on
    // and can examine the file.
    EXPECT_EQ(rig.exits, std::vector<int>{1});
    EXPECT_LT(rig.journal.find("Note store failed: file is not a database"), rig.journal.entries.size());
    // Read as binary and compared in full: a store that cannot be opened must be neither replaced
    // nor repaired, since it may be the user's data.
    std::ifstream in(store, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "this is not a database, and it must stay exactly like this");
}

} // namespace
} // namespace jotwing::test
