// The hotkey monitor on a real X server: grabs, the XRecord monitor and the application's own
// key presses, driven by xdotool. One Xvfb, one private D-Bus session and one QGuiApplication
// serve the whole file; every test builds its own monitor and leaves the server as it found it.
#include "backends/desktop/qt_main_queue.h"
#include "backends/x11/x11_hotkeys.h"
#include "backends/x11/x11_keyboard_mapping.h"
#include "capture/notification_names.h"
#include "input/hotkey_monitor.h"
#include "input/hotkey_recorder.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_accessibility_api.h"
#include "support/fakes/memory_preferences.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/harness/child_process.h"
#include "support/harness/private_dbus_session.h"
#include "support/harness/run_program.h"
#include "support/harness/sanitizers.h"
#include "support/harness/xvfb_session.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <set>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::CapturedLog;
using test::ChildProcess;
using test::processEventsUntil;
using test::runProgram;
using ::testing::Contains;
using ::testing::ElementsAre;

constexpr std::int64_t kOption = StoredModifier::alt;

const char* const kCaptureFired = "🔥 Capture hotkey triggered via ";
const char* const kCaptureSkipped = "⏭️ Capture hotkey (";
const char* const kFlowFired = "🌊 Flow hotkey triggered via ";
const char* const kFlowSkipped = "⏭️ Flow hotkey (";

// Runs `undo` at the end of the scope, also when an assertion ends the test early.
struct Undo {
    std::function<void()> undo;
    ~Undo() {
        if (undo) undo();
    }
};

// Another program on the same display: a connection of its own.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }
    bool connected() const { return xcb_connection_has_error(connection_) == 0; }

    // The X error code of grabbing the key on the root window; 0 when the grab was granted.
    int grab(xcb_keycode_t keycode, std::uint16_t modifiers) {
        xcb_generic_error_t* e = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC));
        const int code = e ? e->error_code : 0;
        std::free(e);
        return code;
    }
    void ungrab(xcb_keycode_t keycode, std::uint16_t modifiers) {
        xcb_ungrab_key(connection_, keycode, root_, modifiers);
        xcb_flush(connection_);
    }
    // Whether the key is grabbed by someone else; leaves no grab behind.
    bool heldElsewhere(xcb_keycode_t keycode, std::uint16_t modifiers) {
        const int code = grab(keycode, modifiers);
        if (code == 0) ungrab(keycode, modifiers);
        return code == 10; // BadAccess
    }
    // The keycode that carries a key in the current layout.
    xcb_keycode_t keycodeOf(std::uint16_t virtualKey) {
        X11KeyboardMapping mapping(connection_);
        return mapping.keycodeForVirtualKey(virtualKey).value_or(0);
    }
    std::optional<std::uint16_t> virtualKeyOf(xcb_keycode_t keycode) {
        X11KeyboardMapping mapping(connection_);
        return mapping.virtualKeyForKeycode(keycode);
    }
    std::uint16_t modifierState() {
        auto* reply = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
        const std::uint16_t mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

// A window of another program that holds the keyboard focus and counts the keys typed into it,
// modifier keys aside.
class FocusedWindowElsewhere {
public:
    FocusedWindowElsewhere() : c_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 600, 500, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        if (auto* map = xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr)) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
            for (int i = 0; i < xcb_get_modifier_mapping_keycodes_length(map); ++i) modifiers_.insert(codes[i]);
            std::free(map);
        }
        while (xcb_generic_event_t* e = xcb_wait_for_event(c_)) {
            const bool mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY;
            std::free(e);
            if (mapped) break;
        }
        focus();
    }
    ~FocusedWindowElsewhere() {
        xcb_destroy_window(c_, window_);
        xcb_disconnect(c_);
    }
    void focus() {
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // Key presses that reached the window so far (reads what is waiting, never blocks).
    int presses() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7F) == XCB_KEY_PRESS &&
                !modifiers_.count(reinterpret_cast<const xcb_key_press_event_t*>(e)->detail))
                ++presses_;
            std::free(e);
        }
        return presses_;
    }
    // Waits for `count` presses, at most 20 s, without running the application's event loop.
    bool waitForPresses(int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (presses() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, 50);
        }
        return true;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    std::set<xcb_keycode_t> modifiers_;
    int presses_ = 0;
};

// Counts the key presses that reach it, modifier keys aside.
class KeyWindow final : public QWindow {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta: break;
        default: keys.push_back(e->key());
        }
        e->accept();
    }
};

class GlobalHotkeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dbus_ = new test::PrivateDbusSession;
        xvfb_ = new test::XvfbSession;
        if (!xvfb_->started()) return;
        qputenv("QT_QPA_PLATFORM", "xcb");
        app_ = new QGuiApplication(argc_, argv_);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
        delete xvfb_;
        delete dbus_;
    }

    void SetUp() override {
        if (test::underThreadSanitizer)
            GTEST_SKIP() << "the recording thread posts to Qt's queue, which ThreadSanitizer cannot follow";
        if (!app_) GTEST_SKIP() << "no X server: " << xvfb_->error();
        accessibility.trusted = true;
        accessibility.setProbe(AXError::success);
        for (auto name : {NotificationName::hotkeyRegistrationFailed, NotificationName::accessibilityPermissionChanged})
            observing.push_back(notifications.addObserver(name, [this, name] { posted.emplace_back(name); }));
    }
    void TearDown() override {
        monitor.reset();
        x11.reset();
        if (HasFailure())
            for (const auto& line : log.lines()) std::cerr << "  log: " << line << "\n";
    }

    // The monitor, set up (its 0.5 s passed and the set-up logged).
    bool start() {
        x11 = X11Hotkeys::create(queue, log);
        if (!x11) return false;
        monitor = std::make_unique<HotkeyMonitor>(HotkeyMonitorServices{x11->hotKeys(), x11->keyEventMonitors(),
                                                                        accessibility, preferences, notifications,
                                                                        queue, clock, log});
        monitor->onHotkeyPressed = [this] { ++captures; };
        monitor->onFlowHotkeyPressed = [this] { ++flows; };
        return processEventsUntil([&] { return count("✅ Global event monitors installed") + count("⚠️ Global event monitors") > 0; });
    }
    std::size_t count(std::string_view prefix) const {
        std::size_t n = 0;
        for (const auto& line : log.lines())
            if (line.starts_with(prefix)) ++n;
        return n;
    }
    // Presses the keys and waits until the monitor has seen `fired` lines more starting with
    // `firedPrefix` and `skipped` more starting with `skippedPrefix`. Afterwards the
    // de-duplication clock moves on, so the next press counts as a new one.
    bool press(const std::string& keys, const char* firedPrefix, std::size_t fired, const char* skippedPrefix,
               std::size_t skipped) {
        const std::size_t firedBefore = count(firedPrefix);
        const std::size_t skippedBefore = count(skippedPrefix);
        if (runProgram({"xdotool", "key", keys}) != 0) return false;
        const bool settled = processEventsUntil(
            [&] { return count(firedPrefix) >= firedBefore + fired && count(skippedPrefix) >= skippedBefore + skipped; });
        clock.setNow(clock.now() + std::chrono::seconds(1));
        return settled && count(firedPrefix) == firedBefore + fired;
    }
    // A press caught by the grab and by the system-wide monitor: fires once, skipped once.
    bool pressCapture(const std::string& keys) { return press(keys, kCaptureFired, 1, kCaptureSkipped, 1); }
    bool pressFlow(const std::string& keys) { return press(keys, kFlowFired, 1, kFlowSkipped, 1); }
    // Presses keys that must not fire, then the flow hotkey: once that has come through both
    // paths, so has everything pressed before it.
    bool pressThenFlow(const std::string& keys) {
        return runProgram({"xdotool", "key", keys}) == 0 && pressFlow("alt+f");
    }
    void storeCapture(std::int64_t keyCode, std::int64_t flags) {
        preferences.setInt(PreferenceKey::hotkeyKeyCode, keyCode);
        preferences.setInt(PreferenceKey::hotkeyModifierFlags, flags);
    }

    static inline test::PrivateDbusSession* dbus_ = nullptr;
    static inline test::XvfbSession* xvfb_ = nullptr;
    static inline QGuiApplication* app_ = nullptr;
    static inline int argc_ = 1;
    static inline char name_[] = "global_hotkeys_test";
    static inline char* argv_[] = {name_, nullptr};

    QtMainQueue queue;
    test::VirtualTime clock; // only the de-duplication reads it: presses a second apart, without waiting
    CapturedLog log;
    test::MemoryPreferences preferences;
    AppEvents notifications;
    test::FakeAccessibilityAPI accessibility;
    std::vector<Subscription> observing;
    std::vector<std::string> posted;
    std::unique_ptr<X11Hotkeys> x11;
    std::unique_ptr<HotkeyMonitor> monitor;
    int captures = 0;
    int flows = 0;
};

