/*
 * Drives FlowModeController through fakes of the recogniser, audio engine, accessibility tree,
 * keyboard and clipboard. Starting checks the focused element, begins recording and queues the
 * opening of a typing session on the worker. A transcript then passes through the main queue,
 * becomes an edit against the transcript before it, and is typed by a worker job; a job that fails
 * posts back to the main queue, which stops the mode. Both queues are run by hand, so the order in
 * which a test runs f.time and f.worker decides which event overtakes which.
 */
#include "flow/flow_mode_controller.h"
#include "support/fakes/fake_accessibility_api.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_audio_engine.h"
#include "support/fakes/fake_clipboard.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_keyboard_events.h"
#include "support/fakes/fake_speech_recognizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::FakeAccessibilityAPI;
using test::FakeAudioEngineFactory;
using test::FakeClipboard;
using test::FakeElement;
using test::FakeFoundation;
using test::FakeKeyboardEvents;
using test::FakeSpeechAuthorization;
using test::FakeSpeechRecognizerFactory;
using test::FakeDesktop;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

using Case = FlowModeState::Case;

// Whole log lines, compared exactly, so a change of wording in the controller has to be followed
// here.
const char* const starting = "🌊 Starting Flow Mode...";
const char* const startedOk = "✅ Flow Mode started successfully";
const char* const stopping = "🛑 Stopping Flow Mode...";
const char* const stoppedOk = "✅ Flow Mode stopped";
const char* const focusLost = "⚠️ Focus lost during Flow Mode";

// Keeps the calls in order as short texts. Coordinates are cut to whole numbers, so a move to
// 332.5,417 is recorded as "move 332,417"; the exact point has to be read from indicatorPosition.
class RecordingIndicator final : public FlowIndicator {
public:
    void show(std::optional<AXPoint> at) override { calls.push_back(at ? "show " + text(*at) : "show none"); }
    void hide() override { calls.push_back("hide"); }
    void updatePosition(AXPoint at) override { calls.push_back("move " + text(at)); }
    static std::string text(AXPoint p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }
    std::vector<std::string> calls;
};

// Arranges everything a start needs: permission, a focused text field and a caret at 300,400. A
// test then spoils the one condition it is about.
struct Fixture {
    FakeFoundation f;
    FakeAudioEngineFactory audio;
    FakeSpeechRecognizerFactory recognizers;
    FakeSpeechAuthorization authorization;
    FakeAccessibilityAPI api;
    FakeKeyboardEvents keys;
    FakeDesktop desktop;
    FakeClipboard clipboard;
    std::shared_ptr<FakeElement> field = api.element("field");
    // The fixture owns the indicator and the controller refers to it weakly, so resetting this
    // pointer takes it away.
    std::shared_ptr<RecordingIndicator> indicator = std::make_shared<RecordingIndicator>();
    // Declared last, so it is destroyed first, while the services it was built with are still
    // there.
    std::shared_ptr<FlowModeController> controller;

    Fixture() {
        api.trusted = true;
        api.setProbe(AXError::success);
        field->set(AXAttribute::role, std::string("AXTextField"));
        caretAt(300, 400);
        api.focus(field);
        controller = FlowModeController::create(FlowModeServices{f.time, f.log, audio, recognizers, authorization, api,
                                                                 keys, f.worker, desktop, f.bundle.identifier, clipboard});
        controller->setIndicatorController(indicator);
        // Drops what construction logged, so that checks on the first line or on the whole log
        // begin with the test's own actions.
        f.log.clear();
    }
    // The caret box's top centre lands at (x, y + 10); the indicator point is then (x, y).
    void caretAt(double x, double y) {
        field->set(AXAttribute::selectedTextRange, AXRange{0, 0});
        // For caretAt(300, 400) the box starts at 299,410 and is 2 wide: its centre is 300, its
        // top 410, and ten above that is 400. It is filed under the selected range set in the line
        // before, so the two must agree.
        field->boundsForRange[{0, 0}] = AXCopyResult{AXError::success, AXRect{x - 1, y + 10, 2, 16}};
    }
    void focusButton() {
        auto button = api.element("button");
        button->set(AXAttribute::role, std::string("AXButton"));
        api.focus(button);
    }
    // Also runs the worker, so the session is open and the lock taken when this returns. Their
    // calls stay recorded in keys, so a test that compares calls has to clear them first.
    FlowModeController& listening() {
        controller->start();
        EXPECT_TRUE(controller->state.get().is(Case::listening));
        f.worker.runAll(); // the target lock
        f.log.clear();
        return *controller;
    }
    // A result from the recogniser, carried through the main queue and the typing worker.
    void hear(const std::string& text, bool final = false) {
        if (final) recognizers.recognizer->final(text);
        else recognizers.recognizer->partial(text);
        // The order matters: the main queue turns the result into a typing job, the worker types
        // it, and the second run of the main queue delivers what the job posted back, such as a
        // stop after a failure.
        f.time.runUntilIdle();
        f.worker.runAll();
        f.time.runUntilIdle();
    }
    bool recording() const { return audio.engine->running; }
};

