/*
 * Exercises the monitor that turns global shortcuts into capture and flow callbacks, with fakes
 * for the hot-key service, the key event monitors, accessibility and preferences. A monitor loads
 * its shortcuts when constructed and registers them half a second later on virtual time; after
 * that, a press can arrive through the hot-key service, the system-wide monitor or a local
 * monitor. The first delivery fires and repeats within 0.3 s are dropped, for each hotkey on its
 * own. Tests change the fakes before make or ready, move the time, then compare the log, the
 * service calls and the counters.
 */
#include "input/hotkey_monitor.h"

#include "capture/notification_names.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_accessibility_api.h"
#include "support/fakes/fake_hot_key_service.h"
#include "support/fakes/fake_key_event_monitors.h"
#include "support/fakes/memory_preferences.h"
#include "support/fakes/virtual_time.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::CapturedLog;
using test::FakeAccessibilityAPI;
using test::FakeHotKeyService;
using test::FakeKeyEventMonitors;
using test::MemoryPreferences;
using test::VirtualTime;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The same modifier in two notations: the service's flag for registrations and presses, and the
// stored bit 0x80000 (524288) for preferences and key events.
constexpr HotKeyModifiers kOption = HotKeyModifiers::alt;
constexpr std::int64_t kOptionFlag = StoredModifier::alt;

// The monitor is declared after the services it is given, so it is destroyed while they still
// exist.
struct Fixture {
    VirtualTime time;
    CapturedLog log;
    MemoryPreferences preferences;
    AppEvents notifications;
    FakeHotKeyService hotKeys;
    FakeKeyEventMonitors monitors;
    FakeAccessibilityAPI accessibility;
    std::unique_ptr<HotkeyMonitor> monitor;
    int captures = 0;
    int flows = 0;
    std::vector<std::string> posted; // the notifications observed, in order
    std::vector<Subscription> observing;

    Fixture() {
        // Accessibility works unless a test says otherwise, so the first set-up finds nothing to
        // announce. Tests that need another state change it before make.
        accessibility.trusted = true;
        accessibility.setProbe(AXError::success);
        for (auto name : {NotificationName::hotkeyRegistrationFailed, NotificationName::accessibilityPermissionChanged,
                          NotificationName::hotkeyChanged, NotificationName::flowHotkeyChanged})
            observing.push_back(notifications.addObserver(name, [this, name] { posted.emplace_back(name); }));
    }

    HotkeyMonitor& make() {
        // The virtual time fills two services at once: the clock that measures the gap between
        // presses and the queue that runs delayed work. Advancing it therefore moves both
        // together.
        monitor = std::make_unique<HotkeyMonitor>(
            HotkeyMonitorServices{hotKeys, monitors, accessibility, preferences, notifications, time, time, log});
        // The callbacks are set after construction, which is early enough because nothing is
        // registered until the time moves.
        monitor->onHotkeyPressed = [this] { ++captures; };
        monitor->onFlowHotkeyPressed = [this] { ++flows; };
        return *monitor;
    }
    // Made, and set up after its 0.5 s; the log starts empty.
    HotkeyMonitor& ready() {
        make();
        time.advance(0.5);
        log.clear();
        // Clearing the calls leaves the registrations themselves in place, so a test sees just the
        // calls made after the first set-up. The posted list is not cleared here; tests that count
        // notifications do that themselves.
        hotKeys.calls.clear();
        return *monitor;
    }
    // Writes the preferences without posting a change. A monitor that already runs keeps its
    // loaded shortcuts until the matching notification arrives.
    void store(std::int64_t key, std::int64_t flags, std::int64_t flowKey, std::int64_t flowFlags) {
        preferences.setInt(PreferenceKey::hotkeyKeyCode, key);
        preferences.setInt(PreferenceKey::hotkeyModifierFlags, flags);
        preferences.setInt(PreferenceKey::flowHotkeyKeyCode, flowKey);
        preferences.setInt(PreferenceKey::flowHotkeyModifierFlags, flowFlags);
    }
    // An absent value reads as -1, which no usable key code can be, so it cannot pass for a stored
    // one.
    std::int64_t stored(std::string_view key) const { return preferences.getInt(key).value_or(-1); }
    // Matches part of a line and keeps the log order, so tests can count or list messages without
    // naming the rest of the log.
    std::vector<std::string> linesContaining(std::string_view text) const {
        std::vector<std::string> out;
        for (const auto& l : log.lines())
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }
};

// ---- settings and display

TEST(HotkeyMonitorSettings, FreshPreferencesGetTheDefaultsWrittenBack) {
    Fixture f;
    // No time passes in this test: loading, the defaults and writing them back all happen in the
    // constructor.
    auto& m = f.make();
    EXPECT_EQ(f.stored(PreferenceKey::hotkeyKeyCode), 7);
    EXPECT_EQ(f.stored(PreferenceKey::hotkeyModifierFlags), 524288);
    EXPECT_EQ(f.stored(PreferenceKey::flowHotkeyKeyCode), 3);
    EXPECT_EQ(f.stored(PreferenceKey::flowHotkeyModifierFlags), 524288);
    EXPECT_THAT(f.log.lines(), ElementsAre("✨ Using default hotkey: Alt+X", "✨ Using default flow hotkey: Alt+F"));
    EXPECT_EQ(m.currentKeyCode(), 7);
    EXPECT_EQ(m.currentModifierFlags(), HotKeyModifiers::alt);
    EXPECT_EQ(m.flowKeyCode(), 3);
    EXPECT_EQ(m.flowModifierFlags(), HotKeyModifiers::alt);
    EXPECT_EQ(m.hotkeyDisplayString(), "Alt+X");
    EXPECT_EQ(m.flowHotkeyDisplayString(), "Alt+F");
}

