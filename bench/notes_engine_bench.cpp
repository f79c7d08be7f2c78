// The note store at 100,000 notes: one capture with the daily log on and the notes folder off,
// and the browser's fetch of every note, newest first.
#include "stores/notes_engine.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_notes_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace jotwing {
namespace {

using namespace test;

constexpr int kNotes = 100'000;

class NullLog final : public Log {
public:
    void write(LogLevel, std::string_view) override {}
};

// One store of kNotes notes for all benchmarks: captures spread over the past year, with one
// daily-log record for each day, as a year of real use would leave them.
struct Store {
    FakeFoundation f;
    NullLog log;
    FakeNotesWriter writer;
    FakeAlerts alerts;
    NotesFolderBridge bridge{writer, alerts, f.mainQueue(), f.calendar, f.clock(), log};
    std::unique_ptr<NotesEngine> engine;

    Store() {
        f.preferences.setString(PreferenceKey::saveNotesTo, "local");
        f.preferences.setBool(PreferenceKey::appendToDailyLog, true);
        engine = std::make_unique<NotesEngine>(f.files, f.preferences, f.calendar, f.clock(), log, bridge);
        NoteContext& context = *engine->viewContext();
        const Instant start = f.time.now() - std::chrono::hours(24 * 365);
        const auto step = std::chrono::duration_cast<Duration>(std::chrono::hours(24 * 365)) / kNotes;
        int dailyLogs = 0;
        for (int i = 0; i < kNotes; ++i) {
            Note n;
            n.id = "ID-" + std::to_string(i);
            n.text = "captured thought number " + std::to_string(i) + " about something worth keeping";
            n.dateCreated = n.dateModified = start + step * i;
            n.sourceTranscript = n.text;
            // Every 274th record is the daily log of its day (365 of them).
            if (i % 274 == 0) {
                n.tags = "daily-log-" + f.calendar.format(*n.dateCreated, "yyyy-MM-dd");
                ++dailyLogs;
            }
            context.insert(std::move(n));
        }
        if (!context.save()) std::abort();
    }
};

Store& store() {
    static Store s;
    return s;
}

void BM_SaveNoteWithDailyLogAt100k(benchmark::State& state) {
    Store& s = store();
    std::vector<double> samples;
    int i = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        s.engine->saveNote("one more capture " + std::to_string(i++), "one more capture", std::nullopt);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        state.PauseTiming();
        s.f.time.advance(1800); // 48 captures a day: daily-log records of a realistic size
        state.ResumeTiming();
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples.empty() ? 0 : samples[samples.size() / 2];
    state.counters["p90_ms"] = samples.empty() ? 0 : samples[samples.size() * 9 / 10];
}
BENCHMARK(BM_SaveNoteWithDailyLogAt100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FetchAllNotesSortedAt100k(benchmark::State& state) {
    Store& s = store();
    std::size_t count = 0;
    for (auto _ : state) {
        NotesFetch fetched = s.engine->fetchAllNotes();
        count = fetched.notes.size();
        benchmark::DoNotOptimize(fetched);
    }
    state.counters["notes"] = static_cast<double>(count);
}
BENCHMARK(BM_FetchAllNotesSortedAt100k)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace jotwing

BENCHMARK_MAIN();
