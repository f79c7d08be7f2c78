/*
 * Takes a capture from speech to a saved note or reminder. connect feeds text and recording state
 * from the speech engine into observable values, and the transcript passes through a debouncer to
 * the parser, whose result becomes parsedAction. A save works on a copy of parsedAction: resume
 * checks it against the last unfinished save, captureInto adds a screenshot where one is needed,
 * and carryOut stores the text and keeps unfinished_ for another try if some of it was missed.
 * reset clears that state for the next capture.
 */
#include "capture/capture_engine.h"

#include "base/utf8.h"
#include "capture/preference_keys.h"

namespace jotwing {

std::shared_ptr<CaptureEngine> CaptureEngine::create(const CaptureServices& services) {
    std::shared_ptr<CaptureEngine> engine(new CaptureEngine(services));
    engine->connect(); // the subscriptions need the engine's shared ownership to hold it weakly
    return engine;
}

CaptureEngine::CaptureEngine(const CaptureServices& s)
    : mainQueue_(s.mainQueue), log_(s.log), preferences_(s.preferences), screenshots_(s.screenshots),
      analytics_(s.analytics), calendar_(s.calendar), alerts_(s.alerts), desktop_(s.desktop),
      makeReminderStore_(s.makeReminderStore) {
    speechEngine_ = std::make_unique<SpeechEngine>(s.audioEngines, s.recognizers, s.speechAuthorization, s.mainQueue, s.log);
    parserEngine_ = std::make_unique<ParserEngine>(s.clock, s.calendar);
    notesEngine_ = std::make_unique<NotesEngine>(s.files, s.preferences, s.calendar, s.clock, s.log, s.notesBridge,
                                                 s.onStoreFatal);
}

ReminderEngine& CaptureEngine::reminderEngine() {
    if (!reminderEngine_) {
        reminderStore_ = makeReminderStore_();
        reminderEngine_ = std::make_unique<ReminderEngine>(*reminderStore_, calendar_, mainQueue_, log_, alerts_, desktop_);
    }
    return *reminderEngine_;
}

void CaptureEngine::connect() {
    // The engine owns these handlers through its members, so a strong pointer in them would form a
    // cycle and it would never be destroyed.
    const std::weak_ptr<CaptureEngine> weak = weak_from_this();
    MainQueue& queue = mainQueue_;

    // Each new text restarts the wait: updates at 0, 0.1 and 0.2 s lead to one parse, at about 0.5
    // s.
    transcriptDebounce_ = std::make_unique<Debouncer<std::string>>(queue, 0.3, [weak](const std::string& text) {
        auto self = weak.lock();
        if (!self || isBlank(text)) return; // an empty or blank transcript keeps the earlier record
        self->parsedAction = self->parseTranscript(text);
    });
    // subscribe calls the handler at once with the current text, so the debouncer has to exist
    // before this line.
    transcriptCancellable_ = transcript.subscribe([weak](const std::string& text) {
        if (auto self = weak.lock()) self->transcriptDebounce_->push(text);
    });

    audioLevelCancellable_ = speechEngine_->audioLevel.subscribe([weak](const float& level) {
        if (auto self = weak.lock()) self->audioLevel = level;
    });

    speechEngine_->onTranscriptUpdate = [weak, &queue](const std::string& text) {
        // The text is copied into the job, which may run after the reference has ended, and the
        // job itself locks the pointer because the engine may be gone by then.
        queue.post([weak, text] {
            if (auto self = weak.lock()) self->transcript = text;
        });
    };
    speechEngine_->onRecordingComplete = [weak, &queue](const std::string& text) {
        queue.post([weak, text] {
            auto self = weak.lock();
            if (!self) return;
            // Set before isRecording, so that whoever reacts to the end of the recording already
            // finds the final text here. A parse of it follows only after the debounce.
            self->transcript = text;
            self->isRecording = false;
        });
    };

    recordingCancellable_ = speechEngine_->isRecording.subscribe([weak, &queue](const bool& recording) {
        queue.post([weak, recording] {
            if (auto self = weak.lock()) self->isRecording = recording;
        });
    });
}

ParsedAction CaptureEngine::parseTranscript(std::string_view text) const {
    return parseTranscript(*parserEngine_, preferences_, text);
}

ParsedAction CaptureEngine::parseTranscript(const ParserEngine& parser, Preferences& preferences,
                                            std::string_view text) {
    // Read at every parse, so a change in the settings applies to the capture under way.
    const auto stored = AppPreferences(preferences).readString(PreferenceKey::defaultAction);
    return parser.parse(text, defaultActionFrom(stored.value_or("auto")));
}

SaveOutcome CaptureEngine::captureInto(ParsedAction& action) {
    const auto path = screenshots_.captureScreen();
    if (!path) {
        log_.error("❌ Failed to capture screenshot");
        return SaveOutcome::failure(SavePlace::screenshot, "");
    }
    action.screenshotPath = *path;
    log_.info("✅ Screenshot captured: " + *path);
    return SaveOutcome::success(SavePlace::screenshot);
}

SaveOutcome CaptureEngine::saveReminder(const ParsedAction& action, bool counted) {
    log_.info("🔔 Saving as reminder...");
    SaveOutcome outcome =
        reminderEngine().createReminder(action.title, action.body, action.datetime, action.hasTimeOfDay);
    if (counted) analytics_.track("Reminder Created", {{"has_due_date", JsonScalar(action.datetime.has_value())}});
    return outcome;
}

SaveOutcome CaptureEngine::saveNote(const ParsedAction& action, const char* logLine, bool hasScreenshot,
                                    const std::vector<SavePlace>& done, bool counted) {
    log_.info(logLine);
    SaveOutcome outcome = notesEngine_->saveNote(action.body, transcript.get(), action.screenshotPath, done);
    if (counted) analytics_.track("Note Created", {{"has_screenshot", JsonScalar(hasScreenshot)}});
    return outcome;
}

std::optional<ParsedAction> CaptureEngine::workingCopy(std::string_view logPrefix, const Completion& completion) {
    if (!parsedAction.get()) {
        log_.error("❌ No parsed action to save");
        if (completion) completion();
        return std::nullopt;
    }
    // A copy, so that a later parse or reset does not change the action a delayed save works on.
    ParsedAction action = *parsedAction.get();
    log_.info(std::string(logPrefix) + std::string(toString(action.type)) + ", Title: " + loggedText(log_, action.title));
    return action;
}

std::optional<std::vector<SavePlace>> CaptureEngine::resume(ParsedAction& action) {
    if (!unfinished_) return std::nullopt;
    ParsedAction earlier = unfinished_->action;
    // The kept action may hold a path from captureInto. Compared with it, a second try at the same
    // text would look like a new capture.
    earlier.screenshotPath.reset();
    if (!(earlier == action)) {
        unfinished_.reset(); // another text: another capture
        return std::nullopt;
    }
    action.screenshotPath = unfinished_->action.screenshotPath;
    log_.info("🔁 Saving again, only where the last try failed");
    // An empty list still means a second try, one where nothing was reached before; a new capture
    // returns nullopt.
    return unfinished_->reached;
}

// Makes the comparison of resume without changing anything: a kept picture of the same action
// makes a new one needless.
bool CaptureEngine::screenshotWanted() const {
    const auto& action = parsedAction.get();
    if (!action || !action->needsScreenshot) return false;
    if (!unfinished_ || !unfinished_->action.screenshotPath) return true;
    ParsedAction earlier = unfinished_->action;
    earlier.screenshotPath.reset();
    return !(earlier == *action);
}

std::optional<std::vector<SavePlace>> CaptureEngine::unfinishedSave() const {
    if (!unfinished_) return std::nullopt;
    return unfinished_->reached;
}

SaveOutcome CaptureEngine::carryOut(ParsedAction& action, const std::optional<std::vector<SavePlace>>& done,
                                    const char* noteLine, bool hasScreenshot) {
    const bool counted = !done; // a second try is the same capture
    SaveOutcome outcome;
    if (action.type == ActionType::reminder) {
        outcome.add(saveReminder(action, counted));
    } else {
        outcome.add(saveNote(action, noteLine, hasScreenshot, done.value_or(std::vector<SavePlace>{}), counted));
    }
    // The outcome here covers the text alone. A failed screenshot is added by the caller, so by
    // itself it leaves nothing to resume.
    if (outcome.missedText()) {
        Unfinished unfinished{action, done.value_or(std::vector<SavePlace>{})};
        // Reached places add up over the tries: if the first reached A and the second, still
        // incomplete, reached B, the third gets A and B.
        for (SavePlace place : outcome.reached) unfinished.reached.push_back(place);
        unfinished_ = std::move(unfinished);
    } else {
        unfinished_.reset();
    }
    return outcome;
}

SaveOutcome CaptureEngine::saveAction(Completion completion) {
    auto copy = workingCopy("💫 Saving action - Type: ", completion);
    if (!copy) return SaveOutcome::nothing();
    ParsedAction& action = *copy;
    // Comes before the screenshot check, as it may fill in the path from the earlier try and so
    // spare a second capture.
    const auto done = resume(action);

    SaveOutcome outcome;
    if (action.needsScreenshot && !action.screenshotPath) {
        log_.info("📸 Screenshot requested, capturing...");
        outcome.add(captureInto(action));
    }
    // The event says what was asked for, whether or not the capture worked.
    outcome.add(carryOut(action, done, "📝 Saving as note...", action.needsScreenshot));
    if (completion) completion();
    return outcome;
}

void CaptureEngine::saveActionWithScreenshot(double delaySeconds, Completion completion) {
    // The parameter selects the overload below; without it the call would come back here. The
    // wrapper is never empty, so the null check has to sit inside it.
    saveActionWithScreenshot(delaySeconds, [completion = std::move(completion)](const SaveOutcome&) {
        if (completion) completion();
    });
}

void CaptureEngine::saveActionWithScreenshot(double delaySeconds, SaveCompletion completion) {
    auto copy = workingCopy("💫 Saving action with screenshot - Type: ", [&completion] {
        if (completion) completion(SaveOutcome::nothing());
    });
    if (!copy) return;
    ParsedAction action = std::move(*copy);
    const auto done = resume(action);

    // Without a screenshot there is nothing to wait for: this saves at once and runs completion
    // before returning.
    if (!action.needsScreenshot) {
        if (action.type == ActionType::note) action.screenshotPath.reset();
        const SaveOutcome outcome = carryOut(action, done, "📝 Saving as note...", false);
        if (completion) completion(outcome);
        return;
    }

    // The delayed work keeps the engine, its copy and the completion until it has run.
    mainQueue_.postAfter(delaySeconds, [self = shared_from_this(), action = std::move(action), done,
                                        completion = std::move(completion)]() mutable {
        self->log_.info("📸 Screenshot requested, capturing after HUD hide...");
        SaveOutcome outcome;
        if (!action.screenshotPath) outcome.add(self->captureInto(action));
        outcome.add(self->carryOut(action, done, "📝 Saving as note with screenshot...", true));
        if (completion) completion(outcome);
    });
}

void CaptureEngine::reset() {
    log_.debug("🔄 CaptureEngine reset called");
    speechEngine_->reset();
    unfinished_.reset();
    // Also pushes an empty text to the debouncer. That outdates a text still waiting, and the
    // blank one is ignored, so the old transcript cannot fill parsedAction again after the
    // debounce.
    transcript = std::string();
    parsedAction = std::nullopt;
    isRecording = false;
    audioLevel = 0.0f;
    log_.debug("✅ CaptureEngine reset complete");
}

} // namespace jotwing
