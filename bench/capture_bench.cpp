// From a settled transcript to the stored note: parse, local save, daily-log record and the
// daily note in the notes folder, on real SQLite and real files (no screenshot, no speech).
#include "backends/desktop/notes_folder_writer.h"
#include "support/fixtures/capture_fixture.h"

#include <benchmark/benchmark.h>

namespace {

using namespace jotwing;

class NullLog final : public Log {
public:
    void write(LogLevel, std::string_view) override {}
};

void BM_SettledTranscriptToStoredNote(benchmark::State& state) {
    NullLog log;
    std::unique_ptr<NotesFolderWriter> writer;
    test::CaptureFixture fx([&](FileSystem& files) -> NotesWriter& {
        writer = std::make_unique<NotesFolderWriter>(files, log, files.homeDirectory() / "Notes");
        return *writer;
    });
    test::FakeFoundation& f = fx.f;
    f.preferences.setString("saveNotesTo", "apple-notes");
    f.preferences.setBool("appendToDailyLog", true);
    auto& engine = fx.engine;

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
