#include "input/hotkey_recorder.h"

#include "capture/notification_names.h"
#include "input/hotkey_monitor.h"
#include "input/hotkey_names.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_accessibility_api.h"
#include "support/fakes/fake_hot_key_service.h"
#include "support/fakes/fake_key_event_monitors.h"
#include "support/fakes/memory_preferences.h"
#include "support/fakes/virtual_time.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::FakeKeyEventMonitors;
using test::MemoryPreferences;
using test::VirtualTime;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::int64_t kShift = StoredModifier::shift;
constexpr std::int64_t kControl = StoredModifier::control;
constexpr std::int64_t kOption = StoredModifier::alt;
constexpr std::int64_t kCommand = StoredModifier::super;

struct Fixture {
    VirtualTime time;
    MemoryPreferences preferences;
    AppEvents notifications;
    FakeKeyEventMonitors monitors;
    test::CapturedLog log;
    std::unique_ptr<HotkeyRecorder> recorder;
    std::vector<std::string> events; // bindings, preference writes seen by observers, notifications
    std::vector<Subscription> observing;

    // The bindings are observed from after construction on, so starting values loaded by the
    // constructor are not the subject of the trace; tests read those through shortcutText.
    explicit Fixture(const HotkeyRecorderVariant& variant = HotkeyRecorderVariant::capture) {
        recorder = std::make_unique<HotkeyRecorder>(variant, preferences, notifications, monitors, time, log);
        observing.push_back(recorder->keyCode.subscribeChanges(
            [this](const std::uint16_t& k) { events.push_back("keyCode=" + std::to_string(k)); }));
        observing.push_back(recorder->modifierFlags.subscribeChanges(
            [this](const std::int64_t& m) { events.push_back("flags=" + std::to_string(m)); }));
        observing.push_back(recorder->isRecording.subscribeChanges(
            [this](const bool& r) { events.push_back(r ? "recording" : "idle"); }));
        // Both notifications are observed for either variant, so one posted under the wrong name
        // would show up in the trace. The callback reads the preferences at the moment of posting,
        // which proves that key and flags were already stored by then. The name and the variant
        // are captured by copy because the loop variable is gone when the callback runs.
        for (auto name : {NotificationName::hotkeyChanged, NotificationName::flowHotkeyChanged}) {
            observing.push_back(notifications.addObserver(name, [this, name, variant] {
                events.push_back(std::string(name) + " with " + std::to_string(stored(variant.keyCodeKey)) + "/" +
                                 std::to_string(stored(variant.modifierKey)));
            }));
        }
    }
    // A missing value reads as -1 because 0 is a real key code, that of the letter A.
    std::int64_t stored(std::string_view key) const { return preferences.getInt(key).value_or(-1); }
    // A key-down in the application; whether it went on to the controls.
    bool press(std::optional<std::uint16_t> key, std::int64_t flags) {
        // The answer is taken before the queue runs: whether a key is swallowed is decided inside
        // the monitor call, not by the later handling.
        const bool passed = monitors.pressLocal({key, flags});
        time.runUntilIdle();
        return passed;
    }
};

TEST(HotkeyRecorder, BindingsStartFromThePreferencesOrTheirDefaults) {
    Fixture fresh;
    EXPECT_EQ(fresh.recorder->shortcutText(), "Alt+X");
    Fixture flow(HotkeyRecorderVariant::flow);
    EXPECT_EQ(flow.recorder->shortcutText(), "Alt+F");

    MemoryPreferences stored;
    stored.setInt(PreferenceKey::flowHotkeyKeyCode, 40);
    stored.setInt(PreferenceKey::flowHotkeyModifierFlags, kControl | kCommand);
    stored.setInt(PreferenceKey::hotkeyKeyCode, 70000); // unusable: the default shows
    AppEvents center;
    FakeKeyEventMonitors monitors;
    VirtualTime time;
    test::CapturedLog log;
    HotkeyRecorder flowRecorder(HotkeyRecorderVariant::flow, stored, center, monitors, time, log);
    HotkeyRecorder captureRecorder(HotkeyRecorderVariant::capture, stored, center, monitors, time, log);
    EXPECT_EQ(flowRecorder.shortcutText(), "Ctrl+Super+K");
    EXPECT_EQ(captureRecorder.shortcutText(), "Alt+X");
}

