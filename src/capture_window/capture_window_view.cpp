#include "capture_window/capture_window_view.h"

#include "base/utf8.h"

#include <algorithm>

namespace jotwing {

namespace {
const char* boolText(bool value) { return value ? "true" : "false"; }

std::string_view placeName(SavePlace place) {
    switch (place) {
    case SavePlace::noteStore: return "Jotwing";
    case SavePlace::dailyLog: return "today's daily log";
    case SavePlace::notesFolder: return "the notes folder";
    case SavePlace::reminderStore: return "Jotwing's reminders";
    case SavePlace::screenshot: return "the screenshot";
    }
    return "";
}

// The places a text is in or not, as the user thinks of them: the daily log is part of Jotwing's
// own store, named alone only when the store's note itself is somewhere else.
std::vector<SavePlace> userPlaces(std::vector<SavePlace> places) {
    std::vector<SavePlace> out;
    const bool store = std::find(places.begin(), places.end(), SavePlace::noteStore) != places.end();
    for (SavePlace place : places) {
        if (place == SavePlace::screenshot || (store && place == SavePlace::dailyLog)) continue;
        if (std::find(out.begin(), out.end(), place) == out.end()) out.push_back(place);
    }
    return out;
}

// "a", "a and b", "a, b and c" (with `last` for "and").
std::string listed(const std::vector<SavePlace>& places, std::string_view last) {
    std::string out;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i > 0) out += i + 1 == places.size() ? " " + std::string(last) + " " : ", ";
        out += placeName(places[i]);
    }
    return out;
}

// A path under the home folder as "~/…".
std::string shortened(std::string text, const std::string& home) {
    if (home.empty() || home == "/") return text;
    for (std::size_t at = text.find(home); at != std::string::npos; at = text.find(home, at + 1)) {
        const std::size_t end = at + home.size();
        if (end == text.size() || text[end] == '/') text.replace(at, home.size(), "~");
    }
    return text;
}
} // namespace

