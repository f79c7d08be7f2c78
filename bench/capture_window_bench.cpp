// The first impression of the capture window, on the real window under a private X server:
//  - a hotkey press (XTest, from another client) to the window mapped and holding the keyboard
//    focus, as the X server reports it to that client: median and worst of 50 presses;
//  - keys typed 5 ms after the hotkey press: how many of 1,000 reach the text field.
// The hotkey is a passive grab on the root window, handled as the application's hotkey monitor
// does: a native event filter on Qt's connection that calls `show`. Two kinds of grab:
//  - asynchronous: keys typed before the window has the focus go to the window that had it;
//  - synchronous: the server holds back every key after the hotkey until the filter has asked
//    for the window and the focus, then lets them go (XAllowEvents), so they reach the window.
#include <benchmark/benchmark.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros clash with names in Qt's headers.
#include "desktop/capture_window_rig.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace jotwing;
using Clock = std::chrono::steady_clock;

class HotkeyFilter final : public QAbstractNativeEventFilter {
public:
    HotkeyFilter(Display* display, xcb_keycode_t key, std::function<void()> pressed)
        : display_(display), key_(key), pressed_(std::move(pressed)) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
        if (reinterpret_cast<xcb_key_press_event_t*>(event)->detail != key_) return false;
        pressed_();
        // A synchronous grab froze the keyboard at the press: let the held keys go, now that the
        // window and the focus are asked for on the same connection (harmless when not frozen).
        XAllowEvents(display_, AsyncKeyboard, CurrentTime);
        XFlush(display_);
        return true;
    }

private:
    Display* display_;
    xcb_keycode_t key_;
    std::function<void()> pressed_;
};