// The monitor exists from startRecording until a press is accepted. One left behind would keep
// swallowing the application's keys, and a second one from a repeated start could be missed at
// removal.
TEST(HotkeyRecorder, MonitorsTheApplicationExactlyWhileRecording) {
    Fixture f;
    EXPECT_TRUE(f.monitors.locals.empty());
    EXPECT_TRUE(f.press(7, kOption)) << "not recording: keys reach the controls";
    f.recorder->startRecording();
    EXPECT_EQ(f.monitors.locals.size(), 1u);
    EXPECT_TRUE(f.recorder->nativeView().isMonitoring());
    f.recorder->startRecording(); // again: still one monitor
    EXPECT_EQ(f.monitors.locals.size(), 1u);
    f.press(40, kCommand);
    EXPECT_TRUE(f.monitors.locals.empty());
    EXPECT_FALSE(f.recorder->isRecording.get());
}

TEST(HotkeyRecorder, AnAcceptedCombinationUpdatesBindingsThenPreferencesThenAnnounces) {
    Fixture f;
    f.recorder->startRecording();
    f.events.clear();
    // Calls the monitor directly instead of press, which would run the queue as well, so that the
    // moment between swallowing and handling can be checked.
    EXPECT_FALSE(f.monitors.pressLocal({40, kControl | kCommand | KeyEventFlag::capsLock}));
    EXPECT_THAT(f.events, IsEmpty()) << "the press is handled after the key handler returned";
    f.time.runUntilIdle();
    // 1310720 is control plus command; with the caps lock bit 65536 left in it would be 1376256.
    // Preference writes have no entry of their own: the values in the last entry show they were
    // done before the announcement. Recording has also ended by then, so an observer of the
    // notification finds the recorder idle.
    EXPECT_THAT(f.events, ElementsAre("keyCode=40", "flags=1310720", "idle", "hotkeyChanged with 40/1310720"));
    EXPECT_EQ(f.stored(PreferenceKey::hotkeyKeyCode), 40);
    EXPECT_EQ(f.stored(PreferenceKey::hotkeyModifierFlags), kControl | kCommand) << "caps lock is masked off";
    EXPECT_EQ(f.recorder->shortcutText(), "Ctrl+Super+K");
}

TEST(HotkeyRecorder, KeysWithoutAModifierAreIgnoredButSwallowed) {
    struct Case {
        const char* name;
        std::optional<std::uint16_t> key;
        std::int64_t flags;
    } cases[] = {
        {"plain letter", 0, 0},
        {"function key", 122, 0},
        {"Return", 36, 0},
        {"letter with caps lock", 7, KeyEventFlag::capsLock},
        {"a key without code", std::nullopt, kOption},
    };
    // A fresh fixture for each case keeps an earlier press from influencing the next. The last
    // case does carry a modifier and is ignored for want of a key code; it is optional because 0
    // could not stand for "none".
    for (const auto& c : cases) {
        Fixture f;
        f.recorder->startRecording();
        f.events.clear();
        EXPECT_FALSE(f.press(c.key, c.flags)) << c.name << ": no control sees it";
        EXPECT_THAT(f.events, IsEmpty()) << c.name;
        EXPECT_TRUE(f.recorder->isRecording.get()) << c.name;
        EXPECT_FALSE(f.preferences.has(PreferenceKey::hotkeyKeyCode)) << c.name;
    }
}

TEST(HotkeyRecorder, EscapeWithAnyModifiersCancels) {
    for (std::int64_t flags : {std::int64_t{0}, kOption, kCommand | kShift}) {
        Fixture f;
        f.recorder->startRecording();
        f.events.clear();
        EXPECT_FALSE(f.press(KeyCatcher::escapeKeyCode, flags));
        EXPECT_THAT(f.events, ElementsAre("idle")) << flags;
        EXPECT_TRUE(f.monitors.locals.empty());
        EXPECT_TRUE(f.preferences.all().empty());
    }
}

TEST(HotkeyRecorder, ShiftAloneCountsAsAModifier) {
    Fixture f;
    f.recorder->startRecording();
    f.press(0, kShift);
    // Key code 0 must count as a stored value here; code that took zero for "no key" would lose
    // Shift+A.
    EXPECT_EQ(f.stored(PreferenceKey::hotkeyKeyCode), 0);
    EXPECT_EQ(f.stored(PreferenceKey::hotkeyModifierFlags), kShift);
    EXPECT_EQ(f.recorder->shortcutText(), "Shift+A");
}

