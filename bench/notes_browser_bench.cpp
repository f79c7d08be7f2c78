// The notes browser at 100,000 notes, with its real worker thread: opening a window until its
// first rows are there, and one search keystroke until the list shows its result.
#include "base/thread_serial_worker.h"
#include "stores/note_context.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_clipboard.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_notes_writer.h"
#include "windows/notes_view_model.h"

#include "note_texts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using namespace test;

constexpr int kNotes = 100'000;

class NullLog final : public Log {
public:
    void write(LogLevel, std::string_view) override {}
};

// A main queue that the benchmark thread drains itself, waiting for jobs from the worker.
class WaitingQueue final : public MainQueue {
public:
    void post(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }
    void postAfter(double, std::function<void()> job) override { post(std::move(job)); }
    TimerHandle scheduleRepeating(double, std::function<void()>) override { return {}; }

    // Runs jobs as they come until `done` holds.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
};

struct Store {
    FakeFoundation f;
    NullLog log;
    FakeNotesWriter writer;
    FakeAlerts alerts;
    FakeClipboard clipboard;
    WaitingQueue queue;
    ThreadSerialWorker worker;
    NotesFolderBridge bridge{writer, alerts, f.mainQueue(), f.calendar, f.clock(), log};

    Store() {
        std::string error;
        if (!f.files.createDirectories(f.files.applicationSupportDirectory())) std::abort();
        auto context = NoteContext::open(NotesEngine::storePath(f.files), error);
        if (!context) std::abort();
        std::mt19937 random(7);
        const Instant start = f.time.now() - std::chrono::hours(24 * 365);
        for (int i = 0; i < kNotes; ++i) {
            const Instant at = start + std::chrono::minutes(5) * i;
            context->insert(Note{"ID-" + std::to_string(i), bench::noteText(random), at, at, std::nullopt, std::nullopt});
        }
        if (!context->save()) std::abort();
    }

    std::unique_ptr<NotesViewModel> open() {
        auto engine = std::make_unique<NotesEngine>(f.files, f.preferences, f.calendar, f.clock(), log, bridge);
        return std::make_unique<NotesViewModel>(
            NotesBrowserServices{queue, worker, f.clock(), f.calendar, f.files, log, clipboard}, std::move(engine));
    }
};

Store& store() {
    static Store s;
    return s;
}

void report(benchmark::State& state, std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples.empty() ? 0 : samples[samples.size() / 2];
    state.counters["p90_ms"] = samples.empty() ? 0 : samples[samples.size() * 9 / 10];
}

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// From the menu action (a new model with its own notes engine) to the first rows listed.
void BM_OpenToFirstRowsAt100k(benchmark::State& state) {
    Store& s = store();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto model = s.open();
        model->fetchNotes();
        s.queue.runUntil([&] { return !model->filteredNotes.get().empty(); });
        samples.push_back(since(t0));
        state.PauseTiming();
        s.queue.runUntil([&] { return !model->isLoading.get(); }); // the rest, untimed
        state.ResumeTiming();
    }
    report(state, samples);
}
BENCHMARK(BM_OpenToFirstRowsAt100k)->Unit(benchmark::kMillisecond)->Iterations(15);

// From a keystroke to its result in the list. The queries follow one another as typed; each
// row of `sequences` is one word typed and then cleared.
void BM_SearchKeystrokeAt100k(benchmark::State& state) {
    Store& s = store();
    auto model = s.open();
    model->fetchNotes();
    s.queue.runUntil([&] { return !model->isLoading.get(); });
    const std::vector<std::string> typed = state.range(0) == 0
                                               ? std::vector<std::string>{"m", "mi", "mil", "milk", ""}
                                               : std::vector<std::string>{"STRASSE", "café", "会議", "release plan", ""};
    std::vector<double> samples;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& query = typed[i++ % typed.size()];
        const auto before = model->filteredNotes.get().list();
        const auto t0 = std::chrono::steady_clock::now();
        bool updated = false;
        auto sub = model->filteredNotes.subscribeChanges([&](const FilteredNotes&) { updated = true; });
        model->setSearchText(query);
        s.queue.runUntil([&] { return updated; });
        samples.push_back(since(t0));
        benchmark::DoNotOptimize(before);
    }
    report(state, samples);
}
// 0: typing one word letter by letter; 1: whole words pasted, none narrowing the one before.
BENCHMARK(BM_SearchKeystrokeAt100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
} // namespace jotwing

BENCHMARK_MAIN();