TEST(FlowModeController, StartsListeningBesideTheCaret) {
    Fixture t;
    t.controller->start();
    EXPECT_EQ(t.controller->state.get(), FlowModeState::listening());
    EXPECT_EQ(t.controller->indicatorPosition.get(), (AXPoint{300, 400}));
    EXPECT_TRUE(t.recording());
    EXPECT_THAT(t.indicator->calls, ElementsAre("show 300,400"));
    EXPECT_EQ(t.f.log.lines().front(), starting);
    EXPECT_EQ(t.f.log.lines().back(), startedOk);
    // The state is listening before this runs; opening the session and locking wait for the
    // worker.
    t.f.worker.runAll();
    // The desktop's typing session opens, and typing goes to the window focused now.
    EXPECT_THAT(t.keys.calls(), ElementsAre("open", "lock"));
}

TEST(FlowModeController, StartOnAButtonIsAnErrorForTwoSeconds) {
    Fixture t;
    t.focusButton();
    std::vector<FlowModeState> states;
    // Reports changes and not the present value, so the list begins with activating and has no
    // idle before it.
    auto sub = t.controller->state.subscribeChanges([&](const FlowModeState& s) { states.push_back(s); });
    t.controller->start();
    const auto refused = FlowModeState::error("Not a text field (button)");
    EXPECT_EQ(t.controller->state.get(), refused);
    EXPECT_THAT(t.f.log.lines(), ElementsAre(starting, "❌ Flow Mode validation failed: Not a text field (button)"));
    EXPECT_FALSE(t.recording());
    EXPECT_THAT(t.indicator->calls, IsEmpty());
    // A refused start must not have queued the opening of a typing session.
    EXPECT_EQ(t.f.worker.pending(), 0u);

    // Toggling during the two seconds only logs.
    t.f.log.clear();
    t.f.time.advance(1.9);
    // At 1.9 of the 2 seconds, toggle() and start() log one line each, while stop() leaves both
    // the error and the log alone.
    t.controller->toggle();
    t.controller->start();
    t.controller->stop();
    EXPECT_EQ(t.controller->state.get(), refused);
    EXPECT_THAT(t.f.log.lines(), ElementsAre("⚠️ Flow mode already active, state: Error: Not a text field (button)",
                                             "⚠️ Flow mode already active, state: Error: Not a text field (button)"));
    // Completes the two seconds counted from the refusal; the calls in between have not lengthened
    // them.
    t.f.time.advance(0.1);
    EXPECT_EQ(t.controller->state.get(), FlowModeState::idle());
    EXPECT_THAT(states, ElementsAre(FlowModeState::activating(), refused, FlowModeState::idle()));
}

