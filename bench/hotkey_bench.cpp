// From a synthetic key press (XTest) to the capture callback on the main thread, through the
// real grab, XRecord monitor and Qt event loop on a private Xvfb. Counters: median_ms and p95_ms
// of the presses of one run (200 unless --benchmark_min_time says otherwise).
#include "backends/desktop/qt_main_queue.h"
#include "backends/x11/x11_hotkeys.h"
#include "input/hotkey_monitor.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_accessibility_api.h"
#include "support/fakes/memory_preferences.h"
#include "support/fakes/virtual_time.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/harness/private_dbus_session.h"
#include "support/harness/xvfb_session.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace jotwing;
using Steady = std::chrono::steady_clock;

// Members are built in this order and destroyed in reverse, so the application goes before the X
// server it is connected to. `app` stays null when the server did not start, which is what the
// benchmark tests.
struct XSession {
    test::PrivateDbusSession dbus;
    test::XvfbSession xvfb;
    std::unique_ptr<QGuiApplication> app;
    XSession() {
        if (!xvfb.started()) return;
        // QGuiApplication keeps referring to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "hotkey_bench";
        static char* argv[] = {name, nullptr};
        // Must precede the construction of the application, which picks its platform plugin then.
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
};

std::size_t countDeduplicated(const test::CapturedLog& log) {
    std::size_t n = 0;
    for (const auto& line : log.lines())
        if (line.find("deduplicated") != std::string::npos) ++n;
    return n;
}

void BM_HotkeyPressToCallback(benchmark::State& state) {
    static XSession desktop;
    if (!desktop.app) {
        state.SkipWithError("no X server");
        return;
    }
    QtMainQueue queue;
    test::VirtualTime clock; // only the de-duplication reads it
    test::CapturedLog log;
    test::MemoryPreferences preferences;
    AppEvents notifications;
    test::FakeAccessibilityAPI accessibility;
    accessibility.trusted = true;
    accessibility.setProbe(AXError::success);
    auto x11 = X11Hotkeys::create(queue, log);
    auto monitor = std::make_unique<HotkeyMonitor>(
        HotkeyMonitorServices{x11->hotKeys(), x11->keyEventMonitors(), accessibility, preferences, notifications, queue,
                              clock, log});
    Steady::time_point fired;
    int captures = 0;
    // The time is taken inside the callback, so the delay until the waiting loop notices the new
    // count is not measured.
    monitor->onHotkeyPressed = [&] {
        fired = Steady::now();
        ++captures;
    };
    // Pressing starts only after this log line; a change of its wording would make the benchmark
    // give up here.
    if (!test::processEventsUntil([&] { return log.hasInfo("Global event monitors installed ("); })) {
        state.SkipWithError("the hotkeys were not set up");
        return;
    }

    // A connection of its own, so the presses come from a different X client than the application.
    Display* presser = XOpenDisplay(desktop.xvfb.display().c_str());
    const KeyCode alt = XKeysymToKeycode(presser, XK_Alt_L);
    const KeyCode x = XKeysymToKeycode(presser, XK_x);
    std::vector<double> samples;
    for (auto _ : state) {
        const int before = captures;
        const std::size_t skippedBefore = countDeduplicated(log);
        XTestFakeKeyEvent(presser, alt, True, CurrentTime);
        // Waits until the server has handled Alt, so the interval covers only the press of x.
        XSync(presser, False);
        const auto pressed = Steady::now();
        XTestFakeKeyEvent(presser, x, True, CurrentTime);
        // Sends the request without waiting for a reply; the event loop must start serving at
        // once.
        XFlush(presser);
        const bool ok = test::processEventsUntil([&] { return captures > before; });
        // Released even when the press did not arrive, so neither key stays down in the server.
        XTestFakeKeyEvent(presser, x, False, CurrentTime);
        XTestFakeKeyEvent(presser, alt, False, CurrentTime);
        XFlush(presser);
        if (!ok) {
            state.SkipWithError("a press did not arrive");
            break;
        }
        const double seconds = std::chrono::duration<double>(fired - pressed).count();
        // Manual timing wants seconds, the samples are milliseconds: 0.002 here is 2.0 there. The
        // waits and releases around the press stay out of both.
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000.0);
        // The second path's delivery of this press, before the next one starts.
        test::processEventsUntil([&] { return countDeduplicated(log) > skippedBefore; });
        // Virtual time stands still by itself. It moves only after both deliveries of this press,
        // which thus share one time, while the next press gets a later one and is not taken for a
        // repeat.
        clock.setNow(clock.now() + std::chrono::seconds(1));
    }
    XCloseDisplay(presser);
    // The index arithmetic below needs at least one sample: size() - 1 would wrap around on zero.
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    // For 200 presses this is index 190; the median above is index 100.
    state.counters["p95_ms"] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
    state.counters["presses"] = static_cast<double>(samples.size());
}
BENCHMARK(BM_HotkeyPressToCallback)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
