/*
 * Drives Flow Mode against live GTK and Qt applications and judges it by what their fields hold. A
 * partial transcript goes from the recogniser to the controller, becomes X key events on a worker
 * thread, and is read back from the field by a separate AT-SPI probe. Accessibility and typing use
 * the real backends, while the controller's clock is virtual, so its ticks come when a test moves
 * that clock. Tests that start Flow Mode first wait until the accessibility backend sees the
 * intended field focused, because the focus reaches it from another process with some delay.
 */
#include "backends/desktop/atspi_accessibility_api.h"
#include "backends/desktop/file_audio_engine.h"
#include "backends/desktop/pocketsphinx_recognizer.h"
#include "backends/x11/xtest_keyboard_events.h"
#include "base/thread_serial_worker.h"
#include "flow/flow_mode_controller.h"
#include "flow/keyboard_simulator.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_audio_engine.h"
#include "support/fakes/fake_clipboard.h"
#include "support/fakes/fake_speech_recognizer.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/run_until.h"
#include "support/fixtures/type_on_worker.h"
#include "support/harness/accessible_desktop.h"
#include "support/harness/atspi_probe.h"
#include "support/harness/sanitizers.h"

#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace jotwing {
namespace {

using namespace std::chrono_literals;
using test::AccessibleDesktop;
using test::AtspiProbe;
using test::CapturedLog;
using test::ProcessGroup;
using test::FakeAudioEngineFactory;
using test::FakeSpeechRecognizerFactory;
using test::FakeDesktop;
using test::VirtualTime;

const std::string goForward = "/usr/share/pocketsphinx/test/data/goforward.raw";
// Covers UTF-8 lengths from one to four bytes: "H" takes one, "ë" two, "€" three and "😀" four.
// Code that handles single bytes, or assumes that a character fits in 16 bits, breaks this text.
const std::string mixed = "Hi Zoë — €5 ✓ 😀!";

// An application to type into, and how to find its text field.
struct Target {
    std::string name;
    std::vector<std::string> argv;
    // Must match the title the program gives its window, since this is how the window is found
    // after the launch.
    std::string windowTitle;
    // Tells the wanted element from the others in the same application's accessibility tree.
    std::function<bool(const AtspiProbe::Node&)> field;
};

// The entry is found by its role, so the dialog must show no other element with the text role
// ahead of it.
Target gtkEntry() {
    return {"GTK entry",
            {"zenity", "--entry", "--title", "Jotwing GTK", "--text", "Say something"},
            "Jotwing GTK",
            [](const AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_TEXT; }};
}
// Here the name is needed: the same program also has "password" and "other" fields, which a match
// by role could pick instead.
Target qtLineEdit() {
    return {"Qt line edit", {AccessibleDesktop::textTargetProgram()}, "Jotwing Text Target",
            [](const AtspiProbe::Node& n) { return n.name == "entry"; }};
}
// The name is captured by value, so the returned predicate stays usable after the argument is
// gone.
std::function<bool(const AtspiProbe::Node&)> named(const std::string& name) {
    return [name](const AtspiProbe::Node& n) { return n.name == name; };
}

// Gives each test a desktop of its own, with helpers to open applications, build a controller and
// wait. The helpers that look for elements use the application launched last, so a test with
// several must mind the order in which it opens them.
class FlowModeDesktopTest : public ::testing::Test {
protected:
    void SetUp() override { startDesktop(true); }
    // The skips and fatal assertions return from this function only. That is enough because SetUp
    // does nothing after the call, and GoogleTest doesn't run the test body once SetUp has skipped
    // or failed.
    void startDesktop(bool accessibilityOn) {
        if (test::underThreadSanitizer)
            GTEST_SKIP() << "Debian's GLib is not built with ThreadSanitizer, which then reports GDBus's own threads";
        if (!AccessibleDesktop::available()) GTEST_SKIP() << "the desktop test programs are not installed";
        desktop_ = std::make_unique<AccessibleDesktop>(accessibilityOn);
        ASSERT_EQ(desktop_->failure(), "");
        probe_ = std::make_unique<AtspiProbe>();
        ASSERT_TRUE(probe_->ok());
    }

