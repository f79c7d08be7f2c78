// Flow Mode on sway (headless, as a throw-away user): the virtual keyboard types into a GTK entry
// and a Qt line edit, read back over AT-SPI; a focus moved to another window stops the run there;
// the caret position is the window-relative caret box plus sway's window origin.
#include "backends/desktop/atspi_accessibility_api.h"
#include "backends/wayland/sway_focus.h"
#include "backends/wayland/sway_window_origins.h"
#include "backends/wayland/virtual_keyboard_events.h"
#include "base/thread_serial_worker.h"
#include "flow/flow_mode_controller.h"
#include "flow/keyboard_simulator.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_clipboard.h"
#include "support/fakes/fake_audio_engine.h"
#include "support/fakes/fake_speech_recognizer.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/run_until.h"
#include "support/fixtures/type_on_worker.h"
#include "support/harness/accessible_desktop.h"
#include "support/harness/atspi_probe.h"
#include "support/harness/accessible_sway_desktop.h"
#include "support/harness/sanitizers.h"

#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace jotwing {
namespace {

using namespace std::chrono_literals;
using test::AtspiProbe;
using test::CapturedLog;

// Each test starts a target program in its own sway session, has text typed into it, and judges
// the run by the text the accessibility tree reports back as well as by the sender's own counts.
// The first and last tests drive the keyboard simulator directly; the two between them build a
// full controller, feed it transcripts from a fake recognizer and pump it under virtual time while
// a worker types. open() has to come first, since it records the process that later lookups
// search, and makeController() has to precede start() and waitForFocus(), which need the objects
// it builds.
const std::string mixed = "Hi Zoë — €5 ✓ 😀!";

// One program to type into: argv starts it, appId lets the test wait for its window to appear and
// to go, and field picks the text field out of its accessibility tree.
struct Target {
    std::string name;
    std::vector<std::string> argv;
    std::string appId;
    std::function<bool(const AtspiProbe::Node&)> field;
};

// The field is matched by role alone, so the match counts on the dialog having one node of the
// text role.
Target gtkEntry() {
    return {"GTK entry",
            {"zenity", "--entry", "--title", "Jotwing GTK", "--text", "Say something"},
            "zenity",
            [](const AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_TEXT; }};
}
// Matched by name because the same process also exposes a field named "other", which the focus
// test looks up through find().
Target qtLineEdit() {
    return {"Qt line edit", {test::AccessibleDesktop::textTargetProgram()}, "jotwing_text_target",
            [](const AtspiProbe::Node& n) { return n.name == "entry"; }};
}

class FlowModeSwayTest : public ::testing::Test {
protected:
    // The desktop comes first because the probe and the sway connection both talk to the session
    // it starts. A skip or a failed assertion here leaves later pointers null and skips the test
    // body, but TearDown still runs.
    void SetUp() override {
        if (test::underThreadSanitizer)
            GTEST_SKIP() << "Debian's GLib is not built with ThreadSanitizer, which then reports GDBus's own threads";
        desktop_ = std::make_unique<test::AccessibleSwayDesktop>("jwtest-vkbd");
        ASSERT_EQ(desktop_->failure(), "");
        probe_ = std::make_unique<AtspiProbe>();
        ASSERT_TRUE(probe_->ok()) << "the accessibility bus of the sway session is out of reach";
        focus_ = SwayFocus::connect();
        ASSERT_TRUE(focus_);
    }
    // The controller goes before the worker, keys and accessibility objects that it was given by
    // reference, and the desktop goes after the clients made here that are reset. Resetting a null
    // pointer does nothing, so this also serves tests that never built a controller.
    void TearDown() override {
        controller.reset();
        worker_.reset();
        keys_.reset();
        api_.reset();
        probe_.reset();
        desktop_.reset();
    }

    // Starts the application, waits until sway focuses it; its text field.
    std::optional<AtspiProbe::Node> open(const Target& target) {
        if (!desktop_->open(target.argv, target.appId)) return std::nullopt;
        // The process id is taken from the window sway has focused, so the search covers whichever
        // process owns that window.
        const auto node = focus_->focused();
        if (!node || !node->pid) return std::nullopt;
        pid_ = static_cast<pid_t>(*node->pid);
        return probe_->waitFor(pid_, target.field);
    }
    // Searches the process of the last successful open(); before that, pid_ is still 0.
    std::optional<AtspiProbe::Node> find(const std::function<bool(const AtspiProbe::Node&)>& match) {
        return probe_->waitFor(pid_, match);
    }
    test::SwaySession& sway() { return desktop_->sway(); }

