// Flow Mode's typing into a real GTK text field (zenity's entry) on a private desktop (Xvfb,
// D-Bus session, AT-SPI bus), read back over AT-SPI as a screen reader would.
// BM_TypeText/1: 2,000 mixed characters (ASCII, accented letters, symbols, emoji) typed by the
// keyboard simulator through XTest; BM_TypeText/0 the same with ASCII only. Counters: typed_per_s (characters over the typing run),
// arrived_per_s (characters over the time until the field held them all), lost_or_wrong (edit
// distance in characters between what was typed and what the field holds).
// BM_PartialToField: the whole controller, from a partial result handed to it until the field
// shows its last character. Counters: median_ms, p90_ms, chars_per_partial.
#include "backends/desktop/atspi_accessibility_api.h"
#include "backends/x11/xtest_keyboard_events.h"
#include "base/thread_serial_worker.h"
#include "flow/flow_mode_controller.h"
#include "flow/keyboard_simulator.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_audio_engine.h"
#include "support/fakes/fake_speech_recognizer.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/run_until.h"
#include "support/harness/accessible_desktop.h"
#include "support/harness/atspi_probe.h"
#include "typing_texts.h"

#include <benchmark/benchmark.h>

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace jotwing;
using Clock = std::chrono::steady_clock;
using test::charactersOf;
using test::editDistance;
using test::mixedCharacters;

class QuietLog final : public Log {
public:
    void write(LogLevel, std::string_view) override {}
};

// One desktop with one GTK entry for all repetitions.
struct Desktop {
    std::unique_ptr<test::AccessibleDesktop> desktop;
    std::unique_ptr<test::ProcessGroup> zenity;
    std::unique_ptr<test::AtspiProbe> probe;
    std::optional<test::AtspiProbe::Node> entry;
    std::string failure;

    Desktop() {
        if (!test::AccessibleDesktop::available()) {
            failure = "the desktop test programs are not installed";
            return;
        }
        desktop = std::make_unique<test::AccessibleDesktop>();
        if (!desktop->failure().empty()) {
            failure = desktop->failure();
            return;
        }
        zenity = desktop->launch({"zenity", "--entry", "--title", "Jotwing Bench", "--text", "Type here"});
        const auto window = desktop->waitForWindow("Jotwing Bench");
        if (!window || !desktop->focusWindow(*window)) {
            failure = "the GTK window did not come up";
            return;
        }
        probe = std::make_unique<test::AtspiProbe>();
        entry = probe->waitFor(zenity->pid(), [](const test::AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_TEXT; });
        if (!entry) failure = "the GTK entry is not visible over AT-SPI";
    }
    static Desktop& shared() {
        static Desktop d;
        return d;
    }
};

void BM_TypeText(benchmark::State& state) {
    auto& d = Desktop::shared();
    if (!d.failure.empty()) {
        state.SkipWithError(d.failure.c_str());
        return;
    }
    const auto chars = mixedCharacters(state.range(0) == 0);
    state.SetLabel(state.range(0) == 0 ? "ASCII" : "mixed");
    std::string text;
    for (const auto& c : chars) text += c;
    QuietLog log;
    XTestKeyboardEvents events(log);
    KeyboardSimulator simulator(events);
    double typedPerSecond = 0, arrivedPerSecond = 0;
    std::size_t lost = 0;
    for (auto _ : state) {
        d.probe->setText(*d.entry, "");
        d.probe->waitForText(*d.entry, "");
        const auto begin = Clock::now();
        Clock::time_point typedAt;
        std::thread worker([&] {
            simulator.lockTarget();
            simulator.typeText(text);
            typedAt = Clock::now();
            simulator.unlockTarget();
        });
        worker.join();
        const auto [last, arrivedAt] = test::waitUntilArrived(*d.probe, *d.entry, text);
        typedPerSecond = chars.size() / std::chrono::duration<double>(typedAt - begin).count();
        arrivedPerSecond = chars.size() / std::chrono::duration<double>(arrivedAt - begin).count();
        lost = editDistance(chars, charactersOf(last));
        if (const char* dump = std::getenv("FLOW_BENCH_DUMP")) {
            std::FILE* f = std::fopen(dump, "w");
            std::fprintf(f, "%s\n%s\n", text.c_str(), last.c_str());
            std::fclose(f);
        }
    }
    state.counters["typed_per_s"] = typedPerSecond;
    state.counters["arrived_per_s"] = arrivedPerSecond;
    state.counters["lost_or_wrong"] = static_cast<double>(lost);
    state.counters["chars"] = static_cast<double>(chars.size());
}
BENCHMARK(BM_TypeText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PartialToField(benchmark::State& state) {
    auto& d = Desktop::shared();
    if (!d.failure.empty()) {
        state.SkipWithError(d.failure.c_str());
        return;
    }
    const std::vector<std::string> words = {"the", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog",
                                            "and", "then", "it", "naps", "in", "the", "warm", "sun", "all",
                                            "afternoon", "long"};
    std::vector<double> latencies;
    std::size_t typedChars = 0;
    for (auto _ : state) {
        d.probe->setText(*d.entry, "");
        d.probe->waitForText(*d.entry, "");
        test::VirtualTime time;
        QuietLog log;
        test::FakeAudioEngineFactory audio;
        test::FakeSpeechRecognizerFactory recognizers;
        test::FakeSpeechAuthorization authorization;
        test::FakeDesktop desktop;
        AtspiAccessibilityAPI api(log);
        XTestKeyboardEvents events(log);
        ThreadSerialWorker worker;
        auto controller = FlowModeController::create(
            FlowModeServices{time, log, audio, recognizers, authorization, api, events, worker, desktop, std::nullopt});
        AccessibilityHelper helper(api, log);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!helper.getFocusedElementInfo().isTextInput && Clock::now() < deadline) api.settle(std::chrono::seconds(5));
        controller->start();
        if (!controller->state.get().is(FlowModeState::Case::listening)) {
            state.SkipWithError("Flow Mode did not start");
            return;
        }
        std::string transcript;
        for (const auto& word : words) {
            transcript += (transcript.empty() ? "" : " ") + word;
            const auto begin = Clock::now();
            recognizers.recognizer->partial(transcript);
            test::runMainQueueUntil(
                time, [&] { return d.probe->text(*d.entry).value_or("") == transcript; }, std::chrono::seconds(20),
                std::chrono::milliseconds(0));
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        }
        typedChars = transcript.size();
        controller->stop();
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
    state.counters["chars_per_partial"] = static_cast<double>(typedChars) / static_cast<double>(words.size());
}
BENCHMARK(BM_PartialToField)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