TEST(FlowModeController, RefusalTexts) {
    struct Row {
        std::string name;
        std::function<void(Fixture&)> arrange;
        std::string message;
    };
    const std::vector<Row> cases = {
        {"no permission",
         [](Fixture& t) {
             t.api.trusted = false;
             t.api.setProbe(AXError::apiDisabled);
         },
         "Accessibility is off"},
        {"nothing focused", [](Fixture& t) { t.api.systemWide->fail(AXAttribute::focusedUIElement, AXError::noValue); },
         "No text field has the focus"},
        {"no typing on this display", [](Fixture& t) { t.keys.isAvailable = false; },
         "Typing into other applications is not available in this session"},
    };
    for (const auto& c : cases) {
        Fixture t;
        c.arrange(t);
        // Availability follows the keyboard alone: without the accessibility permission it is
        // still true, and the start is what gets refused.
        EXPECT_EQ(t.controller->isAvailable(), t.keys.isAvailable);
        t.controller->start();
        EXPECT_EQ(t.controller->state.get(), FlowModeState::error(c.message)) << c.name;
        EXPECT_THAT(t.f.log.lines(), Contains("❌ Flow Mode validation failed: " + c.message)) << c.name;
        EXPECT_TRUE(t.f.log.hasError("Flow Mode validation failed: " + c.message)) << c.name;
        EXPECT_FALSE(t.recording()) << c.name;
        t.f.time.advance(2.0);
        EXPECT_EQ(t.controller->state.get(), FlowModeState::idle()) << c.name;
    }
}

TEST(FlowModeController, TypesTheDifferenceOfEveryTranscript) {
    Fixture t;
    t.listening();
    struct Step {
        std::string transcript;
        std::vector<std::string> run; // the job's events, pauses left out
        std::string field;
    };
    // An edit keeps the common beginning. From "hello world" to "hello word" that is "hello wor",
    // so two characters are erased in one job and "d" is typed in a second. Repeating a transcript
    // makes no job. The steps build on each other, so their order matters.
    const std::vector<Step> steps = {
        {"hello", {"begin", "down 4", "up 4", "down 14", "up 14", "down 37", "up 37", "down 37", "up 37", "down 31", "up 31", "end"}, "hello"},
        {"hello wor", {"begin", "down 49", "up 49", "down 13", "up 13", "down 31", "up 31", "down 15", "up 15", "end"}, "hello wor"},
        {"hello world", {"begin", "down 37", "up 37", "down 2", "up 2", "end"}, "hello world"},
        {"hello world", {}, "hello world"},
        {"hello word", {"begin", "down 51", "up 51", "down 51", "up 51", "end", "begin", "down 2", "up 2", "end"}, "hello word"},
        // An empty transcript erases nothing; the next one is typed in full after the existing text.
        {"", {}, "hello word"},
        {"and more", {"begin", "down 0", "up 0", "down 45", "up 45", "down 2", "up 2", "down 49", "up 49", "down 46", "up 46",
                      "down 31", "up 31", "down 15", "up 15", "down 14", "up 14", "end"}, "hello wordand more"},
    };
    for (const auto& step : steps) {
        t.keys.clearCalls();
        t.hear(step.transcript);
        std::vector<std::string> run;
        // Pauses are left out, so the timing between strokes can change without touching the
        // table.
        for (const auto& c : t.keys.calls())
            if (!c.starts_with("pause")) run.push_back(c);
        EXPECT_EQ(run, step.run) << step.transcript;
        EXPECT_EQ(t.keys.field(), step.field) << step.transcript;
        EXPECT_EQ(t.controller->recentTranscript.get(), step.transcript);
    }
    // The final result, equal to the last partial, types nothing.
    t.keys.clearCalls();
    t.hear("and more", true);
    EXPECT_THAT(t.keys.calls(), IsEmpty());
    // A final result ends neither the listening nor the session.
    EXPECT_THAT(t.f.log.lines(), Not(Contains(stopping)));
}

TEST(FlowModeController, EditsQueueBehindARunningJobAndAreComputedAgainstTheTranscript) {
    Fixture t;
    t.listening();
    // Three results arrive before the worker runs anything: each edit is computed against the
    // transcript before it, not against what the field holds yet.
    for (const char* text : {"go", "go for", "go forward"}) {
        t.recognizers.recognizer->partial(text);
        t.f.time.runUntilIdle();
    }
    // The jobs are "go", " for" and "ward". Worked out against the field, which is still empty,
    // they would have given "gogo forgo forward".
    EXPECT_EQ(t.f.worker.pending(), 3u);
    EXPECT_EQ(t.keys.field(), "");
    t.f.worker.runAll();
    EXPECT_EQ(t.keys.field(), "go forward");
}

