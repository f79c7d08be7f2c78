// Flow Mode's typing on sway (headless, a throw-away user's) into a real GTK text field (zenity's
// entry), read back over AT-SPI, side by side with wtype typing the same text in the same run.
// BM_SwayTypeText/0: 2,000 mixed characters (ASCII, accented letters, symbols, emoji) typed by the
// keyboard simulator through the virtual keyboard; BM_SwayTypeText/1 the same text typed by wtype.
// Counters: typed_per_s (characters over the typing run), arrived_per_s (characters over the time
// until the field held them all), lost_or_wrong (edit distance in characters between what was
// typed and what the field holds).
// BM_SwayPartialToField: the whole controller, from a partial result handed to it until the field
// shows its last character. Counters: median_ms, p90_ms, chars_per_partial.
#include "backends/desktop/atspi_accessibility_api.h"
#include "backends/wayland/sway_focus.h"
#include "backends/wayland/sway_window_origins.h"
#include "backends/wayland/virtual_keyboard_events.h"
#include "base/thread_serial_worker.h"
#include "flow/flow_mode_controller.h"
#include "flow/keyboard_simulator.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_audio_engine.h"
#include "support/fakes/fake_speech_recognizer.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/run_until.h"
#include "support/harness/accessible_sway_desktop.h"
#include "support/harness/atspi_probe.h"
#include "partial_to_field.h"
#include "typing_texts.h"

#include <benchmark/benchmark.h>

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace jotwing;
using Clock = std::chrono::steady_clock;

class QuietLog final : public Log {
public:
    void write(LogLevel, std::string_view) override {}
};

// One sway desktop with one GTK entry for all repetitions.
struct Desktop {
    std::unique_ptr<test::AccessibleSwayDesktop> desktop;
    std::unique_ptr<test::AtspiProbe> probe;
    std::optional<test::AtspiProbe::Node> entry;
    std::string failure;

    Desktop() {
        desktop = std::make_unique<test::AccessibleSwayDesktop>("jwtest-vkbd-bench");
        if (!desktop->failure().empty()) {
            failure = desktop->failure();
            return;
        }
        if (!desktop->open({"zenity", "--entry", "--title", "Jotwing Bench", "--text", "Type here"}, "zenity")) {
            failure = "the GTK window did not come up";
            return;
        }
        const auto focus = SwayFocus::connect();
        const auto node = focus ? focus->focused() : std::nullopt;
        if (!node || !node->pid) {
            failure = "sway does not name the GTK window's process";
            return;
        }
        probe = std::make_unique<test::AtspiProbe>();
        entry = probe->waitFor(static_cast<pid_t>(*node->pid),
                               [](const test::AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_TEXT; });
        if (!entry) failure = "the GTK entry is not visible over AT-SPI";
    }
    static Desktop& shared() {
        static Desktop d;
        return d;
    }
};

void BM_SwayTypeText(benchmark::State& state) {
    auto& d = Desktop::shared();
    if (!d.failure.empty()) {
        state.SkipWithError(d.failure.c_str());
        return;
    }
    const bool wtype = state.range(0) == 1;
    state.SetLabel(wtype ? "wtype" : "virtual keyboard");
    const auto chars = test::mixedCharacters();
    std::string text;
    for (const auto& c : chars) text += c;
    QuietLog log;
    VirtualKeyboardEvents events(log);
    KeyboardSimulator simulator(events);
    test::measureTyping(state, *d.probe, *d.entry, chars, [&] {
        if (wtype) {
            d.desktop->sway().run({"wtype", text}, {}, std::chrono::seconds(60));
            return;
        }
        std::thread worker([&] {
            simulator.lockTarget();
            simulator.typeText(text);
            simulator.unlockTarget();
        });
        worker.join();
    });
}
BENCHMARK(BM_SwayTypeText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SwayPartialToField(benchmark::State& state) {
    auto& d = Desktop::shared();
    if (!d.failure.empty()) {
        state.SkipWithError(d.failure.c_str());
        return;
    }
    test::measurePartialToField(
        state, *d.probe, *d.entry, [](Log& log) { return std::make_unique<VirtualKeyboardEvents>(log); },
        [](Log& log) -> std::unique_ptr<WindowOrigins> { return std::make_unique<SwayWindowOrigins>(SwayFocus::connect(), log); });
}
BENCHMARK(BM_SwayPartialToField)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