TEST(HotkeyMonitorSettings, StoredShortcutsAreLoadedAndLoggedAsStored) {
    Fixture f;
    // The log shows the stored bits in decimal: 0x40000 + 0x100000 = 262144 + 1048576 = 1310720,
    // and 0x1E0000, the four modifiers together, is 1966080.
    f.store(40, 0x40000 | 0x100000, 18, 0x1E0000);
    auto& m = f.make();
    EXPECT_THAT(f.log.lines(), ElementsAre("✨ Loaded custom hotkey: keyCode=40, modifiers=1310720",
                                           "✨ Loaded custom flow hotkey: keyCode=18, modifiers=1966080"));
    EXPECT_EQ(m.currentKeyCode(), 40);
    EXPECT_EQ(m.currentModifierFlags(), HotKeyModifiers::control | HotKeyModifiers::super);
    EXPECT_EQ(m.flowModifierFlags(), HotKeyModifiers::super | HotKeyModifiers::alt | HotKeyModifiers::control | HotKeyModifiers::shift);
    // The names come in a fixed order, Ctrl, Alt, Shift, Super, then the key, whatever the order
    // of the bits.
    EXPECT_EQ(m.hotkeyDisplayString(), "Ctrl+Super+K");
    EXPECT_EQ(m.flowHotkeyDisplayString(), "Ctrl+Alt+Shift+Super+1");
}

TEST(HotkeyMonitorSettings, UnusableStoredValuesReadAsAbsent) {
    // The two values are not treated alike. Without a usable key code the whole shortcut falls
    // back to Alt+X, even when the stored modifier was control, as in the case of -7. With a good
    // key code, unusable modifiers become none and the key is kept. A zero key code counts as
    // absent without a warning.
    struct Case {
        const char* name;
        MemoryPreferences::Value keyCode;
        MemoryPreferences::Value modifiers;
        std::vector<std::string> lines;
        std::int64_t keyAfter;   // stored key code after loading
        HotKeyModifiers serviceBitsAfter;
    } cases[] = {
        {"key code above 65535", std::int64_t{65536}, std::int64_t{0x80000},
         {"⚠️ Ignoring the unusable stored value of hotkeyKeyCode; reading it as absent",
          "✨ Using default hotkey: Alt+X"},
         7, kOption},
        {"negative key code", std::int64_t{-7}, std::int64_t{0x40000},
         {"⚠️ Ignoring the unusable stored value of hotkeyKeyCode; reading it as absent",
          "✨ Using default hotkey: Alt+X"},
         7, kOption},
        {"key code as text", std::string("7"), std::int64_t{0x80000},
         {"⚠️ Ignoring the unusable stored value of hotkeyKeyCode; reading it as absent",
          "✨ Using default hotkey: Alt+X"},
         7, kOption},
        {"zero key code", std::int64_t{0}, std::int64_t{0x100000}, {"✨ Using default hotkey: Alt+X"}, 7, kOption},
        {"negative modifiers", std::int64_t{40}, std::int64_t{-0x80000},
         {"⚠️ Ignoring the unusable stored value of hotkeyModifierFlags; reading it as absent",
          "✨ Loaded custom hotkey: keyCode=40, modifiers=0"},
         40, HotKeyModifiers::none},
        {"modifier bits outside the four", std::int64_t{40}, std::int64_t{0x80000 | 0x10000},
         {"⚠️ Ignoring the unusable stored value of hotkeyModifierFlags; reading it as absent",
          "✨ Loaded custom hotkey: keyCode=40, modifiers=0"},
         40, HotKeyModifiers::none},
        {"modifiers as a Boolean", std::int64_t{40}, true,
         {"⚠️ Ignoring the unusable stored value of hotkeyModifierFlags; reading it as absent",
          "✨ Loaded custom hotkey: keyCode=40, modifiers=0"},
         40, HotKeyModifiers::none},
    };
    for (const auto& c : cases) {
        Fixture f;
        // A valid flow shortcut keeps the flow part of the log to one line, which the test can
        // then drop from the end.
        f.preferences.setInt(PreferenceKey::flowHotkeyKeyCode, 3);
        f.preferences.setInt(PreferenceKey::flowHotkeyModifierFlags, 0x80000);
        // Each alternative goes through the setter of its own type, because a value stored as text
        // or as a Boolean is what some cases are about. Converting it to an integer here would
        // hide the mismatch.
        std::visit([&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>) f.preferences.setBool(PreferenceKey::hotkeyKeyCode, v);
            else if constexpr (std::is_same_v<V, std::int64_t>) f.preferences.setInt(PreferenceKey::hotkeyKeyCode, v);
            else f.preferences.setString(PreferenceKey::hotkeyKeyCode, v);
        }, c.keyCode);
        std::visit([&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>) f.preferences.setBool(PreferenceKey::hotkeyModifierFlags, v);
            else if constexpr (std::is_same_v<V, std::int64_t>) f.preferences.setInt(PreferenceKey::hotkeyModifierFlags, v);
            else f.preferences.setString(PreferenceKey::hotkeyModifierFlags, v);
        }, c.modifiers);
        auto& m = f.make();
        auto lines = f.log.lines();
        lines.pop_back(); // the flow hotkey's line
        EXPECT_EQ(lines, c.lines) << c.name;
        // Falling back also writes the default key to the preferences, so the stored 65536 has
        // become 7; in the modifier cases the 40 stays.
        EXPECT_EQ(f.stored(PreferenceKey::hotkeyKeyCode), c.keyAfter) << c.name;
        EXPECT_EQ(m.currentKeyCode(), c.keyAfter) << c.name;
        EXPECT_EQ(m.currentModifierFlags(), c.serviceBitsAfter) << c.name;
    }
}

TEST(HotkeyMonitorSettings, ConvertsStoredModifierBitsToTheServicesFlagsBitByBit) {
    using M = HotKeyModifiers;
    struct Case {
        std::int64_t stored;
        HotKeyModifiers flags;
    } cases[] = {
        {0, M::none},
        {0x100000, M::super},
        {0x80000, M::alt},
        {0x40000, M::control},
        {0x20000, M::shift},
        {0x40000 | 0x100000, M::control | M::super},
        {0x1E0000, M::super | M::shift | M::alt | M::control},
        {0x10000 | 0x800000 | 0xFF, M::none}, // caps lock, function and device bits are ignored
        {0x80000 | 0x10000, M::alt},
    };
    // The way back must give the stored value without its foreign bits: 0x80000 | 0x10000 converts
    // to alt, and alt converts to 0x80000 alone.
    for (const auto& c : cases) {
        EXPECT_EQ(HotkeyMonitor::hotKeyModifiers(c.stored), c.flags) << std::hex << c.stored;
        EXPECT_EQ(storedModifiers(c.flags), c.stored & StoredModifier::all) << std::hex << c.stored;
    }
}

