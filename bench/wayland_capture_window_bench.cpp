// From the capture shortcut on a headless sway (Alt+X bound to `jotwing --toggle`, pressed with
// wtype) to the capture window holding the keyboard focus, as sway's window events report it;
// the real application, with the command's start and its D-Bus request in between. Counters:
// median_ms and p95_ms of the presses of one run (20).
#include "support/harness/sway_jotwing.h"
#include "support/harness/sway_session.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace jotwing;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr char kAppId[] = "\"app_id\": \"app.jotwing.Jotwing\"";

void BM_WaylandShortcutToFocusedCaptureWindow(benchmark::State& state) {
    if (!test::SwaySession::available()) {
        state.SkipWithError(("missing: " + test::SwaySession::missingTools()).c_str());
        return;
    }
    test::SwaySession sway;
    if (!sway.started()) {
        state.SkipWithError(sway.error().c_str());
        return;
    }
    test::SwayJotwing app(sway, {}, std::filesystem::path(JOTWING_PROGRAM).parent_path());
    if (!app.ready()) {
        state.SkipWithError("the application did not start");
        return;
    }
    // sway's window events, one JSON object a line.
    test::ChildProcess events({{"swaymsg", "-s", sway.swaySocket(), "-r", "-m", "-t", "subscribe", "[\"window\"]"}, {}});

    std::vector<double> samples;
    for (auto _ : state) {
        const std::size_t from = events.lines().size();
        const auto start = Steady::now();
        auto press = sway.start({"wtype", "-M", "alt", "x", "-m", "alt"});
        const auto focused = events.waitForLine(
            [](const std::string& line) {
                return line.find("\"change\": \"focus\"") != std::string::npos && line.find(kAppId) != std::string::npos;
            },
            10s, from);
        const auto end = Steady::now();
        if (!focused) {
            state.SkipWithError("the capture window did not take the focus");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        state.SetIterationTime(ms / 1000.0);
        samples.push_back(ms);
        press->waitForExit(10s);
        sway.run({"wtype", "-k", "Escape"});
        if (!sway.waitForNoWindow(test::SwayJotwing::appId, 10s)) {
            state.SkipWithError("the capture window did not close");
            return;
        }
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p95_ms"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
    state.counters["presses"] = static_cast<double>(samples.size());
}
BENCHMARK(BM_WaylandShortcutToFocusedCaptureWindow)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