CaptureWindowView::CaptureWindowView(CaptureEngine& captureEngine, const CaptureWindowViewServices& s)
    : waveform(s.mainQueue), engine_(captureEngine), mainQueue_(s.mainQueue), clock_(s.clock), log_(s.log),
      calendar_(s.calendar), microphone_(s.microphone), homeDirectory_(s.homeDirectory) {
    transcriptSub_ = engine_.transcript.subscribeChanges([this](const std::string& text) {
        showHints = text.empty() && failureText.get().empty();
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

CaptureWindowView::~CaptureWindowView() { lifetime_.end(); }

std::string_view CaptureWindowView::pillSymbol(const ParsedAction& action) {
    if (action.type == ActionType::reminder) return "bell.fill";
    if (action.needsScreenshot) return "photo.on.rectangle";
    return "note.text";
}

double CaptureWindowView::windowHeightFor(bool hasParsedAction, bool hints, bool transcriptEmpty, bool failureShown) {
    // A failure is only ever shown with the record whose save failed.
    if (hasParsedAction) return heightWithPill + (failureShown ? failureRowHeight : 0);
    return hints && transcriptEmpty ? heightWithHints : heightPlain;
}

void CaptureWindowView::updateHeight(bool hasParsedAction, bool transcriptEmpty) {
    const double extra = transcriptEmpty ? 0 : fieldExtraHeight_;
    const double height =
        windowHeightFor(hasParsedAction, showHints.get(), transcriptEmpty, !failureText.get().empty()) + extra;
    if (height != windowHeight.get()) windowHeight = height;
}

void CaptureWindowView::setTextFieldExtraHeight(double extra) {
    fieldExtraHeight_ = std::clamp(extra, 0.0, maxFieldExtraHeight);
    updateHeight(engine_.parsedAction.get().has_value(), engine_.transcript.get().empty());
}

std::string CaptureWindowView::failureLine(const SaveOutcome& outcome, const std::vector<SavePlace>& reached,
                                 const std::string& home) {
    std::vector<SavePlace> missed;
    std::string why;
    for (const SaveMiss& miss : outcome.misses) {
        if (miss.place == SavePlace::screenshot) continue;
        missed.push_back(miss.place);
        if (why.empty()) why = miss.why;
    }
    const std::vector<SavePlace> held = userPlaces(reached);
    missed = userPlaces(missed);
    std::string line = held.empty() ? "Not saved in " + listed(missed, "or")
                                    : "Saved in " + listed(held, "and") + ", not in " + listed(missed, "or");
    if (!why.empty()) line += ": " + shortened(why, home);
    return line;
}

bool CaptureWindowView::hasDraft() const { return !isBlank(engine_.transcript.get()); }

bool CaptureWindowView::keptAfterFailure(const SaveOutcome& outcome) {
    if (!outcome.missedText()) {
        failureText = std::string();
        return false;
    }
    const std::string line =
        failureLine(outcome, engine_.unfinishedSave().value_or(outcome.reached), homeDirectory_);
    log_.warning("⚠️ Keeping the text in the capture window: " + line);
    failureText = line;
    showHints = false;
    showParsedPill = engine_.parsedAction.get().has_value();
    confirmed_ = false; // Return tries again
    updateHeight(engine_.parsedAction.get().has_value(), engine_.transcript.get().empty());
    return true;
}

void CaptureWindowView::keepDraft() {
    log_.info("📝 Keeping the unsaved text for the next time the window opens");
    if (engine_.isRecording.get() || engine_.speechEngine().isRecording.get()) engine_.speechEngine().stopRecording();
}

void CaptureWindowView::appear() {
    ++presentation_;
    confirmed_ = false;
    onScreen = true;
    if (submitPending_) {
        // Shown again before the confirmed text was saved: save it now, before anything else.
        submitPending_ = false;
        saveInProgress = false;
        if (!keptAfterFailure(engine_.saveAction())) engine_.reset();
    }
    // Shown again while a save is under way: its text shows until the save is done; then it goes,
    // unless the save failed.
    resetWhenSaved_ = saveInProgress.get();
    const bool draft = hasDraft();
    if (draft) {
        log_.info("📝 Showing the text that was not saved");
    } else {
        engine_.reset();
        failureText = std::string();
        fieldExtraHeight_ = 0;
    }
    showParsedPill = draft && engine_.parsedAction.get().has_value();
    showHints = !draft;
    updateHeight(engine_.parsedAction.get().has_value(), engine_.transcript.get().empty());

    const auto presentation = presentation_;
    mainQueue_.postAfter(focusDelay, lifetime_.guard([this, presentation] {
        if (presentation != presentation_) return;
        setTextFieldFocused(true);
        log_.debug("✨ HUD ready - input focused");
    }));
    // Recording would replace the text that is there.
    if (!draft)
        mainQueue_.postAfter(autoStartDelay, lifetime_.guard([this, presentation] { autoStart(presentation); }));
}

void CaptureWindowView::disappear() {
    onScreen = false;
    showParsedPill = false;
    showHints = true;
    if (saveInProgress.get()) {
        resetWhenSaved_ = true; // the save still reads the engine's record
    } else if (hasDraft()) {
        keepDraft();
    } else {
        engine_.reset();
        failureText = std::string();
    }
    updateHeight(engine_.parsedAction.get().has_value(), engine_.transcript.get().empty());
}

void CaptureWindowView::setTextFieldFocused(bool focused) {
    if (focused == focused_) return;
    log_.debug(std::string("🔄 Focus changed - old: ") + boolText(focused_) + ", new: " + boolText(focused));
    focused_ = focused;
    textFieldFocused = focused;
    if (!focused && engine_.isRecording.get()) {
        log_.info("🛑 Input unfocused - stopping recording");
        engine_.speechEngine().stopRecording();
    }
}

void CaptureWindowView::autoStart(std::uint64_t presentation) {
    if (presentation != presentation_ || engine_.isRecording.get()) return;
    log_.debug("🎤 Auto-starting recording on HUD appear");
    startRecordingIfPossible();
}

void CaptureWindowView::startRecordingIfPossible() {
    if (microphone_.authorizationStatus() != PermissionStatus::granted) {
        log_.warning("⚠️ No microphone - typing only");
        statusText = std::string(noMicrophoneText);
        return;
    }
    SpeechEngine& speech = engine_.speechEngine();
    if (!speech.hasRecognizer()) {
        log_.warning("⚠️ No speech model - typing only");
        statusText = std::string(noSpeechModelText);
        return;
    }
    speech.startRecording();
    statusText = std::string(speech.isRecording.get() ? promptText : noMicrophoneText);
}

void CaptureWindowView::toggleRecording() {
    if (engine_.isRecording.get()) {
        engine_.speechEngine().stopRecording();
    } else {
        startRecordingIfPossible();
    }
}

void CaptureWindowView::handleSubmit() {
    if (confirmed_) return; // one press, one save
    if (engine_.parsedAction.get()) {
        engine_.settleTranscript(); // the pill may show the text as it was before the last keys

        saveAndClose();
        return;
    }
    const std::string text = engine_.transcript.get();
    if (isBlank(text)) return;
    if (engine_.isRecording.get()) engine_.speechEngine().stopRecording();
    engine_.parsedAction = engine_.parseTranscript(text);
    confirmed_ = true;
    submitPending_ = true;
    saveInProgress = true;
    mainQueue_.postAfter(submitSaveDelay, lifetime_.guard([this] {
        if (!submitPending_) return;
        submitPending_ = false;
        saveAndCloseNow();
    }));
}

void CaptureWindowView::saveAndClose() {
    if (confirmed_) return;
    confirmed_ = true;
    saveAndCloseNow();
}

void CaptureWindowView::saveAndCloseNow() {
    if (engine_.screenshotWanted()) {
        saveWithScreenshot();
        return;
    }
    const bool failed = keptAfterFailure(engine_.saveAction());
    if (failed) {
        finishSave(true);
        return; // the window stays with the text and the reason
    }
    showParsedPill = false;
    finishSave(false);
    const auto presentation = presentation_;
    mainQueue_.postAfter(closeDelay, lifetime_.guard([this, presentation] {
        if (presentation == presentation_) close();
    }));
}

void CaptureWindowView::saveWithScreenshot() {
    log_.debug("📸 Screenshot needed - hiding HUD first");
    showParsedPill = false;
    if (!window_) {
        finishSave(false);
        return;
    }
    saveInProgress = true;
    const auto presentation = presentation_;
    // The fade's completion runs even when something cuts the fade short, so the save is made.
    window_->animateAlpha(0, screenshotFadeSeconds, AnimationCurve::easeIn, lifetime_.guard([this, presentation] {
        const CaptureEngine::SaveCompletion done = lifetime_.guard(
            [this, presentation](const SaveOutcome& outcome) { screenshotSaveDone(presentation, outcome); });
        engine_.saveActionWithScreenshot(screenshotDelay, done);
    }));
}

void CaptureWindowView::screenshotSaveDone(std::uint64_t presentation, const SaveOutcome& outcome) {
    // Shown again or closed meanwhile: that window is not this capture's to close or bring back.
    const bool ours = presentation == presentation_ && onScreen.get();
    if (!outcome.missedText()) {
        log_.debug("✅ Screenshot saved, closing HUD");
        failureText = std::string();
        finishSave(false);
        if (!ours) return;
        engine_.reset(); // saved: nothing to keep for the next appearance
        orderOutWindow();
        return;
    }
    finishSave(true);
    if (ours) {
        // Back on screen (first, so that the panel takes the height of the reason's line).
        window_->showAndFocus();
        window_->animateAlpha(1, closeFadeSeconds, AnimationCurve::easeOut, {});
    }
    keptAfterFailure(outcome); // if the window went meanwhile, said when it is shown again
    if (!ours) return;
    mainQueue_.postAfter(focusDelay, lifetime_.guard([this, presentation] {
        if (presentation == presentation_) setTextFieldFocused(true);
    }));
}

void CaptureWindowView::finishSave(bool failed) {
    saveInProgress = false;
    if (resetWhenSaved_) {
        resetWhenSaved_ = false;
        if (!failed) engine_.reset(); // a failed save's text stays for the next appearance
    }
}

void CaptureWindowView::closeCaptureWindow() {
    if (saveInProgress.get()) return; // confirmed: the window closes once the save is made
    close();
}

void CaptureWindowView::close() {
    failureText = std::string();
    if (window_ && window_->isVisible()) {
        const auto presentation = presentation_;
        window_->animateAlpha(0, closeFadeSeconds, AnimationCurve::easeIn, lifetime_.guard([this, presentation] {
            if (presentation == presentation_) orderOutWindow();
        }));
    }
    // In the same turn as the fade's start, so that the panel fades out at the size it has.
    engine_.reset();
}

void CaptureWindowView::orderOutWindow() {
    if (!window_) return;
    window_->hide();
    disappear();
}

} // namespace jotwing