// Runs the Qt event loop until `done`, at most 10 s.
bool serveUntil(const std::atomic<bool>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done.load()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Bench {
    Bench() : rig(std::nullopt) {
        if (!rig.ready()) return;
        app = rig.app->nativeInterface<QNativeInterface::QX11Application>()->display();
        hotkey = XKeysymToKeycode(app, XK_F9);
        grab(false);
        filter = std::make_unique<HotkeyFilter>(app, static_cast<xcb_keycode_t>(hotkey), [this] { rig.controller->show(); });
        rig.app->installNativeEventFilter(filter.get());
        other = rig.openOtherApplicationWindow();
        // The tester: its own connection, on its own thread.
        tester = XOpenDisplay(nullptr);
        XSelectInput(tester, rig.panelWindow(), FocusChangeMask | StructureNotifyMask);
        XSync(tester, False);
    }
    ~Bench() {
        if (tester) XCloseDisplay(tester);
        if (filter) rig.app->removeNativeEventFilter(filter.get());
    }

    void grab(bool synchronous) {
        XUngrabKey(app, hotkey, AnyModifier, DefaultRootWindow(app));
        XGrabKey(app, hotkey, AnyModifier, DefaultRootWindow(app), False, GrabModeAsync,
                 synchronous ? GrabModeSync : GrabModeAsync);
        XSync(app, False);
    }

    // Back to the start: the window closed, the other application's window focused.
    void reset() {
        if (rig.panel().isVisible()) rig.controller->hide();
        test::processEventsUntil([&] { return !rig.panel().isVisible(); });
        XSetInputFocus(rig.observer, other, RevertToParent, CurrentTime);
        XSync(rig.observer, False);
        XEvent e;
        while (XPending(tester)) XNextEvent(tester, &e);
    }

    void tap(KeyCode key) {
        XTestFakeKeyEvent(tester, key, True, CurrentTime);
        XTestFakeKeyEvent(tester, key, False, CurrentTime);
        XFlush(tester);
    }

    // From the press to the FocusIn of the panel, as the tester's connection sees it.
    double pressToFocusMs() {
        std::atomic<bool> done{false};
        double ms = -1;
        std::thread t([&] {
            const auto start = Clock::now();
            tap(static_cast<KeyCode>(hotkey));
            const auto deadline = start + std::chrono::seconds(5);
            while (Clock::now() < deadline) {
                while (XPending(tester)) {
                    XEvent e;
                    XNextEvent(tester, &e);
                    if (e.type == FocusIn && e.xfocus.window == rig.panelWindow() &&
                        (e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyWhileGrabbed)) {
                        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                        done = true;
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            done = true;
        });
        serveUntil(done);
        t.join();
        return ms;
    }

    // Taps `text` (lower-case letters) 5 ms after the hotkey press; returns how many arrived.
    std::size_t typedAfterShow(const std::string& text) {
        std::atomic<bool> done{false};
        std::thread t([&] {
            tap(static_cast<KeyCode>(hotkey));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (char c : text) {
                const KeySym sym = c == ' ' ? XK_space : static_cast<KeySym>(c);
                tap(XKeysymToKeycode(tester, sym));
            }
            XSync(tester, False);
            done = true;
        });
        serveUntil(done);
        t.join();
        auto& transcript = rig.controller->captureEngine().transcript;
        // Keys that went to the other window never come: two seconds is plenty for the rest.
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (transcript.get().size() < text.size() && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::size_t arrived = 0;
        const std::string got = transcript.get();
        for (std::size_t i = 0, j = 0; i < text.size() && j < got.size(); ++i) {
            if (got[j] == text[i]) {
                ++arrived;
                ++j;
            }
        }
        return arrived;
    }

    test::CaptureWindowRig rig;
    Display* app = nullptr;
    int hotkey = 0;
    std::unique_ptr<HotkeyFilter> filter;
    Window other = None;
    Display* tester = nullptr;
    int xtestEvent = 0, xtestError = 0, xtestMajor = 0, xtestMinor = 0;
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_HotkeyToFocusedWindow(benchmark::State& state) {
    auto& b = bench();
    if (!b.rig.ready() || !XTestQueryExtension(b.tester, &b.xtestEvent, &b.xtestError, &b.xtestMajor, &b.xtestMinor)) {
        state.SkipWithError("no X server with XTest");
        return;
    }
    const bool synchronous = state.range(0) == 1;
    state.SetLabel(synchronous ? "synchronous grab" : "asynchronous grab");
    b.grab(synchronous);
    for (auto _ : state) {
        std::vector<double> samples;
        int failed = 0;
        for (int i = 0; i < 50; ++i) {
            state.PauseTiming();
            b.reset();
            state.ResumeTiming();
            const double ms = b.pressToFocusMs();
            if (ms < 0) {
                ++failed;
            } else {
                samples.push_back(ms);
            }
        }
        std::sort(samples.begin(), samples.end());
        state.counters["median_ms"] = samples.empty() ? -1 : samples[samples.size() / 2];
        state.counters["worst_ms"] = samples.empty() ? -1 : samples.back();
        state.counters["failed"] = failed;
    }
}
BENCHMARK(BM_HotkeyToFocusedWindow)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeysTypedFiveMsAfterTheHotkey(benchmark::State& state) {
    auto& b = bench();
    if (!b.rig.ready()) {
        state.SkipWithError("no X server");
        return;
    }
    const std::string text = "quick brown fox jump"; // 20 keys a round, 50 rounds
    const bool synchronous = state.range(0) == 1;
    state.SetLabel(synchronous ? "synchronous grab" : "asynchronous grab");
    b.grab(synchronous);
    for (auto _ : state) {
        std::size_t arrived = 0;
        for (int i = 0; i < 50; ++i) {
            state.PauseTiming();
            b.reset();
            state.ResumeTiming();
            arrived += b.typedAfterShow(text);
        }
        state.counters["typed"] = 50.0 * static_cast<double>(text.size());
        state.counters["lost"] = 50.0 * static_cast<double>(text.size()) - static_cast<double>(arrived);
    }
}
BENCHMARK(BM_KeysTypedFiveMsAfterTheHotkey)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Proportional set size of this process (the capture window made and shown, no speech decoder
// loaded), from /proc/self/smaps_rollup, in MB.
double pssMegabytes() {
    FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    if (!f) return -1;
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "Pss: %lf kB", &kb) == 1) break;
    }
    std::fclose(f);
    return kb < 0 ? -1 : kb / 1024.0;
}

void BM_IdleMemoryWithTheWindow(benchmark::State& state) {
    auto& b = bench();
    if (!b.rig.ready()) {
        state.SkipWithError("no X server");
        return;
    }
    b.reset();
    for (auto _ : state) state.counters["pss_mb"] = pssMegabytes();
}
BENCHMARK(BM_IdleMemoryWithTheWindow)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