TEST(FlowModeController, StopEndsEverythingAndLaterJobsTypeNothing) {
    Fixture t;
    t.listening();
    t.hear("one");
    t.recognizers.recognizer->partial("one two");
    t.f.time.runUntilIdle(); // queued, not yet run
    t.controller->stop();
    EXPECT_EQ(t.controller->state.get(), FlowModeState::idle());
    EXPECT_FALSE(t.recording());
    EXPECT_THAT(t.indicator->calls, ElementsAre("show 300,400", "hide"));
    EXPECT_EQ(t.controller->recentTranscript.get(), "");
    EXPECT_EQ(t.controller->audioLevel.get(), 0.0f);
    EXPECT_EQ(t.f.log.lines().front(), stopping);
    EXPECT_EQ(t.f.log.lines().back(), stoppedOk);

    // Starting again before the worker caught up: the old job belongs to the earlier run.
    t.controller->start();
    // Runs the leftover job for "one two" together with the work of the stop and the new start.
    // The old job has to notice that its run is over, or " two" would follow "one".
    t.f.worker.runAll();
    EXPECT_EQ(t.keys.field(), "one");
    EXPECT_EQ(t.keys.locks(), 1); // unlocked at the stop, locked again at the start
    // What is typed now starts from nothing: the earlier text stays where it is.
    t.hear("three");
    EXPECT_EQ(t.keys.field(), "onethree");

    // The timer ended with the stop: no validation runs in idle.
    t.controller->stop();
    t.f.log.clear();
    // Validation reads accessibility attributes, so a count that stands still for five seconds,
    // worth ten ticks, shows that the timer is gone.
    const int calls = t.api.copyCalls;
    t.f.time.advance(5.0);
    EXPECT_EQ(t.api.copyCalls, calls);
    // Stop in idle does nothing.
    t.controller->stop();
    EXPECT_THAT(t.f.log.lines(), IsEmpty());
}

TEST(FlowModeController, ResultsAfterTheStopAreIgnored) {
    Fixture t;
    t.listening();
    // The result is posted to the main queue, and the stop comes before that queue runs, so the
    // update has to find out for itself that the mode is over.
    t.recognizers.recognizer->partial("late");
    t.controller->stop(); // the posted update runs after the stop
    t.f.time.runUntilIdle();
    t.f.worker.runAll();
    EXPECT_EQ(t.keys.field(), "");
}

TEST(FlowModeController, FocusLostOnATimerTickStops) {
    Fixture t;
    t.listening();
    t.focusButton();
    // Focus is checked on a half second tick and not at the moment it moves, so at 0.49 the mode
    // still listens.
    t.f.time.advance(0.49);
    EXPECT_TRUE(t.controller->state.get().is(Case::listening));
    t.f.time.advance(0.01);
    EXPECT_EQ(t.controller->state.get(), FlowModeState::idle());
    EXPECT_THAT(t.f.log.lines(), ElementsAre(focusLost, stopping, "🛑 Recording stopped and cleaned up", stoppedOk));
}

TEST(FlowModeController, APasswordFieldKeepsListeningWithAWarningPerTick) {
    Fixture t;
    t.listening();
    // The role is still that of a text field and the subrole alone says password. One second holds
    // two ticks, hence two equal warnings.
    t.field->set(AXAttribute::subrole, std::string("AXSecureTextField"));
    t.f.time.advance(1.0);
    EXPECT_TRUE(t.controller->state.get().is(Case::listening));
    EXPECT_THAT(t.f.log.lines(), ElementsAre("⚠️ Warning: Focused element is a password field",
                                             "⚠️ Warning: Focused element is a password field"));
}