// Named keys use the key table, and a code without an entry is shown by its number, as 65535
// becomes "Key 65535".
TEST(HotkeyMonitorSettings, DisplayTextsFollowTheStoredFlagsAndTheKeyTable) {
    struct Case {
        std::int64_t key;
        std::int64_t flags;
        const char* text;
    } cases[] = {
        {7, 0x80000, "Alt+X"},
        {3, 0x80000, "Alt+F"},
        {40, 0x40000 | 0x100000, "Ctrl+Super+K"},
        {0x2E, 0x1E0000, "Ctrl+Alt+Shift+Super+M"},
        {6, 0x20000, "Shift+Z"},
        {18, 0x80000, "Alt+1"},
        {49, 0x40000, "Ctrl+Space"},
        {36, 0x100000, "Super+Return"},
        {48, 0x80000, "Alt+Tab"},
        {51, 0x80000, "Alt+Backspace"},
        {53, 0x80000, "Alt+Escape"},
        {122, 0x100000, "Super+F1"},
        {65535, 0x80000, "Alt+Key 65535"},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The same shortcut goes to both hotkeys, so one expected text checks that both display
        // strings follow the same rules.
        f.store(c.key, c.flags, c.key, c.flags);
        auto& m = f.make();
        EXPECT_EQ(m.hotkeyDisplayString(), c.text);
        EXPECT_EQ(m.flowHotkeyDisplayString(), c.text);
    }
}

// ---- set-up

TEST(HotkeyMonitorSetup, NothingIsRegisteredBeforeHalfASecond) {
    Fixture f;
    f.make();
    // Stops just short of the delay; the 0.01 s further down completes the 0.5 s and triggers the
    // set-up.
    f.time.advance(0.49);
    EXPECT_THAT(f.hotKeys.calls, IsEmpty());
    EXPECT_TRUE(f.monitors.locals.empty());
    f.time.advance(0.01);
    // Each entry reads key code/modifiers and the identifier, 1 for capture and 2 for flow. The
    // event handler is installed once, after the first registration that succeeds, and serves
    // both.
    EXPECT_THAT(f.hotKeys.calls, ElementsAre("register 7/524288 #1", "install", "register 3/524288 #2"));
}

TEST(HotkeyMonitorSetup, NothingRunsWhenTheMonitorIsGoneBeforeItsSetUp) {
    Fixture f;
    f.make();
    // The delayed set-up is still queued at this point. It must notice that its monitor is gone,
    // or it would run on a destroyed object.
    f.monitor.reset();
    f.time.advance(1);
    EXPECT_THAT(f.hotKeys.calls, IsEmpty());
}

TEST(HotkeyMonitorSetup, BuildsEveryPathAndLogsEachStep) {
    Fixture f;
    f.make();
    // Drops the lines about loading the shortcuts, so the list below holds the set-up alone.
    f.log.clear();
    f.time.advance(0.5);
    EXPECT_THAT(f.log.lines(), ElementsAre("🎹 Setting up hotkeys:", "   Capture: keyCode=7, modifiers=524288",
                                           "   Flow: keyCode=3, modifiers=524288", "🔐 Accessibility status: ✅ Granted",
                                           "✅ Capture hotkey registered successfully (hot key service)",
                                           "✅ Event handler installed (hot key service)",
                                           "✅ Flow hotkey registered successfully (hot key service)",
                                           "✅ Global event monitors installed (system-wide key monitor working)"));
    EXPECT_EQ(f.hotKeys.registrations.size(), 2u);
    EXPECT_EQ(f.hotKeys.handlers.size(), 1u);
    EXPECT_EQ(f.monitors.globals.size(), 1u);
    // Each hotkey has its own local monitor, while a single system-wide monitor does the work
    // outside the application.
    EXPECT_EQ(f.monitors.locals.size(), 2u);
    EXPECT_THAT(f.posted, IsEmpty());
}

TEST(HotkeyMonitorSetup, ARunTearsEverythingDownBeforeBuildingItAgain) {
    Fixture f;
    auto& m = f.ready();
    // Calling the set-up again must not leave duplicates: a press would otherwise reach two
    // handlers or monitors. The capture registration goes first, then the handler, then the flow
    // registration.
    m.setupHotkeys();
    EXPECT_THAT(f.hotKeys.calls, ElementsAre("unregister #1", "remove", "unregister #2", "register 7/524288 #1", "install",
                                             "register 3/524288 #2"));
    const auto lines = f.log.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "🗑️ Unregistered capture hotkey (hot key service)");
    EXPECT_EQ(lines[1], "🗑️ Unregistered flow hotkey (hot key service)");
    EXPECT_EQ(lines[2], "🎹 Setting up hotkeys:");
    // Three removals are the one system-wide and the two local monitors of the first run; the
    // sizes below show that the same number was built again.
    EXPECT_EQ(f.monitors.removed, 3);
    EXPECT_EQ(f.monitors.globals.size(), 1u);
    EXPECT_EQ(f.monitors.locals.size(), 2u);
    EXPECT_EQ(f.hotKeys.registrations.size(), 2u);
    EXPECT_EQ(f.hotKeys.handlers.size(), 1u);
}

