// The reminders browser over the desktop's task lists, real, under a private X server with the
// benchmark's own Evolution Data Server: from the menu call to the first frame on screen that
// shows the rows of a "Jotwing Inbox" of 1,000 open reminders. A frame counts once it is swapped.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame_watch.h"
#include "stores/reminder_engine.h"
#include "support/fakes/fake_alerts.h"

// Last: Xlib's macros clash with names in Qt's headers.
#include "desktop/app_windows_rig.h"

namespace jotwing {
namespace {

using Clock = std::chrono::steady_clock;
using bench::FrameWatch;
constexpr int kReminders = 1'000;


// Built by the first call of rig() and shared by the later ones; a non-null pointer means the
// store is already filled.
std::unique_ptr<test::AppWindowsRig> theRig;

test::AppWindowsRig& rig() {
    if (theRig) return *theRig;
    theRig = std::make_unique<test::AppWindowsRig>(test::AppWindowsRig::Options{"1280x900x24", true});
    if (!theRig->ready()) {
        std::fprintf(stderr, "no desktop: %s\n", theRig->whyNotReady().c_str());
        std::exit(1);
    }
    CompositionRoot& root = *theRig->root;
    if (!root.reminderStores.desktopChosen()) {
        std::fprintf(stderr, "the desktop's task lists were not chosen for a new install\n");
        std::exit(1);
    }
    // The store, the fakes and the engine serve only to fill the list and go when this function
    // returns; the fakes are declared before the engine so that they outlive it.
    auto store = root.makeReminderStore();
    test::FakeAlerts alerts;
    test::FakeDesktop desktop;
    ReminderEngine engine(*store, root.calendar, root.mainQueue, root.log, alerts, desktop);
    // Due dates run hourly from the past into the future: number 0 was due 100 hours ago, number
    // 100 is due now, number 999 in 899 hours. Notes go to the numbers divisible by 3.
    for (int i = 0; i < kReminders; ++i)
        engine.createReminder("call mom about the trip number " + std::to_string(i), i % 3 ? "" : "and the tickets",
                              root.clock.now() + std::chrono::hours(i - 100));
    return *theRig;
}

// A list item that does not exist yet counts as zero rows, so the frame condition simply stays
// false until it does.
int listCount(QQuickWindow* window) {
    QQuickItem* list = test::AppWindowsRig::item(window, "remindersList");
    return list ? list->property("count").toInt() : 0;
}

void closeAll() {
    for (QQuickWindow* w : rig().windows->openWindows()) w->close();
    test::AppWindowsRig::waitFor([] { return rig().windows->openWindows().isEmpty(); });
    // Deferred deletions can survive ordinary event processing; sending them here makes them
    // happen before the next window is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void BM_OpenRemindersWindowToRowsShownWith1000Open(benchmark::State& state) {
    // Starts the desktop and fills the list before the loop, which keeps that work out of the
    // first sample.
    rig();
    std::vector<double> samples;
    int shown = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        rig().windows->openRemindersViewer();
        const auto open = rig().windows->openWindows();
        QQuickWindow* window = open.isEmpty() ? nullptr : open.back();
        if (!window) {
            state.SkipWithError("the window did not open");
            break;
        }
        // The count is stored as a side effect and no longer read once a frame has matched, so
        // `shown` keeps the rows of the first non-empty frame. Were the first frame to hold 200
        // rows, the check after the loop would report it.
        FrameWatch frames(window, [window, &shown] { return (shown = listCount(window)) > 0; });
        if (!frames.wait()) {
            state.SkipWithError("no rows were shown within 20 s");
            break;
        }
        samples.push_back(since(t0));
        state.PauseTiming();
        closeAll();
        state.ResumeTiming();
    }
    if (shown != kReminders) state.SkipWithError("the window did not show every open reminder");
    std::sort(samples.begin(), samples.end());
    // With 15 samples the median is index 7 and the 90th percentile index 15 * 9 / 10 = 13.
    state.counters["median_ms"] = samples.empty() ? 0 : samples[samples.size() / 2];
    state.counters["p90_ms"] = samples.empty() ? 0 : samples[samples.size() * 9 / 10];
}
BENCHMARK(BM_OpenRemindersWindowToRowsShownWith1000Open)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

} // namespace
} // namespace jotwing

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Takes the rig down while main is still running, not during static destruction.
    jotwing::theRig.reset();
    return 0;
}