    // The accessibility API, keyboard, worker and window origins are the real ones; the clock,
    // audio, recognizer, authorization, desktop and clipboard are fakes. All four real objects
    // must exist before create(), which receives references and a raw pointer to them.
    void makeController() {
        api_ = std::make_unique<AtspiAccessibilityAPI>(log);
        keys_ = std::make_unique<VirtualKeyboardEvents>(log);
        worker_ = std::make_unique<ThreadSerialWorker>();
        origins_ = std::make_unique<SwayWindowOrigins>(SwayFocus::connect(), log);
        controller = FlowModeController::create(FlowModeServices{time, log, audio, recognizers, authorization, *api_, *keys_,
                                                                 *worker_, desktop, std::string("app.jotwing.tests"),
                                                                 clipboard, origins_.get()});
    }
    // Polls against the real clock, because the focus change happens in another process that
    // virtual time does not move. The helper logs to quiet_, which keeps its lines out of the log
    // the tests inspect.
    bool waitForFocus(const std::string& title) {
        AccessibilityHelper helper(*api_, quiet_);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            api_->settle(5s);
            const auto info = helper.getFocusedElementInfo();
            if (info.role == "AXTextField" && info.title == title) return true;
        }
        return false;
    }
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
        return test::runMainQueueUntil(time, done, timeout);
    }


    std::unique_ptr<test::AccessibleSwayDesktop> desktop_;
    std::unique_ptr<AtspiProbe> probe_;
    std::unique_ptr<SwayFocus> focus_;
    // Written by open(), read by find().
    pid_t pid_ = 0;
    test::VirtualTime time;
    CapturedLog log;
    CapturedLog quiet_;
    test::FakeAudioEngineFactory audio;
    test::FakeSpeechRecognizerFactory recognizers;
    test::FakeSpeechAuthorization authorization;
    test::FakeDesktop desktop;
    test::FakeClipboard clipboard;
    std::unique_ptr<AtspiAccessibilityAPI> api_;
    std::unique_ptr<VirtualKeyboardEvents> keys_;
    std::unique_ptr<ThreadSerialWorker> worker_;
    std::unique_ptr<SwayWindowOrigins> origins_;
    std::shared_ptr<FlowModeController> controller; // goes first: its jobs need the worker and the keys
};

TEST_F(FlowModeSwayTest, MixedCharactersArriveIntactInAGtkEntryAndAQtLineEdit) {
    for (const Target& target : {gtkEntry(), qtLineEdit()}) {
        const auto field = open(target);
        ASSERT_TRUE(field) << target.name << "\n" << desktop_->transcripts();
        // A new keyboard for each target, so the upload count checked below belongs to this text
        // alone.
        VirtualKeyboardEvents events(log);
        ASSERT_TRUE(events.available());
        KeyboardSimulator simulator(events);
        const auto outcome = test::typeOnWorker(simulator, mixed);
        EXPECT_EQ(outcome.status, KeyEventStatus::posted) << target.name;
        // Comparing with mixed.size() would not do: these 16 characters take 26 bytes in UTF-8.
        EXPECT_EQ(outcome.posted, KeyboardSimulator::characterCount(mixed)) << target.name;
        // Posting a key does not mean the toolkit has handled it yet, so the text is awaited
        // rather than read once.
        EXPECT_EQ(probe_->waitForText(*field, mixed), mixed) << target.name;
        EXPECT_EQ(events.keymapUploads(), 1u) << target.name; // the whole text's keysyms at once
        desktop_->closeAll();
        // The next open() takes the focused window as its own, so the old one must be gone first.
        ASSERT_TRUE(sway().waitForNoWindow(target.appId)) << target.name;
    }
}

TEST_F(FlowModeSwayTest, ARevisedTranscriptIsCorrectedAndTheCaretIsPlacedFromSwaysWindowOrigin) {
    const auto field = open(qtLineEdit());
    ASSERT_TRUE(field);
    // Floating makes the window accept an absolute position; a tiled one is placed by the layout.
    // The title is part of the match because the program has a second window.
    ASSERT_TRUE(sway().swaymsg({"[app_id=jotwing_text_target title=\"Jotwing Text Target\"]", "floating enable,",
                                "move position 100 80"}).exitCode == 0);
    makeController();
    ASSERT_TRUE(waitForFocus("entry"));
    controller->start();
    ASSERT_TRUE(controller->state.get().is(FlowModeState::Case::listening)) << controller->state.get().description();
    // The second transcript keeps "hello wor" and ends one character shorter, so something must be
    // deleted; the third differs from the first letter on, so nothing typed before it can stay.
    for (const std::string transcript : {"hello world", "hello word", "the cap sat on Zoë's mat"}) {
        recognizers.recognizer->partial(transcript);
        std::string typed;
        // The predicate stores what it read, so a failure message shows the last text seen.
        EXPECT_TRUE(runUntil([&] { return (typed = probe_->text(*field).value_or("")) == transcript; }, 20s))
            << transcript << " / " << typed;
    }
    // The caret lies inside the window that sway placed; moving the window moves it as much.
    const auto window = focus_->focused();
    ASSERT_TRUE(window && window->isWindow());
    api_->settle(5s); // the caret after the last character
    // The indicator position is refreshed on virtual time, so one interval has to pass before it
    // is read.
    time.advance(FlowModeController::positionUpdateInterval);
    const auto before = controller->indicatorPosition.get();
    ASSERT_TRUE(before);
    EXPECT_GT(before->x, window->rect.x);
    EXPECT_LT(before->x, window->rect.x + window->rect.width);
    EXPECT_GT(before->y, window->rect.y - 20);
    EXPECT_LT(before->y, window->rect.y + window->rect.height);
    ASSERT_EQ(sway().swaymsg({"[title=\"Jotwing Text Target\"]", "move position 400 300"}).exitCode, 0);
    // Each pass lets accessibility events settle and then makes another position update due, until
    // the reported position differs from the old one.
    ASSERT_TRUE(runUntil([&] {
        api_->settle(5s);
        time.advance(FlowModeController::positionUpdateInterval);
        const auto now = controller->indicatorPosition.get();
        return now && *now != *before;
    }, 10s));
    const auto after = *controller->indicatorPosition.get();

    // Nothing is typed between the two readings, so the caret's offset inside the window cancels
    // out and the move remains: 400 - 100 = 300 across, 300 - 80 = 220 down.
    EXPECT_DOUBLE_EQ(after.x - before->x, 300);
    EXPECT_DOUBLE_EQ(after.y - before->y, 220);
    EXPECT_TRUE(controller->state.get().is(FlowModeState::Case::listening));
}