TEST_F(GlobalHotkeys, EachPressFiresOnceAlsoWithNumLockAndCapsLockOn) {
    ASSERT_TRUE(start());
    EXPECT_EQ(count("✅ Capture hotkey registered successfully (X11 key grab)"), 1u);
    EXPECT_EQ(count("✅ Flow hotkey registered successfully (X11 key grab)"), 1u);

    ASSERT_TRUE(pressCapture("alt+x"));
    EXPECT_EQ(captures, 1);
    ASSERT_TRUE(pressFlow("alt+f"));
    EXPECT_EQ(flows, 1);

    OtherClient other;
    ASSERT_TRUE(other.connected());
    for (const char* lockKey : {"Num_Lock", "Caps_Lock"}) {
        ASSERT_EQ(runProgram({"xdotool", "key", lockKey}), 0);
    }
    Undo locksOff{[] {
        runProgram({"xdotool", "key", "Num_Lock"});
        runProgram({"xdotool", "key", "Caps_Lock"});
    }};
    const std::uint16_t state = other.modifierState();
    ASSERT_TRUE(state & XCB_MOD_MASK_LOCK);
    ASSERT_TRUE(state & XCB_MOD_MASK_2) << "NumLock is Mod2 on Xvfb";

    ASSERT_TRUE(pressCapture("alt+x"));
    ASSERT_TRUE(pressFlow("alt+f"));
    EXPECT_EQ(captures, 2);
    EXPECT_EQ(flows, 2);
    // An extra modifier makes no match.
    ASSERT_TRUE(pressThenFlow("alt+shift+x"));
    EXPECT_EQ(captures, 2);
}

TEST_F(GlobalHotkeys, AShortcutHeldByAnotherProgramFailsAndTheOtherStillWorks) {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    const xcb_keycode_t x = other.keycodeOf(7);
    ASSERT_EQ(other.grab(x, XCB_MOD_MASK_1), 0);
    Undo release{[&] { other.ungrab(x, XCB_MOD_MASK_1); }};
    accessibility.trusted = false;
    accessibility.setProbe(AXError::apiDisabled);

    ASSERT_TRUE(start());
    // The working system-wide monitor is announced once, and the announcement sets up once more.
    ASSERT_TRUE(processEventsUntil([&] { return count("🎹 Setting up hotkeys:") == 2 && posted.size() == 3; }));
    EXPECT_EQ(count("⚠️ Capture hotkey registration returned error: taken (X11 key grab)"), 2u);
    EXPECT_EQ(count("   Alt+X is taken by another program: choose another shortcut in the settings."), 2u);
    EXPECT_EQ(count("✅ Flow hotkey registered successfully (X11 key grab)"), 2u);
    EXPECT_THAT(posted, ElementsAre("hotkeyRegistrationFailed", "accessibilityPermissionChanged",
                                    "hotkeyRegistrationFailed"));

    ASSERT_TRUE(pressFlow("alt+f"));
    EXPECT_EQ(flows, 1);
    // The other program gets the key; the system-wide monitor still sees it.
    ASSERT_TRUE(press("alt+x", "🔥 Capture hotkey triggered via XRecord!", 1, kCaptureSkipped, 0));
    ASSERT_TRUE(pressFlow("alt+f"));
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(flows, 2);
}

TEST_F(GlobalHotkeys, AChangedHotkeyReplacesTheOldGrab) {
    ASSERT_TRUE(start());
    OtherClient other;
    const xcb_keycode_t x = other.keycodeOf(7);
    const xcb_keycode_t k = other.keycodeOf(40);
    ASSERT_TRUE(other.heldElsewhere(x, XCB_MOD_MASK_1));

    storeCapture(40, StoredModifier::control | StoredModifier::shift);
    notifications.post(NotificationName::hotkeyChanged);
    EXPECT_FALSE(other.heldElsewhere(x, XCB_MOD_MASK_1)) << "the old grab is released";
    EXPECT_TRUE(other.heldElsewhere(k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));

    ASSERT_TRUE(pressThenFlow("alt+x"));
    EXPECT_EQ(captures, 0);
    ASSERT_TRUE(pressCapture("ctrl+shift+k"));
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(monitor->hotkeyDisplayString(), "Ctrl+Shift+K");
}

