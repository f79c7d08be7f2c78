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
#include "support/fakes/fake_clipboard.h"
#include "support/fakes/fake_speech_recognizer.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/run_until.h"
#include "support/harness/accessible_desktop.h"
#include "support/harness/atspi_probe.h"
#include "partial_to_field.h"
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
    // Members are destroyed in reverse order, so the probe and zenity go before the desktop they
    // run on.
    std::unique_ptr<test::AccessibleDesktop> desktop;
    std::unique_ptr<test::ProcessGroup> zenity;
    std::unique_ptr<test::AtspiProbe> probe;
    std::optional<test::AtspiProbe::Node> entry;
    // Empty means ready. The benchmarks check this before touching the members above, which stay
    // null or empty from the step that failed onwards.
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
        // XTest keys go to whichever window has the focus, so the entry's window needs it before
        // any typing starts.
        if (!window || !desktop->focusWindow(*window)) {
            failure = "the GTK window did not come up";
            return;
        }
        probe = std::make_unique<test::AtspiProbe>();
        entry = probe->waitFor(zenity->pid(), [](const test::AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_TEXT; });
        if (!entry) failure = "the GTK entry is not visible over AT-SPI";
    }
    // Built on first use and kept until the program ends. A failed start is kept too, so a later
    // benchmark skips with the same message instead of trying again.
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
    test::measureTyping(state, *d.probe, *d.entry, chars, [&] {
        std::thread worker([&] {
            simulator.lockTarget();
            simulator.typeText(text);
            simulator.unlockTarget();
        });
        worker.join();
    });
}
BENCHMARK(BM_TypeText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PartialToField(benchmark::State& state) {
    auto& d = Desktop::shared();
    if (!d.failure.empty()) {
        state.SkipWithError(d.failure.c_str());
        return;
    }
    test::measurePartialToField(state, *d.probe, *d.entry, [](Log& log) { return std::make_unique<XTestKeyboardEvents>(log); },
                                [](Log&) { return std::unique_ptr<WindowOrigins>(); });
}
BENCHMARK(BM_PartialToField)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