    // Starts the application with its window focused; its text field.
    std::optional<AtspiProbe::Node> open(const Target& target) {
        // Kept even when a later step fails, so the process stays owned by the fixture and ends
        // with it.
        apps_.push_back(desktop_->launch(target.argv));
        const auto window = desktop_->waitForWindow(target.windowTitle);
        if (!window || !desktop_->focusWindow(*window)) return std::nullopt;
        // The search is tied to the new process, so a like-named element of another application
        // can't match.
        return probe_->waitFor(apps_.back()->pid(), target.field);
    }
    std::optional<AtspiProbe::Node> find(const std::function<bool(const AtspiProbe::Node&)>& match) {
        return probe_->waitFor(apps_.back()->pid(), match);
    }

    // Needs the desktop from startDesktop. Tests with fakes keep their own reference to the
    // recogniser factory, through which they later feed transcripts.
    void makeController(AudioEngineFactory& audio, SpeechRecognizerFactory& recognizers) {
        api_ = std::make_unique<AtspiAccessibilityAPI>(log);
        keys_ = std::make_unique<XTestKeyboardEvents>(log);
        worker_ = std::make_unique<ThreadSerialWorker>();
        controller = FlowModeController::create(FlowModeServices{time, log, audio, recognizers, authorization, *api_, *keys_,
                                                                 *worker_, desktop, std::string("app.jotwing.tests"), clipboard});
    }

    // Waits until the accessibility backend sees the focus on an element of `role` (or, with a
    // title, on that element).
    bool waitForFocus(const std::string& role, const std::optional<std::string>& title = std::nullopt) {
        // Logs to quiet_, so that warnings raised by this polling don't end up in the log that the
        // tests check for the controller's own warnings.
        AccessibilityHelper helper(*api_, quiet_);
        // Real time, not the virtual clock: the focus change comes from another process, and
        // nothing here moves the virtual clock.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            api_->settle(5s);
            const auto info = helper.getFocusedElementInfo();
            if (info.role == role && (!title || info.title == title)) return true;
        }
        return false;
    }

    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
        return test::runMainQueueUntil(time, done, timeout);
    }
    // Compares only the start of a line, for messages whose ending varies, such as the reason
    // after "Typing stopped: ".
    bool logged(const std::string& prefix) const {
        for (const auto& line : log.lines())
            if (line.starts_with(prefix)) return true;
        return false;
    }

    // Dictation of the recording through the real recogniser into `target`.
    void dictateInto(const Target& target) {
        const auto field = open(target);
        ASSERT_TRUE(field) << target.name;
        FileAudioEngineFactory audio(goForward, FileAudioEngine::Options{2.0, 1.5});
        PocketsphinxRecognizerFactory recognizers(time);
        makeController(audio, recognizers);
        ASSERT_TRUE(waitForFocus("AXTextField")) << target.name;

        // The recogniser gives its final result only when the audio ends, which a stop does not
        // wait for: the recording's text is known, and what is typed must end up equal to it.
        const std::string recognised = "go forward ten meters";
        // Keeps each non-empty transcript in order: the last one decides when dictation is
        // complete, and the whole list explains a failure.
        std::vector<std::string> heard;
        // The subscription lasts as long as `sub`. It is declared after `heard`, so it is
        // destroyed first and the callback can't write to a dead vector.
        auto sub = controller->recentTranscript.subscribeChanges([&](const std::string& t) {
            if (!t.empty()) heard.push_back(t);
        });
        controller->start();
        ASSERT_TRUE(controller->state.get().is(FlowModeState::Case::listening)) << target.name;

        std::string typed;
        const bool done = runUntil([&] {
            // The field is queried only once the transcript is complete. Until then `typed` stays
            // as it was, so an empty field in the failure message can also mean that the full
            // transcript never came.
            if (heard.empty() || heard.back() != recognised) return false;
            typed = probe_->text(*field).value_or("");
            return typed == recognised;
        });
        std::string transcripts;
        for (const auto& t : heard) transcripts += "\n  " + t;
        ASSERT_TRUE(done) << target.name << ": field \"" << typed << "\", transcripts:" << transcripts;
        EXPECT_TRUE(controller->state.get().is(FlowModeState::Case::listening)) << target.name;
        controller->stop();
    }


    // Members are destroyed from the bottom up, so the controller and its backends go first, then
    // the applications, then the probe, and the desktop they all ran on goes last.
    std::unique_ptr<AccessibleDesktop> desktop_;
    std::unique_ptr<AtspiProbe> probe_;
    // In launch order; open() and find() work on the last one.
    std::vector<std::unique_ptr<ProcessGroup>> apps_;
    VirtualTime time;
    CapturedLog log;
    CapturedLog quiet_;
    OfflineSpeechAuthorization authorization;
    FakeDesktop desktop;
    test::FakeClipboard clipboard;
    std::unique_ptr<AtspiAccessibilityAPI> api_;
    std::unique_ptr<XTestKeyboardEvents> keys_;
    std::unique_ptr<ThreadSerialWorker> worker_;
    std::shared_ptr<FlowModeController> controller; // goes first: its jobs need the worker and the keys
};

