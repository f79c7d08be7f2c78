/*
 * Runs the capture HUD from its appearance to a saved action: it mirrors the engine's transcript,
 * parsed action and recording state into published values, starts recording by itself, and saves,
 * fades out and resets once the user confirms. presentation_ grows with each appear; the delayed
 * focus, recording start and closing compare it with the number they captured, so that those of an
 * earlier showing leave the new one alone. confirmed_ lets one confirmation through per showing,
 * while saveInProgress and resetWhenSaved_ put off a reset that would take the record from a
 * pending save.
 */
#include "hud/hud_view.h"

#include "platform/utf8.h"

namespace jotwing {

namespace {
const char* boolText(bool value) { return value ? "true" : "false"; }
} // namespace

HUDView::HUDView(CaptureEngine& captureEngine, const HUDViewServices& s)
    : waveform(s.mainQueue), engine_(captureEngine), mainQueue_(s.mainQueue), clock_(s.clock), log_(s.log),
      calendar_(s.calendar), microphone_(s.microphone) {
    transcriptSub_ = engine_.transcript.subscribeChanges([this](const std::string& text) {
        // Set before updateHeight, which reads showHints: the other way round the height would
        // follow the previous text.
        showHints = text.empty();
        updateHeight(engine_.parsedAction.get().has_value(), text.empty());
    });
    parsedSub_ = engine_.parsedAction.subscribeChanges([this](const std::optional<ParsedAction>& action) {
        pillText = action ? action->displayText(calendar_, clock_.now()) : std::string();
        pillSymbolName = action ? std::string(pillSymbol(*action)) : std::string();
        showParsedPill = action.has_value();
        updateHeight(action.has_value(), engine_.transcript.get().empty());
    });
    recordingSub_ = engine_.isRecording.subscribeChanges([this](const bool& recording) {
        if (recording) {
            statusText = std::string(promptText);
            waveform.startAnimation([this] { return engine_.audioLevel.get(); });
        } else {
            waveform.stopAnimation();
        }
    });
}

HUDView::~HUDView() { lifetime_.end(); }

std::string_view HUDView::pillSymbol(const ParsedAction& action) {
    // Tested first, so a reminder keeps its bell even when it needs a screenshot too.
    if (action.type == ActionType::reminder) return "bell.fill";
    if (action.needsScreenshot) return "photo.on.rectangle";
    return "note.text";
}

double HUDView::hudHeightFor(bool hasParsedAction, bool hints, bool transcriptEmpty) {
    // The pill decides alone, whatever the other two say; the height with hints needs both the
    // flag and an empty transcript.
    if (hasParsedAction) return heightWithPill;
    return hints && transcriptEmpty ? heightWithHints : heightPlain;
}

void HUDView::updateHeight(bool hasParsedAction, bool transcriptEmpty) {
    // The field's extra height counts only while there is text; fieldExtraHeight_ keeps its value
    // for the next update that has some.
    const double extra = transcriptEmpty ? 0 : fieldExtraHeight_;
    const double height = hudHeightFor(hasParsedAction, showHints.get(), transcriptEmpty) + extra;
    if (height != hudHeight.get()) hudHeight = height;
}

void HUDView::setTextFieldExtraHeight(double extra) {
    fieldExtraHeight_ = std::clamp(extra, 0.0, maxFieldExtraHeight);
    updateHeight(engine_.parsedAction.get().has_value(), engine_.transcript.get().empty());
}

void HUDView::appear() {
    ++presentation_;
    confirmed_ = false;
    if (submitPending_) {
        // Shown again before the confirmed text was saved: save it now, before the reset.
        submitPending_ = false;
        engine_.saveAction();
        saveInProgress = false;
    }
    resetWhenSaved_ = false;
    engine_.reset();
    showParsedPill = false;
    showHints = true;
    fieldExtraHeight_ = 0;
    updateHeight(false, true);

    const auto presentation = presentation_;
    mainQueue_.postAfter(focusDelay, lifetime_.guard([this, presentation] {
        if (presentation != presentation_) return;
        setTextFieldFocused(true);
        log_.line("✨ HUD ready - input focused");
    }));
    mainQueue_.postAfter(autoStartDelay, lifetime_.guard([this, presentation] { autoStart(presentation); }));
}

void HUDView::disappear() {
    showParsedPill = false;
    showHints = true;
    if (saveInProgress.get()) {
        resetWhenSaved_ = true; // the save still reads the engine's record
    } else {
        engine_.reset();
    }
    // The engine is asked again rather than taken as empty, since with a save pending it still
    // holds the record.
    updateHeight(engine_.parsedAction.get().has_value(), engine_.transcript.get().empty());
}

void HUDView::setTextFieldFocused(bool focused) {
    // Ends here when nothing changed, so that recording is stopped by a real loss of focus and not
    // by a repeated report.
    if (focused == focused_) return;
    log_.line(std::string("🔄 Focus changed - old: ") + boolText(focused_) + ", new: " + boolText(focused));
    focused_ = focused;
    textFieldFocused = focused;
    if (!focused && engine_.isRecording.get()) {
        log_.line("🛑 Input unfocused - stopping recording");
        engine_.speechEngine().stopRecording();
    }
}

void HUDView::autoStart(std::uint64_t presentation) {
    // Recording may already be running if toggleRecording was called before the delay was over.
    if (presentation != presentation_ || engine_.isRecording.get()) return;
    log_.line("🎤 Auto-starting recording on HUD appear");
    startRecordingIfPossible();
}

void HUDView::startRecordingIfPossible() {
    if (microphone_.authorizationStatus() != 3) {
        log_.line("⚠️ No microphone - typing only");
        statusText = std::string(noMicrophoneText);
        return;
    }
    SpeechEngine& speech = engine_.speechEngine();
    if (!speech.hasRecognizer()) {
        log_.line("⚠️ No speech model - typing only");
        statusText = std::string(noSpeechModelText);
        return;
    }
    speech.startRecording();
    // The result of the start is read back from isRecording; a start that failed shows the same
    // text as a missing microphone.
    statusText = std::string(speech.isRecording.get() ? promptText : noMicrophoneText);
}

void HUDView::toggleRecording() {
    if (engine_.isRecording.get()) {
        engine_.speechEngine().stopRecording();
    } else {
        startRecordingIfPossible();
    }
}

void HUDView::handleSubmit() {
    if (confirmed_) return; // one press, one save
    // An action already parsed is saved at once; bare text is parsed first and saved after
    // submitSaveDelay.
    if (engine_.parsedAction.get()) {
        saveAndClose();
        return;
    }
    // A copy, so that stopping the recording below cannot alter the text that gets parsed.
    const std::string text = engine_.transcript.get();
    if (isBlank(text)) return;
    if (engine_.isRecording.get()) engine_.speechEngine().stopRecording();
    // This assignment reaches parsedSub_, which fills in the pill, and the delay before the save
    // leaves it time to be seen.
    engine_.parsedAction = engine_.parseTranscript(text);
    confirmed_ = true;
    // The save is made by the timer below or by a new appear, whichever comes first: that one
    // clears the flag, and the timer does nothing when it finds it cleared.
    submitPending_ = true;
    // Raised for the whole delay, so that closeHUD leaves the window open and disappear puts off
    // its reset.
    saveInProgress = true;
    mainQueue_.postAfter(submitSaveDelay, lifetime_.guard([this] {
        if (!submitPending_) return;
        submitPending_ = false;
        saveAndCloseNow();
    }));
}

void HUDView::saveAndClose() {
    if (confirmed_) return;
    confirmed_ = true;
    saveAndCloseNow();
}

// Does not look at confirmed_, because handleSubmit's timer arrives here with it already set.
void HUDView::saveAndCloseNow() {
    const auto& action = engine_.parsedAction.get();
    if (action && action->needsScreenshot) {
        saveWithScreenshot();
        return;
    }
    engine_.saveAction();
    showParsedPill = false;
    finishSave();
    const auto presentation = presentation_;
    mainQueue_.postAfter(closeDelay, lifetime_.guard([this, presentation] {
        if (presentation == presentation_) close();
    }));
}

void HUDView::saveWithScreenshot() {
    log_.line("📸 Screenshot needed - hiding HUD first");
    showParsedPill = false;
    if (!window_) {
        finishSave();
        return;
    }
    saveInProgress = true;
    const auto presentation = presentation_;
    // The fade's completion runs even when something cuts the fade short, so the save is made.
    window_->animateAlpha(0, screenshotFadeSeconds, AnimationCurve::easeIn,
                          lifetime_.guard([this, presentation] {
                              // Started only when the fade to 0 has ended, so that the HUD is not
                              // in the picture.
                              engine_.saveActionWithScreenshot(
                                  screenshotDelay, lifetime_.guard([this, presentation] {
                                      log_.line("✅ Screenshot saved, closing HUD");
                                      finishSave();
                                      // Shown again meanwhile: that capture is not this one's to close.
                                      if (presentation == presentation_) orderOutWindow();
                                  }));
                          }));
}

// Ends the save on each path and makes up for the reset that disappear put off. Call it only once
// the engine's record is no longer needed.
void HUDView::finishSave() {
    saveInProgress = false;
    if (resetWhenSaved_) {
        resetWhenSaved_ = false;
        engine_.reset();
    }
}

void HUDView::closeHUD() {
    if (saveInProgress.get()) return; // confirmed: the window closes once the save is made
    close();
}

void HUDView::close() {
    if (window_ && window_->isVisible()) {
        const auto presentation = presentation_;
        window_->animateAlpha(0, closeFadeSeconds, AnimationCurve::easeIn, lifetime_.guard([this, presentation] {
            if (presentation == presentation_) orderOutWindow();
        }));
    }
    // In the same turn as the fade's start, so that the panel fades out at the size it has.
    engine_.reset();
}

void HUDView::orderOutWindow() {
    if (!window_) return;
    window_->orderOut();
    disappear();
}

} // namespace jotwing
