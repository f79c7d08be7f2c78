#pragma once

#include "base/lifetime.h"
#include "base/log.h"
#include "base/published.h"
#include "base/subscription.h"
#include "capture/capture_engine.h"
#include "capture_window/waveform_view.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/floating_window.h"
#include "platform/main_queue.h"
#include "platform/microphone_permission.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// What the capture window view uses beside its capture engine; all of it outlives the view.
struct CaptureWindowViewServices {
    MainQueue& mainQueue;
    const Clock& clock;
    Log& log;
    const CalendarContext& calendar;
    MicrophonePermission& microphone;
    std::string homeDirectory; // written "~" where the window names a path
};

// The logic of the capture window's content: its view state, what happens when it appears and
// disappears, the focus rules, and saving or closing. The toolkit's view binds to the published
// state and calls the operations; the view acts on its own panel (`attachWindow`). Main thread
// only. The capture engine outlives the view.
class CaptureWindowView {
public:
    static constexpr double width = 580;
    static constexpr double heightWithHints = 240;
    static constexpr double heightPlain = 150;
    static constexpr double heightWithPill = 190;
    // The line that says why a save failed, under the field.
    static constexpr double failureRowHeight = 30;
    // A text of several lines (pasted, or long) lets the card grow by up to three more lines of
    // the field; beyond that the field scrolls.
    static constexpr double maxFieldExtraHeight = 3 * 23;
    static constexpr double largestHeight =
        std::max(heightWithHints, heightWithPill + maxFieldExtraHeight + failureRowHeight);

    static constexpr double focusDelay = 0.05;
    static constexpr double autoStartDelay = 0.1;
    static constexpr double submitSaveDelay = 0.1;
    static constexpr double closeDelay = 0.15;
    static constexpr double closeFadeSeconds = 0.1;
    static constexpr double screenshotFadeSeconds = 0.15;
    static constexpr double screenshotDelay = 0.2;

    static constexpr std::string_view promptText = "Speak or type your note";
    static constexpr std::string_view noMicrophoneText = "No microphone \u2014 type your note";
    static constexpr std::string_view noSpeechModelText = "No speech model \u2014 type your note";
    static constexpr std::string_view retryHintText = "Return tries again \u00b7 Esc discards";

    CaptureWindowView(CaptureEngine& captureEngine, const CaptureWindowViewServices& services);
    ~CaptureWindowView();
    CaptureWindowView(const CaptureWindowView&) = delete;
    CaptureWindowView& operator=(const CaptureWindowView&) = delete;

    // The panel that shows this view; set once by its controller.
    void attachWindow(FloatingWindow& window) { window_ = &window; }

    // Each time the panel comes on screen, and each time it is removed from it. Text that was
    // not saved stays for the next appearance; only a save and Escape discard it.
    void appear();
    void disappear();

    // The toolkit reports every move of the keyboard focus into or out of the text field here;
    // the logic moves it through `textFieldFocused`.
    void setTextFieldFocused(bool focused);
    // The toolkit reports how much taller than one line the field's text is laid out.
    void setTextFieldExtraHeight(double extra);

    void toggleRecording();
    // Return in the text field.
    void handleSubmit();
    // The confirm button (and a settled Return).
    void saveAndClose();
    // Escape and the cancel button.
    void closeCaptureWindow();

    CaptureEngine& captureEngine() { return engine_; }

    Published<bool> showParsedPill{false};
    Published<bool> showHints{true};
    Published<bool> textFieldFocused{false};
    // 190 with a parsed action, else 240 while the hints may show over an empty transcript, else
    // 150; a text of several lines adds the field's extra height (at most `maxFieldExtraHeight`).
    Published<double> windowHeight{heightWithHints};
    // The pill: the parsed action's one-line text and its symbol (empty without one).
    Published<std::string> pillText{std::string()};
    Published<std::string> pillSymbolName{std::string()};
    // The line beside the microphone while not recording: the prompt, or why speech is off.
    Published<std::string> statusText{std::string(promptText)};
    // A capture the user confirmed is being saved (the short wait after Return, the screenshot's
    // fade, delay and capture). Whoever quits the application waits until it turns false.
    Published<bool> saveInProgress{false};
    // Why the last save did not reach every place, in one line; empty when nothing failed.
    Published<std::string> failureText{std::string()};
    // Between `appear` and `disappear`.
    Published<bool> onScreen{false};

    WaveformView waveform;

    // The platform symbol of the pill: "bell.fill" for a reminder, else "photo.on.rectangle" when a
    // screenshot is wanted, else "note.text".
    static std::string_view pillSymbol(const ParsedAction& action);
    static double windowHeightFor(bool hasParsedAction, bool showHints, bool transcriptEmpty, bool failureShown = false);
    // The line for a save that missed a place: where the text is and where it is not, and why.
    // `reached`: every place it reached so far; paths under `home` are written "~/…".
    static std::string failureLine(const SaveOutcome& outcome, const std::vector<SavePlace>& reached,
                                   const std::string& home = {});

private:
    void updateHeight(bool hasParsedAction, bool transcriptEmpty);
    void autoStart(std::uint64_t presentation);
    // Starts recording when a microphone and a speech model are there; otherwise says so.
    void startRecordingIfPossible();
    void saveAndCloseNow();
    void saveWithScreenshot();
    void screenshotSaveDone(std::uint64_t presentation, const SaveOutcome& outcome);
    void close();
    void orderOutWindow();
    // The confirmed save is over; with `failed`, its text stays.
    void finishSave(bool failed);
    // After a save: true (and the window says why) when some place was missed.
    bool keptAfterFailure(const SaveOutcome& outcome);
    bool hasDraft() const;
    // The window goes with text that was not saved: it stays, recording ends.
    void keepDraft();

    CaptureEngine& engine_;
    MainQueue& mainQueue_;
    const Clock& clock_;
    Log& log_;
    const CalendarContext& calendar_;
    MicrophonePermission& microphone_;
    const std::string homeDirectory_;
    FloatingWindow* window_ = nullptr;

    bool focused_ = false;
    double fieldExtraHeight_ = 0;
    // Counts the appearances, so that delayed steps of an earlier one do nothing.
    std::uint64_t presentation_ = 0;
    // Return or the confirm button was accepted in this appearance: later presses are ignored.
    bool confirmed_ = false;
    bool submitPending_ = false;
    // The window went away while a save was under way: reset once it is done.
    bool resetWhenSaved_ = false;

    Subscription transcriptSub_;
    Subscription parsedSub_;
    Subscription recordingSub_;
    Lifetime lifetime_;
};

} // namespace jotwing
