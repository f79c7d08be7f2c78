#pragma once

#include "base/lifetime.h"
#include "base/log.h"
#include "base/published.h"
#include "base/subscription.h"
#include "flow/accessibility_helper.h"
#include "flow/flow_indicator.h"
#include "flow/flow_mode_state.h"
#include "flow/keyboard_simulator.h"
#include "input/speech_engine.h"
#include "platform/accessibility_api.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/keyboard_events.h"
#include "platform/main_queue.h"
#include "platform/serial_worker.h"
#include "platform/window_origins.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace jotwing {

// What a Flow Mode controller is built from. Everything here outlives the controller; the typing
// worker and the keyboard events also outlive every job the controller gave the worker.
struct FlowModeServices {
    MainQueue& mainQueue;
    Log& log;
    AudioEngineFactory& audioEngines;
    SpeechRecognizerFactory& recognizers;
    SpeechAuthorization& speechAuthorization;
    AccessibilityAPI& accessibility;
    KeyboardEvents& keyboardEvents;
    SerialWorker& typingWorker; // runs the typing jobs one at a time, off the main thread
    Desktop& desktop;
    std::optional<std::string> bundleIdentifier; // this application's, to recognise its deactivation
    Clipboard& clipboard; // takes text the keyboard layout cannot type
    // Where the accessibility interface's positions are relative to their window: the windows'
    // origins. None: they are screen positions.
    WindowOrigins* windowOrigins = nullptr;
};

// Flow Mode: live dictation typed into the text field that has the keyboard focus in any
// application. Checks the focus before it starts, listens through a speech engine of its own,
// types the difference between each transcript and the last as backspaces and characters on the
// typing worker, keeps the indicator beside the caret, and stops when the focus is lost, when
// this application is deactivated, when typing finds another window focused, or on `toggle`.
// The desktop's typing session (which may ask the user) is opened on the typing worker when it
// starts listening and closed when it stops; a session refused or ended by the desktop, and text
// the keyboard layout cannot type (left on the clipboard), stop it with the reason shown.
// Main thread only. Made through `create`, because posted work holds it weakly.
class FlowModeController : public std::enable_shared_from_this<FlowModeController> {
public:
    static std::shared_ptr<FlowModeController> create(const FlowModeServices& services);
    ~FlowModeController();
    FlowModeController(const FlowModeController&) = delete;
    FlowModeController& operator=(const FlowModeController&) = delete;

    void start();
    void stop();
    void toggle();

    // Whether typing into other applications works on this display at all; without it `start`
    // refuses and the menu offers no Flow Mode.
    bool isAvailable() const;
    // Why not, in a few words for the user.
    std::string unavailableReason() const { return keyboardEvents_.unavailableReason(); }

    // The indicator registers itself; held weakly, the controller works without it.
    void setIndicatorController(std::weak_ptr<FlowIndicator> indicator) { indicatorController_ = std::move(indicator); }

    // Turns one transcript into a typing job against the transcript typed before.
    void processTranscript(const std::string& text);

    Published<FlowModeState> state{FlowModeState::idle()};
    Published<std::string> recentTranscript{std::string()};
    Published<float> audioLevel{0.0f};
    Published<std::optional<AXPoint>> indicatorPosition{std::nullopt};

    SpeechEngine& speechEngine() { return *speechEngine_; }

    static constexpr double positionUpdateInterval = 0.5;
    static constexpr double errorResetDelay = 2.0;
    static constexpr double indicatorMoveThreshold = 20.0;

private:
    // What the typing jobs share with the controller. `session` is the run of Flow Mode that may
    // type now (0: none); a job of an earlier run types nothing.
    struct Typing {
        Typing(KeyboardEvents& events, Log& l) : simulator(events), log(l) {}
        KeyboardSimulator simulator;
        Log& log;
        std::atomic<std::uint64_t> session{0};
        // Worker: typing of `run` failed; the jobs queued behind it type nothing, even before
        // the main thread hears of it.
        void endSession(std::uint64_t run) { session.compare_exchange_strong(run, 0); }
    };

    explicit FlowModeController(const FlowModeServices& services);
    void setupSubscriptions();
    void setupAppActivationObserver(Desktop& desktop);
    void fail(const std::optional<std::string>& message);
    // `error` with `message`, back to `idle` after `errorResetDelay`.
    void showError(const std::string& message);
    void handleTranscriptUpdate(const std::string& text);
    void startPositionUpdates();
    void updateIndicatorPosition();
    void handleDeactivation(const std::optional<std::string>& bundleIdentifier);
    // Main thread: a typing job of `session` could not post its key strokes; `untyped` is the
    // rest of its text from the first character the layout lacks.
    void typingStopped(std::uint64_t session, KeyEventStatus status, const std::string& untyped = {});
    // Stops and shows `reason` for the error state's moment.
    void stopShowing(const std::string& reason);
    std::shared_ptr<FlowIndicator> indicator() const { return indicatorController_.lock(); }

    MainQueue& mainQueue_;
    Log& log_;
    KeyboardEvents& keyboardEvents_;
    SerialWorker& typingWorker_;
    Clipboard& clipboard_;
    std::optional<std::string> bundleIdentifier_;
    std::unique_ptr<SpeechEngine> speechEngine_;
    AccessibilityHelper accessibilityHelper_;
    std::shared_ptr<Typing> typing_;
    std::string lastTypedText_;
    std::uint64_t sessions_ = 0;
    Subscription audioLevelCancellable_;
    std::optional<TimerHandle> positionUpdateTimer_;
    Subscription appActivationObserver_;
    std::weak_ptr<FlowIndicator> indicatorController_;
};

} // namespace jotwing
