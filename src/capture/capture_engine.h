#pragma once

#include "app/analytics_engine.h"
#include "base/debouncer.h"
#include "base/log.h"
#include "base/published.h"
#include "capture/parsed_action.h"
#include "capture/parser_engine.h"
#include "input/speech_engine.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/main_queue.h"
#include "platform/preferences.h"
#include "platform/reminder_store.h"
#include "stores/notes_engine.h"
#include "stores/notes_folder_bridge.h"
#include "stores/reminder_engine.h"
#include "stores/save_outcome.h"
#include "stores/screenshot_engine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jotwing {

// What a capture engine builds its parts from. Everything here outlives the engine.
struct CaptureServices {
    MainQueue& mainQueue;
    const Clock& clock;
    Log& log;
    const CalendarContext& calendar;
    FileSystem& files;
    Preferences& preferences;
    Alerts& alerts;
    Desktop& desktop;
    AudioEngineFactory& audioEngines;
    SpeechRecognizerFactory& recognizers;
    SpeechAuthorization& speechAuthorization;
    std::function<std::unique_ptr<ReminderStore>()> makeReminderStore; // a new store per user
    NotesFolderBridge& notesBridge;                                   // process-wide
    ScreenshotEngine& screenshots;                                     // process-wide
    AnalyticsEngine& analytics;                                        // process-wide
    NotesEngine::FatalHandler onStoreFatal = {};
};

// The state of one capture in the capture window, and carrying it out: mirrors the speech
// engine's transcript, recording state and level, re-parses the transcript 300 ms after it
// settles, and saves the parsed record as a note or a reminder, with a screenshot first when it
// asks for one. Main thread only. Made through `create`, because delayed saves keep it alive.
class CaptureEngine : public std::enable_shared_from_this<CaptureEngine> {
public:
    using Completion = std::function<void()>;
    // Given what the save achieved.
    using SaveCompletion = std::function<void(const SaveOutcome&)>;

    static std::shared_ptr<CaptureEngine> create(const CaptureServices& services);
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    Published<std::string> transcript{std::string()};
    Published<bool> isRecording{false};
    Published<std::optional<ParsedAction>> parsedAction{std::nullopt};
    Published<float> audioLevel{0.0f};

    SpeechEngine& speechEngine() { return *speechEngine_; }
    const ParserEngine& parserEngine() const { return *parserEngine_; }
    NotesEngine& notesEngine() { return *notesEngine_; }
    // Made at the first call (the first reminder, or a window that sets it up): a capture that
    // saves only notes never opens the reminder stores.
    ReminderEngine& reminderEngine();

    // The record the parser makes of `text` under the default action chosen in the settings, as
    // for the settled transcript.
    ParsedAction parseTranscript(std::string_view text) const;
    // The same without an engine (nothing is opened): `parser` under the settings in `preferences`.
    static ParsedAction parseTranscript(const ParserEngine& parser, Preferences& preferences, std::string_view text);
    // Parses a transcript change still waiting for its 300 ms of quiet now, so that what is saved
    // is what the field shows.
    void settleTranscript() { transcriptDebounce_->flush(); }

    // Also gives what the save achieved (nothing stored when there was no record). When the last
    // save of the same record missed a place, this one goes only to the places it missed, with the
    // screenshot taken then, and is not counted again.
    SaveOutcome saveAction(Completion completion = {});
    void saveActionWithScreenshot(double delaySeconds, SaveCompletion completion);
    void saveActionWithScreenshot(double delaySeconds, Completion completion);
    // Whether saving the present record starts with a screenshot (a second try keeps the first's).
    bool screenshotWanted() const;
    // The places the last save of the present record reached, when it missed one.
    std::optional<std::vector<SavePlace>> unfinishedSave() const;
    void reset();

private:
    explicit CaptureEngine(const CaptureServices& services);
    void connect();
    // The record to carry out, logged; nothing (after the log line and the completion) without one.
    std::optional<ParsedAction> workingCopy(std::string_view logPrefix, const Completion& completion);
    // A record whose last save missed a place: as it was saved (with its screenshot's path), and
    // the places it reached.
    struct Unfinished {
        ParsedAction action;
        std::vector<SavePlace> reached;
    };
    // The places `action` reached already when it is the record of the unfinished save (which then
    // lends it its screenshot); nothing for a record saved for the first time.
    std::optional<std::vector<SavePlace>> resume(ParsedAction& action);
    // Stores `action` where it has not been yet, and remembers what it missed.
    SaveOutcome carryOut(ParsedAction& action, const std::optional<std::vector<SavePlace>>& done, const char* noteLine,
                         bool hasScreenshot);
    // Capture (when asked), then store; every step logs its own failure.
    SaveOutcome captureInto(ParsedAction& action);
    SaveOutcome saveReminder(const ParsedAction& action, bool counted);
    SaveOutcome saveNote(const ParsedAction& action, const char* logLine, bool hasScreenshot,
                         const std::vector<SavePlace>& done, bool counted);

    MainQueue& mainQueue_;
    Log& log_;
    Preferences& preferences_;
    ScreenshotEngine& screenshots_;
    AnalyticsEngine& analytics_;
    const CalendarContext& calendar_;
    Alerts& alerts_;
    Desktop& desktop_;
    std::function<std::unique_ptr<ReminderStore>()> makeReminderStore_;

    std::unique_ptr<SpeechEngine> speechEngine_;
    std::unique_ptr<ParserEngine> parserEngine_;
    std::unique_ptr<NotesEngine> notesEngine_;
    std::unique_ptr<ReminderStore> reminderStore_;
    std::unique_ptr<ReminderEngine> reminderEngine_;
    std::unique_ptr<Debouncer<std::string>> transcriptDebounce_;
    Subscription transcriptCancellable_;
    Subscription audioLevelCancellable_;
    Subscription recordingCancellable_;
    std::optional<Unfinished> unfinished_;
};

} // namespace jotwing