TEST(FlowModeController, TheIndicatorFollowsTheCaretBeyondTwentyPoints) {
    Fixture t;
    t.listening();
    struct Step {
        double x, y;
        std::optional<AXPoint> expected;
    };
    // Distance is a straight line from the point last shown, not from the previous caret: 12
    // across and 16 down from 300,400 is exactly 20 and stays, 12 and 17 is about 20.8 and moves.
    // The third step is again exactly 20, now from 312,417.
    const std::vector<Step> steps = {
        {312, 416, AXPoint{300, 400}}, // 20 points exactly: stays
        {312, 417, AXPoint{312, 417}}, // beyond: moves
        {332, 417, AXPoint{312, 417}},
        {332.5, 417, AXPoint{332.5, 417}},
    };
    for (const auto& s : steps) {
        t.caretAt(s.x, s.y);
        t.f.time.advance(0.5);
        EXPECT_EQ(t.controller->indicatorPosition.get(), s.expected) << s.x << "," << s.y;
    }
    EXPECT_THAT(t.indicator->calls, ElementsAre("show 300,400", "move 312,417", "move 332,417"));

    // No caret position on a tick: the indicator stays.
    t.field->boundsForRange.clear();
    t.field->fail(AXAttribute::position, AXError::noValue);
    t.f.time.advance(0.5);
    EXPECT_EQ(t.controller->indicatorPosition.get(), (AXPoint{332.5, 417}));
}

TEST(FlowModeController, WithoutACaretAtStartTheFirstMoveIsMeasuredFromTheOrigin) {
    Fixture t;
    t.field->boundsForRange.clear();
    t.field->fail(AXAttribute::position, AXError::noValue);
    t.controller->start();
    EXPECT_EQ(t.controller->indicatorPosition.get(), std::nullopt);
    EXPECT_THAT(t.indicator->calls, ElementsAre("show none"));
    // The field's own position stands in for the missing caret. With no earlier point, 0,0 is the
    // start of the measurement: 12 and 16 make 20, 12 and 17 about 20.8.
    t.field->set(AXAttribute::position, AXPoint{12, 16}); // 20 from the origin: stays
    t.f.time.advance(0.5);
    EXPECT_EQ(t.controller->indicatorPosition.get(), std::nullopt);
    t.field->set(AXAttribute::position, AXPoint{12, 17});
    t.f.time.advance(0.5);
    EXPECT_EQ(t.controller->indicatorPosition.get(), (AXPoint{12, 17}));
}

TEST(FlowModeController, OnlyThisApplicationsDeactivationStops) {
    Fixture t;
    t.listening();
    // Neither another application nor one without an identifier counts; the match is with the
    // identifier the controller was built with.
    t.desktop.deactivate(std::string("org.example.Other"));
    t.desktop.deactivate(std::nullopt);
    EXPECT_TRUE(t.controller->state.get().is(Case::listening));
    t.desktop.deactivate(t.f.bundle.identifier);
    EXPECT_EQ(t.controller->state.get(), FlowModeState::idle());
    EXPECT_EQ(t.f.log.lines().front(), "⚠️ App deactivated during Flow Mode - stopping");
    // In idle it is ignored.
    t.f.log.clear();
    t.desktop.deactivate(t.f.bundle.identifier);
    EXPECT_THAT(t.f.log.lines(), IsEmpty());
}

TEST(FlowModeController, TypingThatFindsAnotherWindowFocusedStopsFlowMode) {
    struct Row {
        KeyEventStatus status;
        std::string line;
        LogLevel level; // a stop the user caused is handled; a failure to type loses the text
    };
    const std::vector<Row> cases = {
        {KeyEventStatus::focusChanged, "⚠️ Focus moved to another window during Flow Mode - stopping", LogLevel::warning},
        {KeyEventStatus::modifiersHeld, "⚠️ Modifier keys held too long during Flow Mode - stopping", LogLevel::warning},
        {KeyEventStatus::unavailable, "❌ Typing failed during Flow Mode - stopping", LogLevel::error},
    };
    for (const auto& c : cases) {
        Fixture t;
        t.listening();
        t.hear("go");
        t.keys.failFrom = 4; // "go", a space, "f", then the focus is elsewhere
        t.keys.failure = c.status;
        t.hear("go forward");
        EXPECT_EQ(t.keys.field(), "go f");
        EXPECT_EQ(t.controller->state.get(), FlowModeState::idle());
        // Strokes count from 0 over the whole test, so "go" took 0 and 1. The edit " forward" has
        // eight: the space and the "f" go through as 2 and 3, and the other six are dropped, the
        // failed one included.
        EXPECT_THAT(t.f.log.lines(), Contains("⚠️ Typing stopped: 6 key strokes dropped"));
        EXPECT_THAT(t.f.log.lines(), Contains(c.line));
        EXPECT_EQ(t.f.log.levelOf(c.line), c.level);
        EXPECT_THAT(t.f.log.lines(), Contains(stoppedOk));
    }
}

