#pragma once

#include "capture/capture_engine.h"
#include "support/fake_alerts.h"
#include "support/fake_audio_engine.h"
#include "support/fake_foundation.h"
#include "support/fake_process_runner.h"
#include "support/fake_reminder_store.h"
#include "support/fake_script_runner.h"
#include "support/fake_speech_recognizer.h"
#include "support/recording_http_client.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jotwing::test {

// A capture engine on fakes only: virtual time, recorded scripts, a scripted screenshot tool, an
// in-memory reminder store and a recording HTTP client behind a real analytics engine.
// `notesRunner`, when given, supplies the notes runner in place of the recording one. Without
// `makeEngine` the test makes its engine itself from `services()` (the fakes hand out one audio
// engine and one recogniser, to the first engine made).
struct CaptureFixture {
    using RunnerMaker = std::function<ScriptRunner&(FileSystem&)>;
    explicit CaptureFixture(const RunnerMaker& notesRunner = {}, bool makeEngine = true);

    CaptureServices services();

    // The analytics events sent so far, as their request bodies.
    std::vector<std::string> analyticsBodies() const;
    // Makes the screenshot tool write a PNG (or fail to start when `works` is false).
    void screenshotToolWorks(bool works);

    FakeFoundation f;
    FakeAlerts alerts;
    FakeWorkspace workspace;
    FakeAudioEngineFactory audioEngines;
    FakeSpeechRecognizerFactory recognizers;
    FakeSpeechAuthorization speechAuthorization;
    FakeScriptRunner scripts;
    FakeProcessRunner processes;
    RecordingHttpClient http;
    std::shared_ptr<FakeReminderData> reminders = FakeReminderData::withDefaultList();
    AppleNotesIntegration appleNotes;
    ScreenshotEngine screenshots;
    AnalyticsEngine analytics;
    std::shared_ptr<CaptureEngine> engine;
};

} // namespace jotwing::test