TEST_F(GlobalHotkeys, TheKeyLabelledOnTheCurrentLayoutFires) {
    OtherClient other;
    storeCapture(6, kOption); // Z: where the US and German layouts differ
    ASSERT_TRUE(start());
    const xcb_keycode_t usZ = other.keycodeOf(6);
    ASSERT_TRUE(other.heldElsewhere(usZ, XCB_MOD_MASK_1));

    ASSERT_EQ(runProgram({"setxkbmap", "de"}), 0);
    Undo restore{[] { runProgram({"setxkbmap", "us"}); }};
    const xcb_keycode_t deZ = other.keycodeOf(6);
    ASSERT_NE(deZ, usZ);
    ASSERT_TRUE(processEventsUntil([&] { return count("🎹 Keyboard layout changed: hotkey 6/8 grabbed again") == 1; }));
    EXPECT_TRUE(other.heldElsewhere(deZ, XCB_MOD_MASK_1));
    EXPECT_FALSE(other.heldElsewhere(usZ, XCB_MOD_MASK_1)) << "the key now labelled Y is free";

    ASSERT_TRUE(pressCapture("alt+z"));
    ASSERT_TRUE(pressFlow("alt+f"));
    EXPECT_EQ(captures, 1);

    // The key labelled X, registered on this layout.
    storeCapture(7, kOption);
    notifications.post(NotificationName::hotkeyChanged);
    ASSERT_TRUE(pressCapture("alt+x"));
    EXPECT_EQ(captures, 2);
}

TEST_F(GlobalHotkeys, KeysAreFoundByTheirLabelOnEachLayout) {
    struct Case {
        const char* layout;
        std::uint16_t virtualKey;
        xcb_keycode_t keycode;  // evdev keycodes, as Xvfb uses them
        std::uint16_t reportedAs; // what a press of that keycode reports
    } cases[] = {
        {"us", 7, 53, 7},   {"us", 6, 52, 6},   {"us", 16, 29, 16}, {"us", 18, 10, 18},  {"us", 122, 67, 122},
        {"de", 7, 53, 7},   {"de", 6, 29, 6},   {"de", 16, 52, 16}, {"de", 18, 10, 18},
        {"de", 44, 16, 26}, // "/" is Shift+7 there: the 7 key carries it and reports 7
        {"fr", 0, 24, 0},   {"fr", 12, 38, 12}, {"fr", 13, 52, 13}, {"fr", 46, 47, 46},
        {"fr", 18, 10, 18}, // "1" is on the shifted level of its key
        {"fr", 29, 19, 29}, {"fr", 36, 36, 36}, {"fr", 123, 113, 123},
    };
    OtherClient other;
    ASSERT_TRUE(other.connected());
    Undo restore{[] { runProgram({"setxkbmap", "us"}); }};
    std::string current;
    for (const auto& c : cases) {
        if (current != c.layout) {
            ASSERT_EQ(runProgram({"setxkbmap", c.layout}), 0) << c.layout;
            current = c.layout;
        }
        EXPECT_EQ(other.keycodeOf(c.virtualKey), c.keycode) << c.layout << " " << c.virtualKey;
        EXPECT_EQ(other.virtualKeyOf(c.keycode), c.reportedAs) << c.layout << " " << int(c.keycode);
    }
}

const std::uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

TEST_F(GlobalHotkeys, EveryGrabIsReleasedAtTheEnd) {
    ASSERT_TRUE(start());
    OtherClient other;
    const xcb_keycode_t x = other.keycodeOf(7);
    const xcb_keycode_t f = other.keycodeOf(3);
    for (const std::uint16_t locks : kLockVariants) {
        EXPECT_TRUE(other.heldElsewhere(x, XCB_MOD_MASK_1 | locks)) << locks;
        EXPECT_TRUE(other.heldElsewhere(f, XCB_MOD_MASK_1 | locks)) << locks;
    }
    monitor.reset();
    x11.reset();
    for (const std::uint16_t locks : kLockVariants) {
        EXPECT_FALSE(other.heldElsewhere(x, XCB_MOD_MASK_1 | locks)) << locks;
        EXPECT_FALSE(other.heldElsewhere(f, XCB_MOD_MASK_1 | locks)) << locks;
    }
}