// Both the recogniser's model and the recording are needed, and they come in separate packages.
bool recordingAvailable() {
    return PocketsphinxRecognizer::modelAvailable(JOTWING_POCKETSPHINX_MODELDIR) && ::access(goForward.c_str(), R_OK) == 0;
}

TEST_F(FlowModeDesktopTest, DictationArrivesInAGtkEntry) {
    if (!recordingAvailable()) GTEST_SKIP() << "pocketsphinx-en-us or pocketsphinx-testdata is not installed";
    dictateInto(gtkEntry());
}

TEST_F(FlowModeDesktopTest, DictationArrivesInAQtLineEdit) {
    if (!recordingAvailable()) GTEST_SKIP() << "pocketsphinx-en-us or pocketsphinx-testdata is not installed";
    dictateInto(qtLineEdit());
}

TEST_F(FlowModeDesktopTest, ARevisedTranscriptIsCorrectedByBackspaces) {
    const auto field = open(gtkEntry());
    ASSERT_TRUE(field);
    FakeAudioEngineFactory audio;
    FakeSpeechRecognizerFactory recognizers;
    makeController(audio, recognizers);
    ASSERT_TRUE(waitForFocus("AXTextField"));
    controller->start();
    ASSERT_TRUE(controller->state.get().is(FlowModeState::Case::listening));
    // Each step is a different kind of edit. "hello world" and "hello word" share "hello wor", so
    // only "ld" has to give way to "d"; "the cat sat" shares no beginning with the text before it;
    // the last step only deletes, back past the two-byte "ë".
    for (const std::string transcript : {"hello world", "hello word", "the cat sat", "the cap sat on Zoë's mat", "the cap"}) {
        recognizers.recognizer->partial(transcript);
        std::string typed;
        // Waits for the field to match before the next transcript is sent, so every revision
        // starts from a known text. `typed` is assigned inside the predicate to let the message
        // show the last reading.
        EXPECT_TRUE(runUntil([&] { return (typed = probe_->text(*field).value_or("")) == transcript; }, 20s))
            << transcript << " / " << typed;
    }
}

