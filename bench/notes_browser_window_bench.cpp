// The notes browser window at 100,000 notes, real, under a private X server: from the menu call
// to the first frame on screen that shows rows, and from one keystroke in the search field to the
// first frame that shows its result. A frame counts once it is swapped to the screen.
#include <benchmark/benchmark.h>

#include "figures_on_stdout.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "frame_watch.h"
#include "note_texts.h"

// Last: Xlib's macros clash with names in Qt's headers.
#include "desktop/app_windows_rig.h"

namespace jotwing {
namespace {

using Clock = std::chrono::steady_clock;
using bench::FrameWatch;
constexpr int kNotes = 100'000;


// Made at the first use, ended before the program ends (Qt's objects must go before its statics).
std::unique_ptr<test::AppWindowsRig> theRig;

test::AppWindowsRig& rig() {
    if (theRig) return *theRig;
    theRig = std::make_unique<test::AppWindowsRig>();
    if (!theRig->ready()) {
        std::fprintf(stderr, "no desktop: %s\n", theRig->whyNotReady().c_str());
        std::exit(1);
    }
    std::mt19937 random(7);
    std::vector<std::string> texts;
    texts.reserve(kNotes);
    for (int i = 0; i < kNotes; ++i) texts.push_back(bench::noteText(random));
    theRig->addNotes(texts);
    return *theRig;
}

QQuickWindow* newestNotesWindow() {
    const auto open = rig().windows->openWindows();
    return open.isEmpty() ? nullptr : open.back();
}

int listCount(QQuickWindow* window) {
    QQuickItem* list = test::AppWindowsRig::item(window, "notesList");
    return list ? list->property("count").toInt() : 0;
}

void closeAll() {
    for (QQuickWindow* w : rig().windows->openWindows()) w->close();
    test::AppWindowsRig::waitFor([] { return rig().windows->openWindows().isEmpty(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void report(benchmark::State& state, std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples.empty() ? 0 : samples[samples.size() / 2];
    state.counters["p90_ms"] = samples.empty() ? 0 : samples[samples.size() * 9 / 10];
}

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// From the menu call to the first frame with rows on the screen.
void BM_OpenWindowToFirstRowsShownAt100k(benchmark::State& state) {
    rig();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        rig().windows->openNotesViewer();
        QQuickWindow* window = newestNotesWindow();
        if (!window) {
            state.SkipWithError("the window did not open");
            break;
        }
        FrameWatch frames(window, [window] { return listCount(window) > 0; });
        if (!frames.wait()) {
            state.SkipWithError("no rows were shown within 20 s");
            break;
        }
        samples.push_back(since(t0));
        state.PauseTiming();
        // The rest of the store loads on the browser worker: the next window waits for no
        // loading of this one.
        auto* view = qvariant_cast<QObject*>(window->property("view"));
        test::AppWindowsRig::waitFor([view] { return !view->property("loading").toBool(); });
        closeAll();
        state.ResumeTiming();
    }
    report(state, samples);
}
BENCHMARK(BM_OpenWindowToFirstRowsShownAt100k)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

// From a key press in the search field to the first frame that shows the list it gives: a word
// typed letter by letter, then erased letter by letter.
void BM_SearchKeystrokeToListShownAt100k(benchmark::State& state) {
    rig().windows->openNotesViewer();
    QQuickWindow* window = newestNotesWindow();
    auto* view = window ? qvariant_cast<QObject*>(window->property("view")) : nullptr;
    auto* rows = view ? qobject_cast<QAbstractItemModel*>(view->property("notes").value<QObject*>()) : nullptr;
    if (!rows || !test::AppWindowsRig::waitFor([&] { return !view->property("loading").toBool() && listCount(window) > 0; })) {
        state.SkipWithError("the window did not show its notes");
        closeAll();
        return;
    }
    bool changed = false;
    // A result that shows the same rows as before ("mil" to "milk") asks for no new frame: one
    // is asked for, so that the wait ends when the screen shows the new state in any case.
    auto mark = [&] {
        changed = true;
        window->update();
    };
    const QMetaObject::Connection connections[] = {
        QObject::connect(rows, &QAbstractItemModel::modelReset, mark),
        QObject::connect(rows, &QAbstractItemModel::rowsInserted, mark),
        QObject::connect(rows, &QAbstractItemModel::rowsRemoved, mark),
        QObject::connect(rows, &QAbstractItemModel::dataChanged, mark),
        QObject::connect(rows, &QAbstractItemModel::layoutChanged, mark)};
    const std::vector<std::pair<int, QString>> keys{{Qt::Key_M, "m"},         {Qt::Key_I, "i"},
                                                    {Qt::Key_L, "l"},         {Qt::Key_K, "k"},
                                                    {Qt::Key_Backspace, ""}, {Qt::Key_Backspace, ""},
                                                    {Qt::Key_Backspace, ""}, {Qt::Key_Backspace, ""}};
    std::vector<double> samples;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [key, text] = keys[i++ % keys.size()];
        changed = false;
        FrameWatch frames(window, [&] { return changed; });
        const auto t0 = Clock::now();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
        if (!frames.wait()) {
            state.SkipWithError("the list did not change within 20 s");
            break;
        }
        samples.push_back(since(t0));
    }
    for (const auto& c : connections) QObject::disconnect(c);
    report(state, samples);
    closeAll();
}
BENCHMARK(BM_SearchKeystrokeToListShownAt100k)->Unit(benchmark::kMillisecond)->Iterations(80)->UseRealTime();

} // namespace
} // namespace jotwing

int main(int argc, char** argv) {
    const int status = jotwing::bench::runWithFiguresOnStdout(argc, argv);
    jotwing::theRig.reset();
    return status;
}