TEST_F(GlobalHotkeys, TheSystemWideMonitorFollowsTheModifiersItself) {
    x11 = X11Hotkeys::create(queue, log);
    ASSERT_TRUE(x11);
    std::vector<std::pair<int, std::int64_t>> seen;
    auto token = x11->keyEventMonitors().addGlobalMonitor([&](const KeyEvent& e) {
        seen.emplace_back(e.keyCode ? *e.keyCode : -1, e.modifierFlags);
    });
    ASSERT_TRUE(token) << (log.lines().empty() ? "" : log.lines().front());
    ASSERT_EQ(runProgram({"xdotool", "key", "alt+shift+q"}), 0);
    ASSERT_EQ(runProgram({"xdotool", "key", "Shift_L"}), 0); // a modifier alone is no key-down
    ASSERT_EQ(runProgram({"xdotool", "key", "super+Left"}), 0);
    ASSERT_EQ(runProgram({"xdotool", "key", "w"}), 0);
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() >= 3; }));
    EXPECT_THAT(seen, ElementsAre(std::pair<int, std::int64_t>{12, kOption | StoredModifier::shift},
                                  std::pair<int, std::int64_t>{123, StoredModifier::super},
                                  std::pair<int, std::int64_t>{13, 0}));
    x11->keyEventMonitors().removeMonitor(*token);
}

// The grab holds the keyboard at the press until the press is handled; a main thread that does
// not get to it (busy, hung) must not keep the keyboard from the user.
TEST_F(GlobalHotkeys, TheKeyboardNeverStaysFrozen) {
    ASSERT_TRUE(start());
    FocusedWindowElsewhere elsewhere;
    // The event loop does not run while xdotool types: the press stays unhandled.
    ASSERT_EQ(runProgram({"xdotool", "key", "alt+x", "a", "b", "c"}), 0);
    EXPECT_TRUE(elsewhere.waitForPresses(3)) << "the keys after the hotkey still arrive, " << elsewhere.presses();
    EXPECT_EQ(captures, 0);
    ASSERT_TRUE(processEventsUntil([&] { return captures == 1; })) << "handled once the loop runs";
    ASSERT_TRUE(processEventsUntil(
        [&] { return count("⚠️ Keys typed after the hotkey were let go after 150 ms: the hotkey was not handled") == 1; }));

    // The flow hotkey opens no window: the keys after it go on to the focused window.
    ChildProcess typing({{"xdotool", "key", "alt+f", "d", "e"}, {}});
    ASSERT_TRUE(processEventsUntil([&] { return !typing.running() && flows == 1; }));
    EXPECT_TRUE(elsewhere.waitForPresses(5)) << elsewhere.presses();
}

TEST_F(GlobalHotkeys, KeysTypedRightAfterTheHotkeyWaitForTheWindowItOpens) {
    ASSERT_TRUE(start());
    FocusedWindowElsewhere elsewhere;
    KeyWindow window;
    window.resize(200, 100);
    // A window that takes a while to get the focus, as one does under a busy window manager.
    monitor->onHotkeyPressed = [&] {
        ++captures;
        window.show();
        QTimer::singleShot(60, &window, [&] { window.requestActivate(); });
    };
    x11->setFocusTarget([&]() -> std::optional<std::uint32_t> {
        if (!window.isVisible()) return std::nullopt;
        return static_cast<std::uint32_t>(window.winId());
    });
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const auto before = window.keys.size();
        // Typed at once, while the window is being mapped and given the focus.
        ChildProcess typing({{"xdotool", "key", "--delay", "5", "alt+x", "q", "w", "e", "r", "t"}, {}});
        ASSERT_TRUE(processEventsUntil([&] { return !typing.running() && window.keys.size() >= before + 5; }))
            << window.keys.size() - before << " of 5 reached the window";
        EXPECT_EQ(elsewhere.presses(), 0) << "none went to the window that had the focus";
        window.hide();
        clock.setNow(clock.now() + std::chrono::seconds(1));
        ASSERT_TRUE(processEventsUntil([&] { return !window.isVisible(); }));
        elsewhere.focus();
    }
    EXPECT_EQ(captures, 3);
}

class ApplicationKeys : public GlobalHotkeys {
protected:
    void SetUp() override {
        GlobalHotkeys::SetUp();
        if (IsSkipped()) return;
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        ASSERT_TRUE(processEventsUntil([&] { return window.isExposed() && QGuiApplication::focusWindow() == &window; }));
        x11 = X11Hotkeys::create(queue, log);
        ASSERT_TRUE(x11);
    }
    void TearDown() override {
        GlobalHotkeys::TearDown();
        window.hide();
    }
    KeyWindow window;
};