TEST(HotkeyRecorder, ResetStoresTheDefaultAndKeepsRecording) {
    Fixture f;
    f.recorder->startRecording();
    // Calling the handler directly skips both the monitor and the queue, so the new shortcut is in
    // place at once. Accepting it ends the recording, which is why the next line starts it again.
    f.recorder->handleKeyPress(40, kCommand);
    f.recorder->startRecording();
    f.events.clear();
    f.recorder->resetToDefault();
    // There is no "idle" entry, unlike after an accepted press: the reset stores and announces but
    // leaves the recording open, so the press of Alt+1 below is still taken.
    EXPECT_THAT(f.events, ElementsAre("keyCode=7", "flags=524288", "hotkeyChanged with 7/524288"));
    EXPECT_TRUE(f.recorder->isRecording.get());
    EXPECT_EQ(f.recorder->resetHelpText(), "Reset to Alt+X");
    f.press(18, kOption);
    EXPECT_EQ(f.stored(PreferenceKey::hotkeyKeyCode), 18);
    EXPECT_EQ(f.recorder->shortcutText(), "Alt+1");
}

TEST(HotkeyRecorder, TheFlowVariantUsesItsOwnKeysAndNotification) {
    Fixture f(HotkeyRecorderVariant::flow);
    f.recorder->startRecording();
    f.press(40, kControl);
    EXPECT_EQ(f.stored(PreferenceKey::flowHotkeyKeyCode), 40);
    EXPECT_EQ(f.stored(PreferenceKey::flowHotkeyModifierFlags), kControl);
    EXPECT_FALSE(f.preferences.has(PreferenceKey::hotkeyKeyCode));
    EXPECT_EQ(f.events.back(), "flowHotkeyChanged with 40/262144");
    // Recording has already ended with the accepted press, so this also covers a reset while idle.
    f.recorder->resetToDefault();
    EXPECT_EQ(f.stored(PreferenceKey::flowHotkeyKeyCode), 3);
    EXPECT_EQ(f.stored(PreferenceKey::flowHotkeyModifierFlags), kOption);
    EXPECT_EQ(f.recorder->resetHelpText(), "Reset to Alt+F");
}

TEST(HotkeyRecorder, WhileOneRecorderRecordsTypingReachesNoOtherControl) {
    Fixture f;
    f.recorder->startRecording();
    for (std::uint16_t key : {4, 14, 37, 37, 31}) EXPECT_FALSE(f.press(key, 0)) << key; // "hello"
    f.press(KeyCatcher::escapeKeyCode, 0);
    EXPECT_TRUE(f.press(4, 0)) << "after Escape the application has its keys back";
}

TEST(HotkeyRecorder, AQueuedPressIsDroppedWithTheRecorder) {
    Fixture f;
    f.recorder->startRecording();
    // The press is swallowed but its handling still waits in the queue. Destroying the recorder
    // next must turn that step into nothing, or running the queue would reach a destroyed object
    // and store Super+K.
    f.monitors.pressLocal({40, kCommand});
    f.recorder.reset();
    f.time.runUntilIdle();
    EXPECT_TRUE(f.preferences.all().empty());
    EXPECT_TRUE(f.monitors.locals.empty());
}

TEST(HotkeyRecorder, AKeyReachingTheViewItselfIsTakenWithoutTheEscapeTest) {
    Fixture f;
    KeyCatcher view(f.monitors, f.time);
    std::vector<std::string> presses;
    view.onKeyPress = [&](std::uint16_t k, std::int64_t m) { presses.push_back(shortcutText(k, m)); };
    view.keyDown({7, kOption});
    EXPECT_THAT(presses, IsEmpty()) << "not recording";
    view.isRecording = true;
    view.keyDown({KeyCatcher::escapeKeyCode, kOption | KeyEventFlag::capsLock});
    view.keyDown({std::nullopt, kOption});
    EXPECT_THAT(presses, ElementsAre("Alt+Escape"));
    EXPECT_TRUE(view.acceptsFirstResponder());
}