TEST_F(FlowModeDesktopTest, MixedCharactersArriveIntactOnUsAndGermanLayouts) {
    // The layouts put characters on different keys: the key that gives "z" on the German one gives
    // "y" on the US one.
    for (const std::string layout : {"us", "de"}) {
        ASSERT_TRUE(desktop_->setLayout(layout));
        for (const Target& target : {gtkEntry(), qtLineEdit()}) {
            const auto field = open(target);
            ASSERT_TRUE(field) << layout << " " << target.name;
            // Made anew for each target, after the layout is set. This test types through the
            // simulator directly, without a controller.
            XTestKeyboardEvents events(log);
            KeyboardSimulator simulator(events);
            const auto outcome = test::typeOnWorker(simulator, mixed);
            EXPECT_EQ(outcome.status, KeyEventStatus::posted);
            EXPECT_EQ(probe_->waitForText(*field, mixed), mixed) << layout << " " << target.name;
            // Ends the application before the next is launched: the second layout opens windows
            // with the same titles, and a leftover one could be found instead.
            apps_.clear();
        }
    }
}

TEST_F(FlowModeDesktopTest, FocusMovedToAButtonStopsFlowModeAtTheNextTick) {
    ASSERT_TRUE(open(qtLineEdit()));
    FakeAudioEngineFactory audio;
    FakeSpeechRecognizerFactory recognizers;
    makeController(audio, recognizers);
    ASSERT_TRUE(waitForFocus("AXTextField", "entry"));
    controller->start();
    ASSERT_TRUE(controller->state.get().is(FlowModeState::Case::listening));

    const auto button = find(named("button"));
    ASSERT_TRUE(button && probe_->grabFocus(*button));
    // The backend must have seen the button before the clock moves, or the tick could still find
    // the text field focused and Flow Mode would go on.
    ASSERT_TRUE(waitForFocus("AXButton"));
    EXPECT_TRUE(controller->state.get().is(FlowModeState::Case::listening)); // no tick yet
    time.advance(FlowModeController::positionUpdateInterval);
    EXPECT_EQ(controller->state.get(), FlowModeState::idle());
    EXPECT_TRUE(log.hasWarning("Focus lost during Flow Mode"));
}

TEST_F(FlowModeDesktopTest, APasswordFieldIsOnlyWarnedAbout) {
    ASSERT_TRUE(open(qtLineEdit()));
    FakeAudioEngineFactory audio;
    FakeSpeechRecognizerFactory recognizers;
    makeController(audio, recognizers);
    const auto password = find(named("password"));
    ASSERT_TRUE(password && probe_->grabFocus(*password));
    // The title matters here: "entry" has the same role, so a wait for the role alone could
    // succeed before the focus has moved.
    ASSERT_TRUE(waitForFocus("AXTextField", "password"));
    controller->start();
    EXPECT_TRUE(controller->state.get().is(FlowModeState::Case::listening));
    EXPECT_TRUE(log.hasWarning("Focused element is a password field"));
    // Cleared so that the second check proves the tick warned again, rather than finding the
    // warning from the start.
    log.clear();
    time.advance(FlowModeController::positionUpdateInterval);
    EXPECT_TRUE(controller->state.get().is(FlowModeState::Case::listening));
    EXPECT_TRUE(log.hasWarning("Focused element is a password field"));
}