TEST_F(ApplicationKeys, InApplicationMonitorsSeeKeysFirstAndCanSwallowThem) {
    std::vector<std::pair<int, std::int64_t>> seen;
    auto token = x11->keyEventMonitors().addLocalMonitor([&](const KeyEvent& e) {
        seen.emplace_back(e.keyCode ? *e.keyCode : -1, e.modifierFlags);
        return e.keyCode != 11; // swallows B
    });
    ASSERT_TRUE(token);
    ASSERT_EQ(runProgram({"xdotool", "key", "a"}), 0);
    ASSERT_EQ(runProgram({"xdotool", "key", "shift+b"}), 0);
    ASSERT_EQ(runProgram({"xdotool", "key", "ctrl+c"}), 0);
    ASSERT_TRUE(processEventsUntil([&] { return window.keys.size() >= 2; }));
    EXPECT_THAT(seen, ElementsAre(std::pair<int, std::int64_t>{0, 0}, std::pair<int, std::int64_t>{11, StoredModifier::shift},
                                  std::pair<int, std::int64_t>{8, StoredModifier::control}));
    EXPECT_EQ(window.keys.size(), 2u) << "B never reached the window";

    x11->keyEventMonitors().removeMonitor(*token);
    ASSERT_EQ(runProgram({"xdotool", "key", "b"}), 0);
    ASSERT_TRUE(processEventsUntil([&] { return window.keys.size() >= 3; }));
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ApplicationKeys, ARecorderTakesTheNextCombinationAndNoWidgetSeesTheKeys) {
    HotkeyRecorder recorder(HotkeyRecorderVariant::capture, preferences, notifications, x11->keyEventMonitors(), queue,
                            log);
    bool announced = false;
    auto observer = notifications.addObserver(NotificationName::hotkeyChanged, [&] { announced = true; });
    recorder.startRecording();
    ASSERT_EQ(runProgram({"xdotool", "key", "h"}), 0); // no modifier: ignored
    ASSERT_EQ(runProgram({"xdotool", "key", "ctrl+shift+k"}), 0);
    ASSERT_TRUE(processEventsUntil([&] { return announced; }));
    EXPECT_EQ(preferences.getInt(PreferenceKey::hotkeyKeyCode), 40);
    EXPECT_EQ(preferences.getInt(PreferenceKey::hotkeyModifierFlags), StoredModifier::control | StoredModifier::shift);
    EXPECT_EQ(recorder.shortcutText(), "Ctrl+Shift+K");
    EXPECT_FALSE(recorder.isRecording.get());

    ASSERT_EQ(runProgram({"xdotool", "key", "a"}), 0);
    ASSERT_TRUE(processEventsUntil([&] { return !window.keys.empty(); }));
    EXPECT_EQ(window.keys.size(), 1u) << "only the key after recording reached the window";
}

TEST_F(ApplicationKeys, ARecorderGetsTheLiveHotkeysWhileTheApplicationHasTheFocus) {
    x11.reset(); // the monitor's own
    ASSERT_TRUE(start());
    HotkeyRecorder recorder(HotkeyRecorderVariant::capture, preferences, notifications, x11->keyEventMonitors(), queue,
                            log);
    recorder.startRecording();
    ASSERT_EQ(runProgram({"xdotool", "key", "alt+f"}), 0);
    ASSERT_TRUE(processEventsUntil([&] { return recorder.conflict.get().has_value(); }));
    EXPECT_EQ(*recorder.conflict.get(), "Alt+F is already the Flow Mode hotkey. Press a different shortcut.");
    EXPECT_TRUE(recorder.isRecording.get());
    ASSERT_EQ(runProgram({"xdotool", "key", "alt+x"}), 0); // its own shortcut again: taken
    ASSERT_TRUE(processEventsUntil([&] { return !recorder.isRecording.get(); }));
    EXPECT_EQ(flows, 0) << "Flow Mode did not start while the recorder waited";
    EXPECT_EQ(captures, 0);
    EXPECT_TRUE(window.keys.empty());

    // Not recording: the shortcut works in the application's own window too, once (the
    // system-wide monitor sees only other applications' typing).
    ASSERT_TRUE(press("alt+f", kFlowFired, 1, kFlowSkipped, 0));
    EXPECT_EQ(count("🌊 Flow hotkey triggered via Local monitor!"), 1u);
    EXPECT_EQ(count(kFlowSkipped), 0u);
    EXPECT_EQ(flows, 1);
    EXPECT_TRUE(window.keys.empty());
}

} // namespace
} // namespace jotwing