TEST(HotkeyRecorder, TheOtherRecordersShortcutIsRefusedAndRecordingGoesOn) {
    struct Case {
        const char* name;
        // Held by reference because the loop below compares addresses to find the opposite
        // variant. A copy would have an address of its own, and capture would be chosen as the
        // other one even for capture itself.
        const HotkeyRecorderVariant& variant;
        std::optional<std::pair<std::int64_t, std::int64_t>> otherStored; // key code, flags; none: default
        std::uint16_t key;
        std::int64_t flags;
        const char* message; // none: accepted
    } cases[] = {
        {"capture takes the default flow hotkey", HotkeyRecorderVariant::capture, std::nullopt, 3, kOption,
         "Alt+F is already the Flow Mode hotkey. Press a different shortcut."},
        {"flow takes the default capture hotkey", HotkeyRecorderVariant::flow, std::nullopt, 7, kOption,
         "Alt+X is already the capture hotkey. Press a different shortcut."},
        {"a stored custom flow hotkey", HotkeyRecorderVariant::capture, std::pair{40, kControl | kCommand}, 40,
         kControl | kCommand, "Ctrl+Super+K is already the Flow Mode hotkey. Press a different shortcut."},
        {"caps lock does not hide the clash", HotkeyRecorderVariant::capture, std::nullopt, 3,
         kOption | KeyEventFlag::capsLock, "Alt+F is already the Flow Mode hotkey. Press a different shortcut."},
        {"same key, other modifiers", HotkeyRecorderVariant::capture, std::nullopt, 3, kOption | kShift, nullptr},
        {"same modifiers, other key", HotkeyRecorderVariant::flow, std::nullopt, 8, kOption, nullptr},
    };
    for (const auto& c : cases) {
        Fixture f(c.variant);
        const HotkeyRecorderVariant& other =
            &c.variant == &HotkeyRecorderVariant::capture ? HotkeyRecorderVariant::flow : HotkeyRecorderVariant::capture;
        // The recorder already exists when these values are written, so the clash test has to use
        // the other shortcut as it stands at the press, not as it was at construction. Without
        // stored values the other variant's default counts: Alt+F for flow, Alt+X for capture.
        if (c.otherStored) {
            f.preferences.setInt(other.keyCodeKey, c.otherStored->first);
            f.preferences.setInt(other.modifierKey, c.otherStored->second);
        }
        f.recorder->startRecording();
        f.events.clear();
        EXPECT_FALSE(f.press(c.key, c.flags)) << c.name << ": swallowed either way";
        // A clash needs both key and modifiers to be equal: Alt+Shift+F is accepted beside Alt+F,
        // and so is another key with Alt beside Alt+X.
        if (!c.message) {
            EXPECT_FALSE(f.recorder->isRecording.get()) << c.name;
            EXPECT_EQ(f.stored(c.variant.keyCodeKey), c.key) << c.name;
            EXPECT_EQ(f.recorder->conflict.get(), std::nullopt) << c.name;
            continue;
        }
        EXPECT_THAT(f.events, IsEmpty()) << c.name << ": nothing changed, stored or announced";
        EXPECT_TRUE(f.recorder->isRecording.get()) << c.name;
        EXPECT_FALSE(f.preferences.has(c.variant.keyCodeKey)) << c.name;
        EXPECT_EQ(f.recorder->conflict.get(), std::optional<std::string>(c.message)) << c.name;
        EXPECT_EQ(f.log.lines().size(), 1u) << c.name;

        // Ctrl+Shift+K differs from the stored Ctrl+Super+K in its modifiers, so it is free in all
        // the refused cases.
        f.press(40, kControl | kShift); // another try is taken and clears the message
        EXPECT_EQ(f.stored(c.variant.keyCodeKey), 40) << c.name;
        EXPECT_EQ(f.recorder->conflict.get(), std::nullopt) << c.name;
    }
}

TEST(HotkeyRecorder, EscapeAndANewRecordingClearTheConflict) {
    Fixture f;
    f.recorder->startRecording();
    f.press(3, kOption);
    ASSERT_TRUE(f.recorder->conflict.get());
    f.press(KeyCatcher::escapeKeyCode, 0);
    EXPECT_EQ(f.recorder->conflict.get(), std::nullopt);
    EXPECT_FALSE(f.recorder->isRecording.get());

    f.recorder->startRecording();
    f.press(3, kOption);
    ASSERT_TRUE(f.recorder->conflict.get());
    f.recorder->startRecording();
    EXPECT_EQ(f.recorder->conflict.get(), std::nullopt);
}