TEST_F(FlowModeSwayTest, FocusMovedToAnotherWindowStopsTheRunThere) {
    const auto entry = open(qtLineEdit());
    ASSERT_TRUE(entry);
    const auto other = find([](const AtspiProbe::Node& n) { return n.name == "other"; });
    ASSERT_TRUE(other);
    makeController();
    ASSERT_TRUE(waitForFocus("entry"));
    controller->start();
    ASSERT_TRUE(controller->state.get().is(FlowModeState::Case::listening));

    // The phrase has 44 characters, so the loop stops at 35 copies, 1540 characters. At 2 ms each
    // that is about 3 s of typing, long enough to move the focus in the middle.
    std::string longText;
    while (longText.size() < 1500) longText += "the quick brown fox jumps over the lazy dog ";
    recognizers.recognizer->partial(longText);
    time.runUntilIdle(); // the job is queued and types now, 2 ms a character

    // Forty characters prove that typing is under way before the focus moves; otherwise the test
    // could pass on a run that never began.
    const std::string before = probe_->waitForText(*entry, [](const std::string& t) { return t.size() >= 40; });
    ASSERT_GE(before.size(), 40u);
    ASSERT_EQ(sway().swaymsg({"[title=\"Jotwing Other Window\"]", "focus"}).exitCode, 0);
    ASSERT_TRUE(runUntil([&] { return controller->state.get().is(FlowModeState::Case::idle); }, 20s));

    EXPECT_TRUE(log.hasWarning("Focus moved to another window during Flow Mode - stopping"));
    const std::string typed = probe_->waitForText(*entry, [&](const std::string& t) { return t.size() < longText.size(); });
    EXPECT_LT(typed.size(), longText.size());
    // What did arrive must be an unbroken start of the text, with no character lost or changed
    // before the stop.
    EXPECT_EQ(longText.substr(0, typed.size()), typed);
    // sway cannot send a key to one window only: the one key stroke in flight when the focus moved
    // (between sway's answer to the check before it and the key) may land there, never more.
    const std::string reached = probe_->text(*other).value_or("?");
    EXPECT_LE(reached.size(), 1u) << reached;
}

// Typing runs on a second thread so that this one can end the compositor meanwhile. No controller
// is involved: the simulator's own outcome is under test.
TEST_F(FlowModeSwayTest, ACompositorGoneMidRunStopsTheRunAndSaysWhy) {
    const auto entry = open(qtLineEdit());
    ASSERT_TRUE(entry);
    VirtualKeyboardEvents events(log);
    KeyboardSimulator simulator(events);
    std::string longText;
    while (longText.size() < 1500) longText += "the quick brown fox jumps over the lazy dog ";
    // Written by the worker thread, so it may be read only after join().
    TypingOutcome outcome;
    std::thread worker([&] { outcome = test::typeOnWorker(simulator, longText); });
    const std::string before = probe_->waitForText(*entry, [](const std::string& t) { return t.size() >= 40; });
    // Not an ASSERT: returning here would destroy a thread that is still joinable, which
    // terminates the whole test program.
    EXPECT_GE(before.size(), 40u);
    sway().swaymsg({"exit"});
    worker.join();
    EXPECT_EQ(outcome.status, KeyEventStatus::unavailable);
    EXPECT_LT(outcome.posted, KeyboardSimulator::characterCount(longText));
    // Every character is accounted for, either posted or dropped, so a caller can tell how far the
    // text got.
    EXPECT_EQ(outcome.posted + outcome.dropped, KeyboardSimulator::characterCount(longText));
    EXPECT_TRUE(log.hasError("Typing stopped: the compositor"));
    // Nothing is sent again: the next run, on a compositor that is gone, types nothing.
    EXPECT_EQ(simulator.typeText("x").posted, 0u);
}

} // namespace
} // namespace jotwing
