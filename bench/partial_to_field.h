/*
 * Feeds growing transcripts to a controller wired to fake audio, speech and clipboard but to the
 * AT-SPI accessibility API and a worker thread, and times how long the probed field takes to match
 * each one. The caller supplies keyboard events and window origins through two factories, so one
 * measurement serves different sessions. Each iteration builds the objects anew, waits for focus
 * on a text input, starts the controller and stops it at the end. Latencies gather across
 * iterations and are summed up once after the loop.
 */
#pragma once

// Flow Mode's whole path in the typing benchmarks, from a partial result handed to the controller
// until the field shows its last character: counters median_ms, p90_ms, chars_per_partial.

#include "backends/desktop/atspi_accessibility_api.h"
#include "base/thread_serial_worker.h"
#include "flow/flow_mode_controller.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_audio_engine.h"
#include "support/fakes/fake_clipboard.h"
#include "support/fakes/fake_speech_recognizer.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/run_until.h"
#include "support/harness/atspi_probe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jotwing::test {

class QuietBenchLog final : public Log {
public:
    void write(LogLevel, std::string_view) override {}
};

// Types 20 growing partial results into `entry` through a controller with the session's keyboard
// events and window origins (none: the accessibility positions are screen positions).
inline void measurePartialToField(benchmark::State& state, AtspiProbe& probe, const AtspiProbe::Node& entry,
                                  const std::function<std::unique_ptr<KeyboardEvents>(Log&)>& makeEvents,
                                  const std::function<std::unique_ptr<WindowOrigins>(Log&)>& makeOrigins) {
    using Clock = std::chrono::steady_clock;
    const std::vector<std::string> words = {"the", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog",
                                            "and", "then", "it", "naps", "in", "the", "warm", "sun", "all",
                                            "afternoon", "long"};
    std::vector<double> latencies;
    std::size_t typedChars = 0;
    for (auto _ : state) {
        // The field must be seen empty before the first partial, or text left by the previous
        // iteration would still stand in it when typing starts.
        probe.setText(entry, "");
        probe.waitForText(entry, "");
        VirtualTime time;
        QuietBenchLog log;
        FakeAudioEngineFactory audio;
        FakeSpeechRecognizerFactory recognizers;
        FakeSpeechAuthorization authorization;
        FakeDesktop desktop;
        FakeClipboard clipboard;
        AtspiAccessibilityAPI api(log);
        // Declared before the controller, which takes them by reference and raw pointer, so they
        // are destroyed after it.
        const auto events = makeEvents(log);
        const auto origins = makeOrigins(log);
        ThreadSerialWorker worker;
        auto controller = FlowModeController::create(FlowModeServices{
            time, log, audio, recognizers, authorization, api, *events, worker, desktop, std::nullopt, clipboard, origins.get()});
        AccessibilityHelper helper(api, log);
        // The controller is started only once a text input has the focus, or after 20 s without
        // one; the state check below then decides whether the run goes on.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!helper.getFocusedElementInfo().isTextInput && Clock::now() < deadline) api.settle(std::chrono::seconds(5));
        controller->start();
        if (!controller->state.get().is(FlowModeState::Case::listening)) {
            state.SkipWithError(("Flow Mode did not start: " + controller->state.get().description()).c_str());
            return;
        }
        std::string transcript;
        for (const auto& word : words) {
            // Each partial repeats all the words so far, as a recogniser's do: "the", "the quick",
            // "the quick brown".
            transcript += (transcript.empty() ? "" : " ") + word;
            const auto begin = Clock::now();
            recognizers.recognizer->partial(transcript);
            // The whole field is compared, not just its end. A failed read counts as empty text,
            // so the wait simply goes on; the zero pause keeps polling from adding to the latency.
            runMainQueueUntil(
                time, [&] { return probe.text(entry).value_or("") == transcript; }, std::chrono::seconds(20),
                std::chrono::milliseconds(0));
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        }
        typedChars = transcript.size();
        controller->stop();
    }
    std::sort(latencies.begin(), latencies.end());
    // One iteration gives 20 samples: the median is then index 10 and the 90th percentile index 18
    // of the sorted list.
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
    // The full transcript has 76 letters and 19 spaces, so this is 95 / 20 = 4.75.
    state.counters["chars_per_partial"] = static_cast<double>(typedChars) / static_cast<double>(words.size());
}

} // namespace jotwing::test