// A refused registration must not stop the other one. The handler is installed after whichever
// registration succeeds first, so with capture taken its line follows that of the flow hotkey.
TEST(HotkeyMonitorSetup, FailedRegistrationsLogAndTheOtherHotkeyStillWorks) {
    struct Case {
        const char* name;
        bool captureTaken;
        bool flowTaken;
        std::vector<std::string> registrationLines;
    } cases[] = {
        {"capture taken", true, false,
         {"⚠️ Capture hotkey registration returned error: taken (hot key service)",
          "   Alt+X is taken by another program: choose another shortcut in the settings.",
          "✅ Flow hotkey registered successfully (hot key service)", "✅ Event handler installed (hot key service)"}},
        {"flow taken", false, true,
         {"✅ Capture hotkey registered successfully (hot key service)", "✅ Event handler installed (hot key service)",
          "⚠️ Flow hotkey registration returned error: taken (hot key service)",
          "   Alt+F is taken by another program: choose another shortcut in the settings."}},
        {"both taken", true, true,
         {"⚠️ Capture hotkey registration returned error: taken (hot key service)",
          "   Alt+X is taken by another program: choose another shortcut in the settings.",
          "⚠️ Flow hotkey registration returned error: taken (hot key service)",
          "   Alt+F is taken by another program: choose another shortcut in the settings."}},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The fake refuses by key code and modifiers together, so each hotkey can be made to fail
        // on its own.
        if (c.captureTaken) f.hotKeys.refused[{7, kOption}] = HotKeyError::taken;
        if (c.flowTaken) f.hotKeys.refused[{3, kOption}] = HotKeyError::taken;
        f.make();
        f.log.clear();
        f.time.advance(0.5);
        auto lines = f.log.lines();
        // The first four lines are the heading, the two shortcuts and the accessibility status,
        // and the last one reports the global monitors. What remains is about registrations and
        // the handler.
        std::vector<std::string> registration(lines.begin() + 4, lines.end() - 1);
        EXPECT_EQ(registration, c.registrationLines) << c.name;
        // With nothing registered there is nothing to handle, so no handler is installed.
        EXPECT_EQ(f.hotKeys.handlers.size(), c.captureTaken && c.flowTaken ? 0u : 1u) << c.name;

        // The fake's press returns whether the shortcut is registered, so a taken one gives false
        // and fires nothing.
        EXPECT_EQ(f.hotKeys.press(3, kOption), !c.flowTaken) << c.name;
        EXPECT_EQ(f.hotKeys.press(7, kOption), !c.captureTaken) << c.name;
        f.time.runUntilIdle();
        EXPECT_EQ(f.flows, c.flowTaken ? 0 : 1) << c.name;
        EXPECT_EQ(f.captures, c.captureTaken ? 0 : 1) << c.name;
        // The monitors still serve a shortcut whose registration failed.
        f.time.advance(1);
        // The second that has passed takes these presses out of the 0.3 s window. A registered
        // hotkey goes from 1 to 2, a taken one from 0 to 1 through the monitor alone.
        f.monitors.pressGlobal({7, kOptionFlag});
        f.monitors.pressGlobal({3, kOptionFlag});
        EXPECT_EQ(f.captures, c.captureTaken ? 1 : 2) << c.name;
        EXPECT_EQ(f.flows, c.flowTaken ? 1 : 2) << c.name;
    }
}

