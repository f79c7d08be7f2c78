// From a settled transcript to the stored note: parse, local save, daily-log record and the
// daily note in the notes folder, on real SQLite and real files (no screenshot, no speech).
#include "capture/capture_engine.h"
#include "platform/linux/notes_folder_runner.h"
#include "support/fake_alerts.h"
#include "support/fake_audio_engine.h"
#include "support/fake_foundation.h"
#include "support/fake_process_runner.h"
#include "support/fake_reminder_store.h"
#include "support/fake_speech_recognizer.h"
#include "support/recording_http_client.h"

#include <benchmark/benchmark.h>

namespace {

using namespace jotwing;

void BM_SettledTranscriptToStoredNote(benchmark::State& state) {
    test::FakeFoundation f;
    f.preferences.setString("saveNotesTo", "apple-notes");
    f.preferences.setBool("appendToDailyLog", true);
    test::FakeAlerts alerts;
    test::FakeWorkspace workspace;
    test::FakeAudioEngineFactory audio;
    test::FakeSpeechRecognizerFactory recognizers;
    test::FakeSpeechAuthorization authorization;
    test::FakeProcessRunner processes;
    test::RecordingHttpClient http;
    NotesFolderRunner folder(f.files, f.files.homeDirectory() / "Notes");
    AppleNotesIntegration appleNotes(folder, alerts, workspace, f.time, f.calendar, f.time, f.log);
    ScreenshotEngine screenshots(f.files, processes, f.time, f.log);
    AnalyticsEngine analytics(AnalyticsConfig{"bench", "analytics.invalid", "https"}, f.preferences, http, f.time,
                              f.bundle, SystemInfo{"Linux", "bench"});
    auto reminders = test::FakeReminderData::withDefaultList();
    auto engine = CaptureEngine::create(CaptureServices{
        f.time, f.time, f.log, f.calendar, f.files, f.preferences, alerts, workspace, audio, recognizers,
        authorization, [&] { return std::make_unique<test::FakeReminderStore>(reminders); }, appleNotes, screenshots,
        analytics});

    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine->transcript = "call the plumber about the leak, take " + std::to_string(++n);
        f.time.advance(0.25);
        state.ResumeTiming();
        f.time.advance(0.05); // the debounce fires: parse
        engine->saveAction(); // store, daily log, notes folder
        state.PauseTiming();
        f.log.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettledTranscriptToStoredNote)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