TEST(HotkeyRecorder, AResetOntoTheOtherShortcutIsRefused) {
    Fixture f;
    // Capture is on Super+K while flow has taken Alt+X, the capture default. The reset would then
    // give both the same shortcut.
    f.preferences.setInt(PreferenceKey::hotkeyKeyCode, 40);
    f.preferences.setInt(PreferenceKey::hotkeyModifierFlags, kCommand);
    f.preferences.setInt(PreferenceKey::flowHotkeyKeyCode, 7);
    f.preferences.setInt(PreferenceKey::flowHotkeyModifierFlags, kOption);
    // Drops whatever the preference writes above may have put into the trace, so that an empty
    // list speaks for the reset alone.
    f.events.clear();
    f.recorder->resetToDefault();
    EXPECT_THAT(f.events, IsEmpty());
    EXPECT_EQ(f.stored(PreferenceKey::hotkeyKeyCode), 40);
    // The advice differs from that for a refused press: another key would not help a reset, whose
    // target is fixed, so the other shortcut has to move.
    EXPECT_EQ(f.recorder->conflict.get(),
              std::optional<std::string>("Alt+X is already the Flow Mode hotkey. Change that one first."));
    EXPECT_THAT(f.log.lines(), ElementsAre("⚠️ Alt+X is already the Flow Mode hotkey - not changed"));
}

TEST(HotkeyRecorder, AShortcutStoredByAnotherWindowsRecorderIsShown) {
    Fixture f;
    HotkeyRecorder second(HotkeyRecorderVariant::capture, f.preferences, f.notifications, f.monitors, f.time, f.log);
    HotkeyRecorder flow(HotkeyRecorderVariant::flow, f.preferences, f.notifications, f.monitors, f.time, f.log);
    // Of the three recorders just this one is recording, so it alone takes the press; the
    // fixture's recorder has to learn the result from the shared state.
    second.startRecording();
    f.press(40, kControl | kShift);
    EXPECT_EQ(f.recorder->shortcutText(), "Ctrl+Shift+K");
    EXPECT_EQ(flow.shortcutText(), "Alt+F") << "the other shortcut is not touched";
    f.recorder->startRecording();
    f.events.clear();
    f.press(11, kCommand);
    EXPECT_EQ(second.shortcutText(), "Super+B");
    // The recorder receives its own notification too. Taking over the same values again must not
    // report a change, or the key and flags entries would appear twice.
    EXPECT_THAT(f.events, ElementsAre("keyCode=11", "flags=1048576", "idle", "hotkeyChanged with 11/1048576"))
        << "its own announcement changes nothing more";
}

TEST(HotkeyRecorder, TheHotkeyMonitorRegistersARecordedShortcut) {
    Fixture f;
    test::CapturedLog log;
    test::FakeHotKeyService hotKeys;
    test::FakeAccessibilityAPI accessibility;
    accessibility.trusted = true;
    accessibility.setProbe(AXError::success);
    HotkeyMonitor monitor({hotKeys, f.monitors, accessibility, f.preferences, f.notifications, f.time, f.time, log});
    f.time.advance(0.5);
    ASSERT_TRUE(hotKeys.isRegistered(7, HotKeyModifiers::alt));

    f.recorder->startRecording();
    EXPECT_FALSE(f.press(40, kControl | kCommand)) << "the recorder swallows even a press of a live shortcut";
    EXPECT_FALSE(hotKeys.isRegistered(7, HotKeyModifiers::alt));
    EXPECT_TRUE(hotKeys.isRegistered(40, HotKeyModifiers::control | HotKeyModifiers::super));
    EXPECT_EQ(monitor.hotkeyDisplayString(), "Ctrl+Super+K");
    EXPECT_TRUE(log.contains("🔄 Hotkey changed, reloading..."));
    EXPECT_TRUE(log.contains("✨ Loaded custom hotkey: keyCode=40, modifiers=1310720"));
}

TEST(HotkeyRecorder, WhileRecordingTheLiveHotkeysReachTheRecorderNotTheMonitor) {
    Fixture f;
    test::FakeHotKeyService hotKeys;
    test::FakeAccessibilityAPI accessibility;
    accessibility.trusted = true;
    accessibility.setProbe(AXError::success);
    HotkeyMonitor monitor({hotKeys, f.monitors, accessibility, f.preferences, f.notifications, f.time, f.time, f.log});
    int flows = 0;
    monitor.onFlowHotkeyPressed = [&] { ++flows; };
    f.time.advance(0.5);

    f.recorder->startRecording(); // its monitor came last, so it is asked first
    EXPECT_FALSE(f.press(3, kOption));
    EXPECT_EQ(flows, 0);
    EXPECT_TRUE(f.recorder->conflict.get().has_value());
    f.press(KeyCatcher::escapeKeyCode, 0);
    EXPECT_FALSE(f.press(3, kOption));
    EXPECT_EQ(flows, 1) << "not recording: the monitor has the shortcut again";
}

} // namespace
} // namespace jotwing