TEST_F(FlowModeDesktopTest, FocusMovedToAnotherWindowStopsTheRunThere) {
    const auto entry = open(qtLineEdit());
    ASSERT_TRUE(entry);
    // This field is in a second window of the same application, so the process stays the same and
    // only the window tells the two apart.
    const auto other = find(named("other"));
    ASSERT_TRUE(other);
    const auto otherWindow = desktop_->waitForWindow("Jotwing Other Window");
    ASSERT_TRUE(otherWindow);
    FakeAudioEngineFactory audio;
    FakeSpeechRecognizerFactory recognizers;
    makeController(audio, recognizers);
    ASSERT_TRUE(waitForFocus("AXTextField", "entry"));
    controller->start();
    ASSERT_TRUE(controller->state.get().is(FlowModeState::Case::listening));

    // The sentence has 44 characters, so the loop stops at 35 copies, 1540 characters. At 2 ms
    // each that is about three seconds of typing, long enough to move the focus in the middle.
    std::string longText;
    while (longText.size() < 1500) longText += "the quick brown fox jumps over the lazy dog ";
    recognizers.recognizer->partial(longText);
    time.runUntilIdle(); // the job is queued and types now, 2 ms a character

    // Proves that typing is under way before the focus moves; otherwise the run could be stopped
    // before its first character and the checks below would show little.
    const std::string before = probe_->waitForText(*entry, [](const std::string& t) { return t.size() >= 40; });
    ASSERT_GE(before.size(), 40u);
    ASSERT_TRUE(desktop_->focusWindow(*otherWindow));
    ASSERT_TRUE(runUntil([&] { return controller->state.get().is(FlowModeState::Case::idle); }, 20s));

    EXPECT_TRUE(logged("⚠️ Typing stopped: "));
    EXPECT_TRUE(log.hasWarning("Focus moved to another window during Flow Mode - stopping"));
    const std::string typed = probe_->text(*entry).value_or("");
    EXPECT_LT(typed.size(), longText.size());
    // What did arrive must be an unbroken beginning of the text, with nothing dropped or out of
    // order. The text is plain ASCII, so cutting by bytes can't split a character.
    EXPECT_EQ(longText.substr(0, typed.size()), typed);
    // The "?" makes an unreadable field fail the check instead of passing as an empty one.
    EXPECT_EQ(probe_->text(*other).value_or("?"), ""); // nothing reached the other window
}

// A session whose accessibility bus is off until the user (or Jotwing, asked) switches it on.
class FlowModeAfterSwitchOnTest : public FlowModeDesktopTest {
protected:
    // Replaces the base SetUp rather than adding to it, so only one desktop is started, with
    // accessibility off.
    void SetUp() override { startDesktop(false); }
};

// Jotwing was started before anything used the accessibility bus (its registry not even running)
// and the bus is switched on later: every move of the focus reaches it from then on, not only
// the first one its own look found.
TEST_F(FlowModeAfterSwitchOnTest, EveryFocusMoveIsSeenWhenJotwingStartedBeforeTheBusWasOn) {
    FakeAudioEngineFactory audio;
    FakeSpeechRecognizerFactory recognizers;
    // Must come before enableAccessibility: a backend that exists before the bus is on is the case
    // under test. Flow Mode itself is never started here.
    makeController(audio, recognizers);
    ASSERT_TRUE(desktop_->enableAccessibility());
    // The Qt target's field is named "entry"; the GTK one is not.
    const auto focusedOn = [&](bool qt) {
        AccessibilityHelper helper(*api_, quiet_);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            api_->settle(5s);
            const auto info = helper.getFocusedElementInfo();
            // The comparison with `qt` works both ways: true asks for a field titled "entry",
            // false for a text field with any other title. waitForFocus can't express the second.
            if (info.role == "AXTextField" && (info.title == "entry") == qt) return true;
        }
        return false;
    };
    // The order counts: index 1 is the Qt target, which the `i == 1` below relies on.
    const Target targets[] = {gtkEntry(), qtLineEdit()};
    std::vector<unsigned long> windows;
    for (const Target& target : targets) {
        apps_.push_back(desktop_->launch(target.argv));
        const auto window = desktop_->waitForWindow(target.windowTitle);
        ASSERT_TRUE(window) << target.name;
        windows.push_back(*window);
    }
    // Back and forth: each move is a focus event; no look through the tree finds it.
    for (int round = 0; round < 2; ++round) {
        // Gives four moves: GTK, Qt, GTK, Qt. The second round returns to fields that were already
        // focused once, so a backend that notices only the first focus fails there.
        for (std::size_t i = 0; i < windows.size(); ++i) {
            SCOPED_TRACE(targets[i].name + ", round " + std::to_string(round));
            ASSERT_TRUE(desktop_->focusWindow(windows[i]));
            EXPECT_TRUE(focusedOn(i == 1));
        }
    }
}

} // namespace
} // namespace jotwing