TEST(HotkeyMonitorSetup, AShortcutTakenByAnotherProgramIsAnnouncedOtherFailuresOnlyWithoutAccessibility) {
    struct Case {
        const char* name;
        HotKeyError captureError;
        HotKeyError flowError;
        bool trusted;
        int probe;
        bool announced;
    } cases[] = {
        // Taken: the user must choose another shortcut, whatever accessibility says.
        {"capture taken, accessibility on", HotKeyError::taken, HotKeyError::none, true, AXError::success, true},
        {"flow taken, accessibility on", HotKeyError::none, HotKeyError::taken, true, AXError::success, true},
        {"capture taken, accessibility off", HotKeyError::taken, HotKeyError::none, false, AXError::apiDisabled, true},
        // Another failure of the capture hotkey: only while accessibility does not work.
        {"capture refused otherwise, accessibility on", HotKeyError::internal, HotKeyError::none, true,
         AXError::success, false},
        {"capture refused otherwise, probe works", HotKeyError::internal, HotKeyError::none, false, AXError::noValue,
         false},
        {"flow refused otherwise", HotKeyError::none, HotKeyError::internal, false, AXError::apiDisabled, false},
        {"nothing refused", HotKeyError::none, HotKeyError::none, false, AXError::apiDisabled, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.accessibility.trusted = c.trusted;
        f.accessibility.setProbe(c.probe);
        // A working system-wide monitor would raise the accessibility status by itself and so
        // change the condition under test; refusing it leaves the status to the trust flag and the
        // probe.
        f.monitors.refuseGlobal = true;
        if (c.captureError != HotKeyError::none) f.hotKeys.refused[{7, kOption}] = c.captureError;
        if (c.flowError != HotKeyError::none) f.hotKeys.refused[{3, kOption}] = c.flowError;
        f.make();
        f.time.advance(0.5);
        f.time.runUntilIdle();
        // The announcements are compared with the number of logged runs, so the check holds
        // however often the set-up has run by now.
        const auto runs = static_cast<long>(f.linesContaining("🎹 Setting up hotkeys:").size());
        EXPECT_EQ(std::count(f.posted.begin(), f.posted.end(), "hotkeyRegistrationFailed"), c.announced ? runs : 0)
            << c.name;
        // Once per run.
        f.posted.clear();
        // One explicit run after clearing the list must give exactly one announcement, even if
        // both hotkeys were to fail.
        f.monitor->setupHotkeys();
        f.time.runUntilIdle();
        EXPECT_EQ(std::count(f.posted.begin(), f.posted.end(), "hotkeyRegistrationFailed"), c.announced ? 1 : 0)
            << c.name;
    }
}

TEST(HotkeyMonitorSetup, TakenShortcutsAreListedAndTakenAsSoonAsTheyAreFree) {
    Fixture f;
    f.hotKeys.refused[{7, kOption}] = HotKeyError::taken;
    // A shortcut for which there is no key will not become free, so it is neither listed as taken
    // nor tried again.
    f.hotKeys.refused[{3, kOption}] = HotKeyError::noSuchKey; // not taken: no key for it
    auto& m = f.ready();
    ASSERT_EQ(m.takenHotkeys().size(), 1u);
    EXPECT_EQ(m.takenHotkeys()[0].shortcut, "Alt+X");
    EXPECT_FALSE(m.takenHotkeys()[0].flow);

    // Still taken: tried again every 2 s, quietly.
    f.time.advance(HotkeyMonitor::takenRetryInterval * 3);
    // Three intervals give three tries, counted from zero because ready cleared the calls. Failed
    // retries write nothing to the log, which would otherwise grow for as long as the other
    // program runs.
    EXPECT_EQ(std::count(f.hotKeys.calls.begin(), f.hotKeys.calls.end(), "register 7/524288 #1"), 3);
    EXPECT_THAT(f.log.lines(), IsEmpty());
    EXPECT_EQ(m.takenHotkeys().size(), 1u);

    // The other program lets it go: the next try takes it, and it works.
    f.hotKeys.refused.erase({7, kOption});
    // One interval is enough: the retry registers the shortcut, empties the list and logs the
    // usual success line.
    f.time.advance(HotkeyMonitor::takenRetryInterval);
    EXPECT_TRUE(m.takenHotkeys().empty());
    EXPECT_TRUE(f.log.contains("✅ Capture hotkey registered successfully (hot key service)"));
    EXPECT_TRUE(f.hotKeys.press(7, kOption));
    f.time.runUntilIdle();
    EXPECT_EQ(f.captures, 1);
    // Nothing is tried any more.
    f.hotKeys.calls.clear();
    f.time.advance(HotkeyMonitor::takenRetryInterval * 3);
    EXPECT_THAT(f.hotKeys.calls, IsEmpty());
}

TEST(HotkeyMonitorSetup, AChangedShortcutIsNoLongerTaken) {
    Fixture f;
    f.hotKeys.refused[{3, kOption}] = HotKeyError::taken;
    auto& m = f.ready();
    ASSERT_EQ(m.takenHotkeys().size(), 1u);
    EXPECT_EQ(m.takenHotkeys()[0].shortcut, "Alt+F");
    EXPECT_TRUE(m.takenHotkeys()[0].flow);
    // The preference is written before the notification is posted, because the monitor reloads
    // from the preferences while it handles the notification.
    f.preferences.setInt(PreferenceKey::flowHotkeyKeyCode, 40);
    f.notifications.post(NotificationName::flowHotkeyChanged);
    EXPECT_TRUE(m.takenHotkeys().empty());
    f.hotKeys.calls.clear();
    // Two intervals pass without a call, so the retry for the old shortcut has ended and the new
    // one needed none.
    f.time.advance(HotkeyMonitor::takenRetryInterval * 2);
    EXPECT_THAT(f.hotKeys.calls, IsEmpty()) << "no retries of a shortcut no longer wanted";
}

TEST(HotkeyMonitorSetup, TheFailureIsPostedLaterOnTheMainQueue) {
    Fixture f;
    f.accessibility.trusted = false;
    f.accessibility.setProbe(AXError::apiDisabled);
    f.monitors.refuseGlobal = true;
    f.hotKeys.refused[{7, kOption}] = HotKeyError::internal;
    auto& m = f.ready();
    // The first set-up ran in ready and may have left notifications behind, so the list is emptied
    // before the run under test.
    f.posted.clear();
    m.setupHotkeys();
    // Posting through the queue keeps observers from running in the middle of a set-up, when
    // registrations and monitors are only partly in place.
    EXPECT_THAT(f.posted, IsEmpty()) << "nothing is posted while the set-up runs";
    f.time.runUntilIdle();
    EXPECT_THAT(f.posted, ElementsAre("hotkeyRegistrationFailed"));
    EXPECT_TRUE(f.log.hasWarning("Capture hotkey registration returned error: refused by the window system (hot key service)"));
}

TEST(HotkeyMonitorSetup, AHandlerThatCannotBeInstalledIsReported) {
    Fixture f;
    // Registrations succeed in this test, but the handler that would deliver their presses cannot
    // be installed.
    f.hotKeys.handlerInstallError = HotKeyError::internal;
    f.ready();
    f.monitor->setupHotkeys();
    EXPECT_THAT(f.linesContaining("event handler"),
                ElementsAre("❌ Failed to install event handler: refused by the window system", "❌ Failed to install event handler: refused by the window system"));
    // No "remove" appears because no handler was ever installed. The installation is tried after
    // each successful registration, since the first try left none, so one run logs the failure
    // twice.
    EXPECT_THAT(f.hotKeys.calls, ElementsAre("unregister #1", "unregister #2", "register 7/524288 #1", "install",
                                             "register 3/524288 #2", "install"));
    // The registrations stay, but only the monitors fire.
    f.hotKeys.press(7, kOption);
    f.time.runUntilIdle();
    EXPECT_EQ(f.captures, 0);
    f.monitors.pressGlobal({7, kOptionFlag});
    EXPECT_EQ(f.captures, 1);
}

TEST(HotkeyMonitorSetup, NoGlobalMonitorIsLoggedAndTheOtherPathsStillWork) {
    Fixture f;
    f.monitors.refuseGlobal = true;
    f.ready();
    EXPECT_THAT(f.log.lines(), IsEmpty());
    // ready has cleared the log of the first set-up, so a second run is needed to see the warning.
    f.monitor->setupHotkeys();
    EXPECT_TRUE(f.log.hasWarning("Global event monitors returned nil (system-wide key monitor not working)"));
    EXPECT_EQ(f.monitors.locals.size(), 2u);
    // False means the press was swallowed. The local monitor recognised the flow shortcut and
    // fired it directly, without waiting for the queue.
    EXPECT_FALSE(f.monitors.pressLocal({3, kOptionFlag}));
    EXPECT_EQ(f.flows, 1);
}

// ---- accessibility

TEST(HotkeyMonitorAccessibility, TrustFlagAndProbeCombine) {
    // The result is true as soon as either the trust flag or the probe says yes, and a difference
    // between them is logged. A probe that finds no value counts as working, because the request
    // was answered.
    struct Case {
        bool trusted;
        int probe;
        bool expected;
        std::vector<std::string> lines;
    } cases[] = {
        {true, AXError::success, true, {}},
        {false, AXError::apiDisabled, false, {}},
        {false, AXError::failure, false, {}},
        {false, AXError::success, true,
         {"⚠️ Accessibility state mismatch! accessibility bus on=false, focus probe=true",
          "   Using probe result (actual behavior) as ground truth"}},
        {false, AXError::noValue, true,
         {"⚠️ Accessibility state mismatch! accessibility bus on=false, focus probe=true",
          "   Using probe result (actual behavior) as ground truth"}},
        {true, AXError::cannotComplete, true,
         {"⚠️ Accessibility state mismatch! accessibility bus on=true, focus probe=false",
          "   Using probe result (actual behavior) as ground truth"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.accessibility.trusted = c.trusted;
        f.accessibility.setProbe(c.probe);
        auto& m = f.make();
        // Removes the lines about loading the shortcuts, so that an agreement between flag and
        // probe can be checked as an empty log.
        f.log.clear();
        EXPECT_EQ(m.checkAccessibility(), c.expected) << c.trusted << " " << c.probe;
        EXPECT_EQ(f.log.lines(), c.lines) << c.trusted << " " << c.probe;
        // Exactly one query, made by the check itself: the constructor asks nothing. The false
        // argument is what keeps the system from prompting the user.
        EXPECT_THAT(f.accessibility.trustCalls, ElementsAre(false)) << "never prompts";
    }
}

TEST(HotkeyMonitorAccessibility, AMismatchMakesTheSetUpReportGranted) {
    Fixture f;
    f.accessibility.trusted = false;
    f.accessibility.setProbe(AXError::success);
    f.make();
    f.log.clear();
    f.time.advance(0.5);
    const auto lines = f.log.lines();
    // The check runs before the heading is logged: two mismatch lines, the heading and the two
    // shortcuts take indexes 0 to 4, so the status stands at 5.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "⚠️ Accessibility state mismatch! accessibility bus on=false, focus probe=true");
    EXPECT_EQ(lines[5], "🔐 Accessibility status: ✅ Granted");
    EXPECT_TRUE(f.monitor->lastKnownPermissionStatus());
}

TEST(HotkeyMonitorAccessibility, AWorkingGlobalMonitorRaisesTheStatusAndAnnouncesItOnce) {
    Fixture f;
    f.accessibility.trusted = false;
    f.accessibility.setProbe(AXError::apiDisabled);
    f.make();
    f.time.advance(0.5);
    // The status line is logged before the global monitor is tried, so it says "Not granted" even
    // though the same run then raises the status.
    EXPECT_TRUE(f.log.contains("🔐 Accessibility status: ❌ Not granted"));
    EXPECT_TRUE(f.log.contains("🎉 Hotkeys actually work from any app despite the accessibility bus being off!"));
    EXPECT_TRUE(f.monitor->lastKnownPermissionStatus());
    // The monitor observes its own announcement and sets up again, which finds the same state:
    // no second announcement, so no endless cycle.
    f.time.runUntilIdle();
    // One announcement means two set-ups: the delayed one and the one caused by the announcement.
    // The second finds the status already raised and stays quiet, and an empty queue proves that
    // nothing further is on its way.
    EXPECT_THAT(f.posted, ElementsAre("accessibilityPermissionChanged"));
    EXPECT_EQ(f.linesContaining("🎹 Setting up hotkeys:").size(), 2u);
    EXPECT_EQ(f.linesContaining("🔄 Permissions changed, re-registering hotkey...").size(), 1u);
    EXPECT_EQ(f.time.pendingCount(), 0u);
}

TEST(HotkeyMonitorAccessibility, TheCycleGuardStillAnnouncesARealChange) {
    Fixture f;
    f.accessibility.trusted = false;
    f.accessibility.setProbe(AXError::apiDisabled);
    auto& m = f.make();
    f.time.advance(0.5);
    f.time.runUntilIdle();
    f.posted.clear();

    f.monitors.refuseGlobal = true; // the system-wide monitor stops working
    // Without the monitor, and with both the flag and the probe negative, the status falls back to
    // false. A fall is not announced; just the recorded status changes.
    m.setupHotkeys();
    f.time.runUntilIdle();
    EXPECT_FALSE(m.lastKnownPermissionStatus());
    EXPECT_THAT(f.posted, IsEmpty());

    f.monitors.refuseGlobal = false; // and works again
    // The rise from false to true is a new change, so it is announced again. A guard that allowed
    // a single announcement for the monitor's lifetime would fail here.
    m.setupHotkeys();
    f.time.runUntilIdle();
    EXPECT_THAT(f.posted, ElementsAre("accessibilityPermissionChanged"));

    f.posted.clear();
    // The status was already true because of the working monitor, so trust adds no change.
    f.accessibility.trusted = true; // granted for real: nothing to announce
    m.setupHotkeys();
    f.time.runUntilIdle();
    EXPECT_THAT(f.posted, IsEmpty());
}

// ---- notifications

TEST(HotkeyMonitorNotifications, ChangedShortcutsAreReloadedAndRegisteredAgain) {
    struct Case {
        std::string_view notification;
        const char* logLine;
        std::vector<std::string> registrations;
    } cases[] = {
        {NotificationName::hotkeyChanged, "🔄 Hotkey changed, reloading...",
         {"register 40/1310720 #1", "register 3/524288 #2"}},
        {NotificationName::flowHotkeyChanged, "🔄 Flow hotkey changed, reloading...",
         {"register 7/524288 #1", "register 18/655360 #2"}},
        {NotificationName::accessibilityPermissionChanged, "🔄 Permissions changed, re-registering hotkey...",
         {"register 7/524288 #1", "register 3/524288 #2"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.ready();
        // Both shortcuts change in the preferences, but a notification reloads just the one it
        // names; the other is registered again with its old value. The permission notification
        // reloads neither. For the flow hotkey, 0x80000 + 0x20000 = 655360.
        f.store(40, 0x40000 | 0x100000, 18, 0x80000 | 0x20000);
        f.notifications.post(c.notification);
        ASSERT_FALSE(f.log.lines().empty());
        EXPECT_EQ(f.log.lines().front(), c.logLine);
        std::vector<std::string> registered;
        // Calls that begin with "unregister" do not match this prefix, so the teardown of the old
        // registrations stays out of the list.
        for (const auto& call : f.hotKeys.calls)
            if (call.starts_with("register")) registered.push_back(call);
        EXPECT_EQ(registered, c.registrations) << c.logLine;
    }
}

TEST(HotkeyMonitorNotifications, TheMonitorStopsObservingWhenDestroyed) {
    Fixture f;
    f.ready();
    f.monitor.reset();
    // Destruction logs the released hotkeys, so the log is cleared after it; a line found later
    // could come only from an observer left behind.
    f.log.clear();
    f.notifications.post(NotificationName::hotkeyChanged);
    f.notifications.post(NotificationName::accessibilityPermissionChanged);
    EXPECT_THAT(f.log.lines(), IsEmpty());
}

// ---- firing

TEST(HotkeyMonitorFiring, EachPathFiresItsHotkeyWithItsSource) {
    Fixture f;
    // The whole second between the presses below exceeds the 0.3 s window, so each path is seen to
    // fire and none is taken for a repeat of the one before.
    f.ready();
    f.hotKeys.press(7, kOption);
    EXPECT_EQ(f.captures, 0) << "the hot-key path fires on the main queue";
    f.time.runUntilIdle();
    EXPECT_EQ(f.captures, 1);
    f.time.advance(1);
    f.monitors.pressGlobal({7, kOptionFlag});
    f.time.advance(1);
    // A local press returns false when the monitor swallows it, which keeps the shortcut from also
    // acting in the application's own window.
    EXPECT_FALSE(f.monitors.pressLocal({7, kOptionFlag}));
    f.time.advance(1);
    f.hotKeys.press(3, kOption);
    f.time.runUntilIdle();
    f.time.advance(1);
    f.monitors.pressGlobal({3, kOptionFlag});
    f.time.advance(1);
    EXPECT_FALSE(f.monitors.pressLocal({3, kOptionFlag}));
    EXPECT_EQ(f.captures, 3);
    EXPECT_EQ(f.flows, 3);
    EXPECT_THAT(f.log.lines(),
                ElementsAre("🔥 Capture hotkey triggered via hot key service!", "🔥 Capture hotkey triggered via system-wide key monitor!",
                            "🔥 Capture hotkey triggered via Local monitor!", "🌊 Flow hotkey triggered via hot key service!",
                            "🌊 Flow hotkey triggered via system-wide key monitor!", "🌊 Flow hotkey triggered via Local monitor!"));
}

// The limit itself belongs to the window: a gap of 0.3 s is skipped and one of 0.31 s fires.
TEST(HotkeyMonitorFiring, ASecondDeliveryWithinThreeTenthsOfASecondIsSkipped) {
    struct Case {
        double gap;
        bool firesAgain;
    } cases[] = {{0.0, false}, {0.29, false}, {0.3, false}, {0.31, true}, {2.0, true}};
    for (const auto& c : cases) {
        Fixture f;
        f.ready();
        f.hotKeys.press(7, kOption); // the first press after launch always fires
        // The hot-key path fires when the queue runs, not at the press, so the gap is measured
        // from here.
        f.time.runUntilIdle();
        f.time.advance(c.gap);
        EXPECT_FALSE(f.monitors.pressLocal({7, kOptionFlag})) << "swallowed even when deduplicated";
        EXPECT_EQ(f.captures, c.firesAgain ? 2 : 1) << c.gap;
        EXPECT_EQ(f.linesContaining("⏭️ Capture hotkey (Local monitor) - deduplicated, skipping").size(),
                  c.firesAgain ? 0u : 1u)
            << c.gap;
    }
}

TEST(HotkeyMonitorFiring, ASkippedDeliveryDoesNotMoveTheTimeStamp) {
    Fixture f;
    f.ready();
    f.monitors.pressGlobal({7, kOptionFlag});
    f.time.advance(0.2);
    f.monitors.pressGlobal({7, kOptionFlag}); // skipped
    f.time.advance(0.15);                      // 0.35 s after the firing, 0.15 s after the skip
    // Had the skipped press moved the time stamp, this one would be 0.15 s behind it and skipped
    // too, and a held or repeating key could keep the hotkey silent. Measured from the firing it
    // is 0.35 s, so it counts.
    f.monitors.pressGlobal({7, kOptionFlag});
    EXPECT_EQ(f.captures, 2);
}

TEST(HotkeyMonitorFiring, ThePressOfAllThreePathsFiresOnceAndTheHotkeysAreIndependent) {
    Fixture f;
    f.ready();
    f.hotKeys.press(7, kOption);
    // The hot-key press is still queued while the monitor fires at once, so when the queue runs it
    // is the hot-key delivery that gets dropped. The flow press is not dropped for following the
    // capture, since each hotkey keeps its own time stamp.
    f.monitors.pressGlobal({7, kOptionFlag});
    f.hotKeys.press(3, kOption);
    f.monitors.pressGlobal({3, kOptionFlag});
    f.time.runUntilIdle();
    EXPECT_EQ(f.captures, 1);
    EXPECT_EQ(f.flows, 1);
    EXPECT_THAT(f.linesContaining("deduplicated"),
                ElementsAre("⏭️ Capture hotkey (hot key service) - deduplicated, skipping",
                            "⏭️ Flow hotkey (hot key service) - deduplicated, skipping"));
}

TEST(HotkeyMonitorFiring, AClockSetBackDoesNotSilenceTheHotkey) {
    Fixture f;
    f.ready();
    f.monitors.pressGlobal({7, kOptionFlag});
    // The next press now seems to come an hour before the last firing. A negative gap has to count
    // as outside the window, or the hotkey would stay silent until the clock caught up.
    f.time.setNow(f.time.now() - std::chrono::hours(1));
    f.monitors.pressGlobal({7, kOptionFlag});
    EXPECT_EQ(f.captures, 2);
}

TEST(HotkeyMonitorFiring, TheMonitorsMatchKeyAndModifiersExactly) {
    // Caps lock and device bits are masked out before the comparison, but any extra modifier of
    // the four makes the press a different shortcut. An event without a key code matches nothing.
    struct Case {
        const char* name;
        KeyEvent event;
        bool fires;
    } cases[] = {
        {"alt+X", {7, 0x80000}, true},
        {"alt+X with caps lock", {7, 0x80000 | KeyEventFlag::capsLock}, true},
        {"alt+X with device bits", {7, 0x80000 | 0x20}, true},
        {"alt+shift+X", {7, 0x80000 | 0x20000}, false},
        {"ctrl+alt+X", {7, 0x80000 | 0x40000}, false},
        {"X alone", {7, 0}, false},
        {"alt+C", {8, 0x80000}, false},
        {"alt and a key without code", {std::nullopt, 0x80000}, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.ready();
        f.monitors.pressGlobal(c.event);
        EXPECT_EQ(f.captures, c.fires ? 1 : 0) << c.name;
        // Leaves the deduplication window, so the local press of the same event is judged by its
        // match alone.
        f.time.advance(1);
        // True hands the event on to the application, so ordinary typing is not lost to the
        // monitor.
        EXPECT_EQ(f.monitors.pressLocal(c.event), !c.fires) << c.name << ": only a match is swallowed";
        EXPECT_EQ(f.captures, c.fires ? 2 : 0) << c.name;
    }
}

TEST(HotkeyMonitorFiring, TheMonitorsReadTheStoredModifiersAtEachEvent) {
    Fixture f;
    f.ready();
    // No notification is posted, so the monitor does not reload. Its event monitors still follow
    // the new value because they read the modifiers from the preferences at each press: alt+X
    // stops firing and super+X starts.
    f.preferences.setInt(PreferenceKey::hotkeyModifierFlags, 0x100000); // not announced
    f.monitors.pressGlobal({7, kOptionFlag});
    EXPECT_EQ(f.captures, 0);
    f.monitors.pressGlobal({7, 0x100000});
    EXPECT_EQ(f.captures, 1);
}

TEST(HotkeyMonitorFiring, TheSameShortcutOnBothHotkeys) {
    Fixture f;
    f.store(7, 0x80000, 7, 0x80000);
    f.make();
    f.time.advance(0.5);
    // The capture hotkey is registered first, so the flow registration of the same shortcut is the
    // one refused. It is not listed as taken, because retrying could not free a shortcut the
    // monitor itself holds.
    EXPECT_TRUE(f.log.hasWarning("Flow hotkey registration returned error: taken (hot key service)"));
    EXPECT_TRUE(f.log.hasWarning("Alt+X is the capture hotkey's shortcut too."));
    EXPECT_TRUE(f.monitor->takenHotkeys().empty()) << "not another program's";
    for (int i = 0; i < 3; ++i) {
        f.monitors.pressGlobal({7, kOptionFlag});
        // A second between the presses keeps them apart, so three presses give three captures.
        f.time.advance(1);
    }
    EXPECT_EQ(f.captures, 3);
    EXPECT_EQ(f.flows, 0) << "the system-wide monitor only ever fires the capture hotkey";
    // In the application both local monitors match; the capture hotkey's swallows the press.
    EXPECT_FALSE(f.monitors.pressLocal({7, kOptionFlag}));
    EXPECT_EQ(f.captures, 4);
    EXPECT_EQ(f.flows, 0);
}

TEST(HotkeyMonitorFiring, ForeignHotKeyIdentifiersAreIgnored) {
    Fixture f;
    f.ready();
    // Identifiers 1 and 2 belong to capture and flow; 0 and 3 lie just outside them and must not
    // fall through to either hotkey.
    f.hotKeys.deliver({0});
    f.hotKeys.deliver({3});
    f.time.runUntilIdle();
    EXPECT_EQ(f.captures + f.flows, 0);
    f.hotKeys.deliver({HotkeyMonitor::flowHotkeyNumber});
    f.time.runUntilIdle();
    EXPECT_EQ(f.flows, 1);
}

TEST(HotkeyMonitorFiring, APressPostedBeforeTheMonitorWentAwayDoesNothing) {
    Fixture f;
    f.ready();
    f.hotKeys.press(7, kOption);
    // The press is queued but has not fired yet. The queued work must find the monitor gone and
    // call nothing.
    f.monitor.reset();
    f.time.runUntilIdle();
    EXPECT_EQ(f.captures, 0);
}

TEST(HotkeyMonitorFiring, WithoutCallbacksAPressOnlyLogs) {
    Fixture f;
    f.ready();
    // Calling an empty std::function throws std::bad_function_call, so the monitor has to test the
    // callback first. The trigger is logged all the same.
    f.monitor->onHotkeyPressed = nullptr;
    f.monitors.pressGlobal({7, kOptionFlag});
    EXPECT_THAT(f.log.lines(), ElementsAre("🔥 Capture hotkey triggered via system-wide key monitor!"));
}

TEST(HotkeyMonitorFiring, ACallbackMayDestroyTheMonitor) {
    Fixture f;
    f.ready();
    // The reset also destroys the std::function that is running and the monitor that called it, so
    // the firing code may not touch a member once the callback has returned.
    f.monitor->onHotkeyPressed = [&] { f.monitor.reset(); };
    f.monitors.pressGlobal({7, kOptionFlag});
    EXPECT_EQ(f.monitor, nullptr);
    // Destruction from inside the callback is as complete as any other: the registrations are
    // released too.
    EXPECT_TRUE(f.hotKeys.registrations.empty());
}

// ---- destruction

TEST(HotkeyMonitorDestruction, ReleasesEveryRegistrationAndMonitor) {
    Fixture f;
    f.ready();
    f.monitor.reset();
    // The same order as in a teardown before a new set-up: capture, handler, flow. Nothing is
    // registered afterwards.
    EXPECT_THAT(f.hotKeys.calls, ElementsAre("unregister #1", "remove", "unregister #2"));
    // Just the two registrations are logged on release; the handler and the key monitors go
    // without a line, so the checks below look at the fakes directly.
    EXPECT_THAT(f.log.lines(), ElementsAre("🗑️ Unregistered capture hotkey (hot key service)", "🗑️ Unregistered flow hotkey (hot key service)"));
    EXPECT_TRUE(f.hotKeys.registrations.empty());
    EXPECT_TRUE(f.hotKeys.handlers.empty());
    EXPECT_TRUE(f.monitors.globals.empty());
    EXPECT_TRUE(f.monitors.locals.empty());
}

} // namespace
} // namespace jotwing
