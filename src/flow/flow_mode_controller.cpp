/*
 * Turns live transcripts into key strokes for the text field that has the focus, with decisions on
 * the main thread and typing on a serial worker. `start` checks the focus, takes a new session
 * number and queues the job that opens and locks the typing target before any edit can be queued.
 * Transcripts pass through `handleTranscriptUpdate` to `processTranscript`, which queues the
 * difference from the text before. The session number in the shared `Typing` links both threads: a
 * job types only if its own number is still the current one when it begins. A job that fails
 * clears the number on the worker, then reports to `typingStopped` on the main thread.
 */
#include "flow/flow_mode_controller.h"

#include <cmath>
#include <utility>

namespace jotwing {

namespace {

// Gives the log line for a status that ended typing; `unavailable` and `posted` have no wording of
// their own and share the general failure text.
const char* stopReason(KeyEventStatus status) {
    switch (status) {
    case KeyEventStatus::focusChanged: return "⚠️ Focus moved to another window during Flow Mode - stopping";
    case KeyEventStatus::modifiersHeld: return "⚠️ Modifier keys held too long during Flow Mode - stopping";
    case KeyEventStatus::refused: return "⚠️ The desktop did not allow typing - stopping Flow Mode";
    case KeyEventStatus::sessionClosed: return "⚠️ The desktop ended the typing session during Flow Mode - stopping";
    case KeyEventStatus::notInLayout: return "⚠️ Text the keyboard layout cannot type during Flow Mode - stopping";
    case KeyEventStatus::unavailable:
    case KeyEventStatus::posted: break;
    }
    return "❌ Typing failed during Flow Mode - stopping";
}

} // namespace

// Works in two steps because `weak_from_this` yields nothing until a `shared_ptr` owns the object,
// so the constructor could not make these subscriptions itself.
std::shared_ptr<FlowModeController> FlowModeController::create(const FlowModeServices& services) {
    std::shared_ptr<FlowModeController> controller(new FlowModeController(services));
    controller->setupSubscriptions(); // they hold the controller weakly, through its shared ownership
    controller->setupAppActivationObserver(services.desktop);
    return controller;
}

// `Typing` gets shared ownership of its own, so that a job that has begun on the worker can keep
// the simulator alive while the controller is destroyed.
FlowModeController::FlowModeController(const FlowModeServices& s)
    : mainQueue_(s.mainQueue),
      log_(s.log),
      keyboardEvents_(s.keyboardEvents),
      typingWorker_(s.typingWorker),
      clipboard_(s.clipboard),
      bundleIdentifier_(s.bundleIdentifier),
      speechEngine_(std::make_unique<SpeechEngine>(s.audioEngines, s.recognizers, s.speechAuthorization, s.mainQueue, s.log)),
      accessibilityHelper_(s.accessibility, s.log, s.windowOrigins),
      typing_(std::make_shared<Typing>(s.keyboardEvents, s.log)) {}

// `stop` does its work only in a running state. By this time the weak pointers held by posted work
// no longer lock, so late callbacks do nothing.
FlowModeController::~FlowModeController() {
    stop();
    appActivationObserver_.cancel();
    typing_->session = 0;
}

// Lets the engine's results reach the controller only while it lives. Since a final result takes
// the same path as a partial one, a last correction is typed as one more difference.
void FlowModeController::setupSubscriptions() {
    const std::weak_ptr<FlowModeController> weak = weak_from_this();
    audioLevelCancellable_ = speechEngine_->audioLevel.subscribe([weak](const float& level) {
        if (auto self = weak.lock()) self->audioLevel = level;
    });
    const auto update = [weak](const std::string& text) {
        if (auto self = weak.lock()) self->handleTranscriptUpdate(text);
    };
    speechEngine_->onTranscriptUpdate = update;
    speechEngine_->onRecordingComplete = update; // a final result is treated like a partial one
}

// Passes on the deactivation of whichever application the desktop reports; `handleDeactivation`
// picks out this one.
void FlowModeController::setupAppActivationObserver(Desktop& desktop) {
    const std::weak_ptr<FlowModeController> weak = weak_from_this();
    appActivationObserver_ = desktop.observeDeactivation([weak](const std::optional<std::string>& bundleIdentifier) {
        if (auto self = weak.lock()) self->handleDeactivation(bundleIdentifier);
    });
}

bool FlowModeController::isAvailable() const { return keyboardEvents_.available(); }

// In the error state this goes to `start`, which only logs and returns, so a toggle has no effect
// until the error has been reset.
void FlowModeController::toggle() {
    if (state.get().is(FlowModeState::Case::activating) || state.get().is(FlowModeState::Case::listening)) stop();
    else start();
}

void FlowModeController::fail(const std::optional<std::string>& message) {
    log_.error("❌ Flow Mode validation failed: " + message.value_or("Unknown error"));
    showError(message.value_or("Cannot start Flow Mode"));
}

// The delayed reset is the way out of the error state: `start` refuses there and `stop` returns at
// once. So no new run can begin before the reset, and the reset cannot cut one off.
void FlowModeController::showError(const std::string& message) {
    state = FlowModeState::error(message);
    const std::weak_ptr<FlowModeController> weak = weak_from_this();
    mainQueue_.postAfter(errorResetDelay, [weak] {
        if (auto self = weak.lock()) self->state = FlowModeState::idle();
    });
}

// Leaves `activating` either for `error` through `fail` or for `listening` at the end. Both checks
// come before anything is queued or recorded, so a refusal has nothing to undo.
void FlowModeController::start() {
    if (!state.get().is(FlowModeState::Case::idle)) {
        log_.debug("⚠️ Flow mode already active, state: " + state.get().description());
        return;
    }
    log_.info("🌊 Starting Flow Mode...");
    state = FlowModeState::activating();

    if (!keyboardEvents_.available()) {
        fail("Typing into other applications is not available in this session");
        return;
    }
    const FocusValidationResult result = accessibilityHelper_.validateFocusedElement();
    if (!result.isValid) {
        fail(result.errorMessage);
        return;
    }

    // Assigned even when the caret is unknown, which drops the position of an earlier run and lets
    // the indicator use its fallback place.
    indicatorPosition = result.caretPosition;
    lastTypedText_.clear();
    recentTranscript = std::string();

    // Typed text goes only to the window that has the focus now.
    const std::uint64_t session = ++sessions_;
    // Must be set before the job is submitted: the worker may run the job at once, and it gives up
    // when the numbers differ.
    typing_->session = session;
    const std::weak_ptr<FlowModeController> weak = weak_from_this();
    // Opening the session may wait for the user's answer, hence the worker. The edits queue behind
    // this job, so none is typed before the target is locked.
    typingWorker_.submit([typing = std::weak_ptr<Typing>(typing_), session, weak, &queue = mainQueue_] {
        auto t = typing.lock();
        if (!t || t->session != session) return;
        KeyEventStatus status = t->simulator.openSession();
        if (status == KeyEventStatus::posted) status = t->simulator.lockTarget();
        if (status == KeyEventStatus::posted) return;
        // Clears the session here rather than on the main thread, so edits already waiting on the
        // worker type nothing while the report is under way.
        t->endSession(session);
        queue.post([weak, session, status] {
            if (auto self = weak.lock()) self->typingStopped(session, status);
        });
    });

    // Recording does not wait for the worker to open the session. Transcripts count only from the
    // next line on, because `handleTranscriptUpdate` ignores them in any state but `listening`.
    speechEngine_->startRecording();
    state = FlowModeState::listening();
    startPositionUpdates();
    if (auto shown = indicator()) shown->show(indicatorPosition.get());
    log_.info("✅ Flow Mode started successfully");
}

// Does nothing when idle or showing an error, so the several causes of a stop may call it one
// after another.
void FlowModeController::stop() {
    if (!state.get().is(FlowModeState::Case::activating) && !state.get().is(FlowModeState::Case::listening)) return;
    log_.info("🛑 Stopping Flow Mode...");
    speechEngine_->stopRecording();
    positionUpdateTimer_.reset();
    if (auto shown = indicator()) shown->hide();

    // Cleared before the cleanup is queued, so edits still waiting ahead of it return without
    // typing. An edit that has already passed its session check runs to its end.
    typing_->session = 0;
    // Held strongly: the lock ends even when the controller goes first. The worker runs this
    // before the lock of any later start.
    typingWorker_.submit([typing = typing_] {
        // Undoes the steps of `start` in reverse order. This job is queued for each run that
        // stops, even one whose session was refused or never opened, so both calls must cope with
        // that.
        typing->simulator.unlockTarget();
        typing->simulator.closeSession();
    });

    state = FlowModeState::idle();
    lastTypedText_.clear();
    recentTranscript = std::string();
    audioLevel = 0.0f;
    log_.info("✅ Flow Mode stopped");
}

// Hands the text on through the main queue instead of typing it inside the engine's callback.
void FlowModeController::handleTranscriptUpdate(const std::string& text) {
    if (!state.get().is(FlowModeState::Case::listening)) return;
    const std::weak_ptr<FlowModeController> weak = weak_from_this();
    mainQueue_.post([weak, text] {
        auto self = weak.lock();
        if (!self) return;
        self->recentTranscript = text;
        self->processTranscript(text);
    });
}

// Each edit is computed against the text the edit before it will leave, so edits must run in the
// order they were queued. For example, an edit with a `deleteCount` of 2 and the text "see" posts
// two backspaces, then types three characters.
void FlowModeController::processTranscript(const std::string& text) {
    if (text == lastTypedText_) return;
    // An empty transcript deletes nothing from the field. It only forgets what was typed, so the
    // next transcript is typed in full after it.
    if (text.empty()) {
        lastTypedText_.clear();
        return;
    }
    KeyboardEdit edit = KeyboardSimulator::calculateDiff(lastTypedText_, text);
    const std::uint64_t session = typing_->session;
    const std::weak_ptr<FlowModeController> weak = weak_from_this();
    typingWorker_.submit([typing = std::weak_ptr<Typing>(typing_), session, weak, &queue = mainQueue_,
                          edit = std::move(edit)] {
        auto t = typing.lock();
        // The test for 0 is needed besides the comparison: an edit made after a stop carries 0,
        // which would match the cleared session and be typed.
        if (!t || session == 0 || t->session != session) return;
        // With nothing to delete this initial value is what the test below sees, so typing relies
        // on its status being `posted`.
        TypingOutcome outcome;
        std::size_t dropped = 0;
        std::string untyped;
        if (edit.deleteCount > 0) {
            outcome = t->simulator.deleteCharacters(edit.deleteCount);
            dropped = outcome.dropped;
        }
        if (outcome.status == KeyEventStatus::posted) {
            if (!edit.textToType.empty()) {
                outcome = t->simulator.typeText(edit.textToType);
                dropped = outcome.dropped;
                // Keeps the rest of the text from the first character the layout lacks: when
                // "Hello " is posted from "Hello ☃ there", `untyped` is "☃ there".
                if (outcome.status == KeyEventStatus::notInLayout)
                    untyped = KeyboardSimulator::charactersFrom(edit.textToType, outcome.posted);
            }
        } else {
            // After a failed deletion the new text is not tried, since it would land behind
            // characters that should be gone. It counts as lost too: 2 dropped backspaces and
            // "see" make 5.
            dropped += KeyboardSimulator::characterCount(edit.textToType);
        }
        if (outcome.status == KeyEventStatus::posted) return;
        t->endSession(session);
        t->log.warning("⚠️ Typing stopped: " + std::to_string(dropped) + " key strokes dropped");
        queue.post([weak, session, status = outcome.status, untyped = std::move(untyped)] {
            if (auto self = weak.lock()) self->typingStopped(session, status, untyped);
        });
    });
    // Recorded when the edit is queued, not when it is typed. A failure ends the run, and the next
    // `start` clears this text.
    lastTypedText_ = text;
}

// Both tests are needed: the number turns away a report from an earlier run, and the state one
// that arrives after a stop, since `sessions_` keeps its value then.
void FlowModeController::typingStopped(std::uint64_t session, KeyEventStatus status, const std::string& untyped) {
    // That run of Flow Mode is over (the typing already stopped itself, on the worker).
    if (session != sessions_ || !state.get().is(FlowModeState::Case::listening)) return;
    const bool handled = status != KeyEventStatus::unavailable && status != KeyEventStatus::posted;
    log_.write(handled ? LogLevel::warning : LogLevel::error, stopReason(status));
    switch (status) {
    case KeyEventStatus::refused: stopShowing("The desktop did not allow typing"); return;
    case KeyEventStatus::sessionClosed: stopShowing("The desktop ended typing"); return;
    case KeyEventStatus::notInLayout:
        // What is left of the edit goes on the clipboard whole: pasted at the caret it completes
        // the text, and nothing is typed twice, since Flow Mode types no more.
        if (!untyped.empty() && clipboard_.setString(untyped)) {
            log_.info("📋 " + std::to_string(KeyboardSimulator::characterCount(untyped)) +
                      " character(s) the keyboard layout lacks were put on the clipboard");
            stopShowing("“" + untyped + "” was put on the clipboard: paste it with Ctrl+V");
        } else {
            log_.error("❌ Could not put the text the keyboard layout lacks on the clipboard");
            stopShowing("The keyboard layout cannot type “" + untyped + "”");
        }
        return;
    // These end the run without a message to the user; the reason is only logged.
    case KeyEventStatus::focusChanged:
    case KeyEventStatus::modifiersHeld:
    case KeyEventStatus::unavailable:
    case KeyEventStatus::posted: break;
    }
    stop();
}

// The order matters: `stop` ends in `idle` and would wipe out the message, and if the error came
// first it would return at once and leave the recording running.
void FlowModeController::stopShowing(const std::string& reason) {
    stop();
    showError(reason);
}

void FlowModeController::startPositionUpdates() {
    const std::weak_ptr<FlowModeController> weak = weak_from_this();
    positionUpdateTimer_ = mainQueue_.scheduleRepeating(positionUpdateInterval, [weak] {
        if (auto self = weak.lock()) self->updateIndicatorPosition();
    });
}

// Serves two purposes at each tick: it moves the indicator and notices that the focus has left a
// text input, which ends the run. A valid focus without a caret position leaves the indicator
// where it is.
void FlowModeController::updateIndicatorPosition() {
    if (!state.get().is(FlowModeState::Case::listening)) return;
    const FocusValidationResult result = accessibilityHelper_.validateFocusedElement();
    if (!result.isValid) {
        log_.warning("⚠️ Focus lost during Flow Mode");
        stop();
        return;
    }
    if (!result.caretPosition) return;
    const AXPoint next = *result.caretPosition;
    const AXPoint old = indicatorPosition.get().value_or(AXPoint{});
    // The distance is measured from the last position accepted, so small steps add up. From (100,
    // 200) to (112, 216) is exactly 20 and moves nothing; (113, 216) is about 20.6 and does. A
    // missing old position counts as (0, 0).
    if (std::hypot(next.x - old.x, next.y - old.y) > indicatorMoveThreshold) {
        indicatorPosition = next;
        if (auto shown = indicator()) shown->updatePosition(next);
    }
}

// Other applications' deactivations are ignored, because Flow Mode types into them. The
// identifiers are compared as optionals, so two absent ones match.
void FlowModeController::handleDeactivation(const std::optional<std::string>& bundleIdentifier) {
    if (!state.get().is(FlowModeState::Case::activating) && !state.get().is(FlowModeState::Case::listening)) return;
    if (bundleIdentifier != bundleIdentifier_) return;
    log_.warning("⚠️ App deactivated during Flow Mode - stopping");
    stop();
}

} // namespace jotwing
