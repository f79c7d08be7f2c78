// What the Flow Mode indicator costs, on the real window under a private X server (no
// compositor, Qt Quick's software renderer, as the application runs):
//  - the process's CPU time per second while the indicator is shown with a transcript, its dot
//    pulsing and its meter ticking (Flow Mode's recogniser competes for the same cores), and
//    while it is hidden;
//  - from `show` to the window mapped, as another X client sees it: median and worst of 30.
#include <benchmark/benchmark.h>

#include "figures_on_stdout.h"

#include "support/harness/xvfb_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

// Last: Xlib's macros clash with names in Qt's headers.
#include "desktop/flow_indicator_rig.h"

namespace {

using namespace jotwing;

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the Qt event loop for `ms` of real time, sleeping while there is nothing to do.
void serveFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Bench {
    Bench() {
        if (!xvfb.started()) return;
        rig = std::make_unique<test::FlowIndicatorRig>(std::nullopt);
    }
    bool ready() const { return rig && rig->ready(); }

    void listen() {
        rig->controller->state = FlowModeState::listening();
        rig->controller->recentTranscript = "go forward ten meters";
        rig->controller->audioLevel = 0.5f;
    }
    void stopListening() {
        rig->indicator->hide();
        rig->controller->state = FlowModeState::idle();
        rig->controller->recentTranscript = std::string();
        test::processEventsUntil([&] { return !rig->mapped(); });
    }

    test::XvfbSession xvfb;
    std::unique_ptr<test::FlowIndicatorRig> rig;
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_CpuPerSecondOfTheIndicator(benchmark::State& state) {
    auto& b = bench();
    if (!b.ready()) {
        state.SkipWithError("no X server");
        return;
    }
    const bool shown = state.range(0) == 1;
    state.SetLabel(shown ? "shown, listening" : "hidden");
    if (shown) {
        b.listen();
        b.rig->indicator->show(AXPoint{640, 400});
        test::processEventsUntil([&] { return b.rig->mapped(); });
    }
    serveFor(300); // past the fade-in
    for (auto _ : state) {
        const double before = processCpuSeconds();
        serveFor(3000);
        state.counters["cpu_ms_per_s"] = (processCpuSeconds() - before) * 1000.0 / 3.0;
    }
    if (shown) b.stopListening();
}
BENCHMARK(BM_CpuPerSecondOfTheIndicator)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ShowToMapped(benchmark::State& state) {
    auto& b = bench();
    if (!b.ready()) {
        state.SkipWithError("no X server");
        return;
    }
    b.listen();
    for (auto _ : state) {
        std::vector<double> samples;
        for (int i = 0; i < 30; ++i) {
            const auto start = std::chrono::steady_clock::now();
            b.rig->indicator->show(AXPoint{640, 400});
            if (!test::processEventsUntil([&] { return b.rig->mapped(); })) continue;
            samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            state.PauseTiming();
            b.stopListening();
            b.listen();
            state.ResumeTiming();
        }
        std::sort(samples.begin(), samples.end());
        state.counters["median_ms"] = samples.empty() ? -1 : samples[samples.size() / 2];
        state.counters["worst_ms"] = samples.empty() ? -1 : samples.back();
        state.counters["failed"] = 30 - static_cast<double>(samples.size());
    }
    b.stopListening();
}
BENCHMARK(BM_ShowToMapped)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return jotwing::bench::runWithFiguresOnStdout(argc, argv);
}