TEST(FlowModeController, WhatTheDesktopRefusesOrCannotTypeStopsWithTheReasonShown) {
    struct Row {
        const char* name;
        KeyEventStatus status;
        bool clipboardTakes;
        std::string shown;
        std::optional<std::string> onClipboard;
    };
    // The untyped rest goes to the clipboard when the layout lacks a character, but not when the
    // desktop refuses or ends typing. If the clipboard does not take it, the message names the
    // text that was lost.
    const std::vector<Row> cases = {
        {"refused mid-run", KeyEventStatus::refused, true, "The desktop did not allow typing", std::nullopt},
        {"session closed", KeyEventStatus::sessionClosed, true, "The desktop ended typing", std::nullopt},
        {"not in the layout", KeyEventStatus::notInLayout, true,
         "“orward” was put on the clipboard: paste it with Ctrl+V", "orward"},
        {"clipboard refuses", KeyEventStatus::notInLayout, false, "The keyboard layout cannot type “orward”", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture t;
        t.clipboard.refuses = !c.clipboardTakes;
        t.listening();
        t.hear("go");
        t.keys.failFrom = 4; // "go", a space, "f", then the "o" fails
        t.keys.failure = c.status;
        t.hear("go forward");
        EXPECT_EQ(t.keys.field(), "go f"); // nothing typed twice, nothing after the failure
        EXPECT_EQ(t.controller->state.get(), FlowModeState::error(c.shown));
        EXPECT_EQ(t.clipboard.contents, c.onClipboard);
        EXPECT_FALSE(t.recording());
        // The stop leaves the closing of the session to the worker, so that has to run before the
        // sessions are counted.
        t.f.worker.runAll();
        EXPECT_EQ(t.keys.sessions(), 0); // the session ended with the stop
        // Later results type nothing, and the reason goes after its two seconds.
        t.hear("go forward now");
        EXPECT_EQ(t.keys.field(), "go f");
        t.f.time.advance(FlowModeController::errorResetDelay);
        EXPECT_EQ(t.controller->state.get(), FlowModeState::idle());
    }
}

TEST(FlowModeController, ASessionTheDesktopRefusesAtStartTypesNothing) {
    struct Row {
        KeyEventStatus status;
        std::optional<std::string> shown; // none: back to idle at once
        std::string line;
    };
    // The first two put the reason in the error state; an unavailable keyboard goes straight to
    // idle and leaves its reason in the log.
    const std::vector<Row> cases = {
        {KeyEventStatus::refused, "The desktop did not allow typing", "⚠️ The desktop did not allow typing - stopping Flow Mode"},
        {KeyEventStatus::sessionClosed, "The desktop ended typing",
         "⚠️ The desktop ended the typing session during Flow Mode - stopping"},
        {KeyEventStatus::unavailable, std::nullopt, "❌ Typing failed during Flow Mode - stopping"},
    };
    for (const auto& c : cases) {
        Fixture t;
        t.keys.openStatus = c.status;
        t.controller->start();
        // A result heard while the desktop still asks waits behind the opening, then types nothing.
        t.recognizers.recognizer->partial("hello");
        t.f.time.runUntilIdle();
        // This run fails to open the session, and the waiting job types nothing. The main queue
        // then carries out the stop, and the second run of the worker unlocks and closes.
        t.f.worker.runAll();
        t.f.time.runUntilIdle();
        t.f.worker.runAll();
        EXPECT_EQ(t.keys.field(), "");
        EXPECT_THAT(t.keys.calls(), ElementsAre("open", "unlock", "close")); // never locked, never typed
        EXPECT_EQ(t.controller->state.get(), c.shown ? FlowModeState::error(*c.shown) : FlowModeState::idle());
        EXPECT_THAT(t.f.log.lines(), Contains(c.line));
    }
}

TEST(FlowModeController, TheSessionClosesWhenFlowModeStops) {
    Fixture t;
    t.listening();
    EXPECT_EQ(t.keys.sessions(), 1);
    t.keys.clearCalls();
    // While listening, toggle() acts as a stop. The worker then undoes the start in reverse: the
    // lock is released before the session closes.
    t.controller->toggle();
    t.f.worker.runAll();
    EXPECT_THAT(t.keys.calls(), ElementsAre("unlock", "close"));
    EXPECT_EQ(t.keys.sessions(), 0);
}

TEST(FlowModeController, AFailedEraseDropsTheTextAfterItToo) {
    Fixture t;
    t.listening();
    t.hear("hello world");
    t.keys.failFrom = 11; // the first backspace
    t.hear("hello word");
    EXPECT_EQ(t.keys.field(), "hello world");
    // "hello world" took strokes 0 to 10, so 11 is the first erase. Two erases and the "d" are
    // dropped; typing the "d" regardless would leave "hello worldd".
    EXPECT_THAT(t.f.log.lines(), Contains("⚠️ Typing stopped: 3 key strokes dropped"));
    EXPECT_EQ(t.controller->state.get(), FlowModeState::idle());
}

TEST(FlowModeController, ATypingFailureOfAnEarlierRunLeavesTheNewOneAlone) {
    Fixture t;
    t.listening();
    t.keys.failFrom = 0;
    t.recognizers.recognizer->partial("old");
    t.f.time.runUntilIdle();
    // Runs the typing job alone and leaves the main queue waiting, so that the stop it posted is
    // still on its way when the mode is stopped and started again.
    t.f.worker.runNext(); // fails, and posts its stop
    t.controller->stop();
    t.keys.failFrom.reset();
    t.controller->start();
    // The old stop arrives now, during the second run, and has to be recognised as belonging to
    // the first.
    t.f.time.runUntilIdle();
    EXPECT_TRUE(t.controller->state.get().is(Case::listening));
}

TEST(FlowModeController, ALockThatFailsStopsFlowMode) {
    Fixture t;
    // Here the session opens and the step after it fails, which must end the mode just as a failed
    // key stroke does.
    t.keys.lockStatus = KeyEventStatus::unavailable;
    t.controller->start();
    t.f.worker.runAll();
    t.f.time.runUntilIdle();
    EXPECT_EQ(t.controller->state.get(), FlowModeState::idle());
    EXPECT_THAT(t.f.log.lines(), Contains("❌ Typing failed during Flow Mode - stopping"));
}

TEST(FlowModeController, MirrorsTheAudioLevel) {
    Fixture t;
    t.listening();
    std::vector<float> levels;
    auto sub = t.controller->audioLevel.subscribeChanges([&](const float& v) { levels.push_back(v); });
    // A steady 0.1 lies at 20 times log10 of 0.1, or -20 dB, and is expected as a level of 0.6.
    t.audio.engine->deliver(std::vector<float>(1024, 0.1f)); // -20 dBFS
    t.f.time.runUntilIdle();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NEAR(levels[0], 0.6f, 1e-4);
    t.controller->toggle();
    EXPECT_EQ(t.controller->audioLevel.get(), 0.0f);
}

TEST(FlowModeController, WorksWithoutAnIndicatorAndStopsWhenDestroyed) {
    Fixture t;
    t.indicator.reset(); // the weak reference expires
    t.listening();
    t.hear("hi");
    // Destruction has to do the work of stop(): the log must show that both the recording and the
    // mode have ended.
    t.controller.reset(); // its speech engine, and the audio engine with it, are gone now
    EXPECT_THAT(t.f.log.lines(), Contains(stoppedOk));
    EXPECT_THAT(t.f.log.lines(), Contains("🛑 Recording stopped and cleaned up"));
    // The unlock was queued while the controller was going away, so the job must not need the
    // controller to run.
    t.f.worker.runAll(); // the unlock still reaches the keyboard
    EXPECT_EQ(t.keys.locks(), 0);
    // Long enough for ten ticks: a timer still bound to the controller would reach into a
    // destroyed object here.
    t.f.time.advance(5.0); // nothing left that refers to the controller
}

} // namespace
} // namespace jotwing
