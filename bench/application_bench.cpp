// The first impression of the running application: the real jotwing program on a private X
// server, session bus and accessibility bus, driven through XTest from another X client.
//  - BM_HotkeyToFocusedCaptureWindow: from the hotkey press sent to the capture window mapped
//    and holding the keyboard focus, as the X server reports it (FocusIn): median and worst of 50.
//  - BM_KeysTypedFiveMsAfterTheHotkey: 20 keys tapped 5 ms after the hotkey press, 50 rounds;
//    what reached the text field is read over AT-SPI. Counters typed and lost.
#include <benchmark/benchmark.h>

#include "support/harness/accessible_desktop.h"
#include "support/harness/atspi_probe.h"
#include "support/harness/child_process.h"
#include "support/harness/process_group.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace jotwing::test;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Shared by both benchmarks. The constructor starts the desktop, the program and this X client in
// that order, and stops at the first problem with the reason in `failure`. Check `failure` before
// using any other member, since those set up later are then still null or zero.
struct Rig {
    Rig() {
        if (!desktop.failure().empty()) {
            failure = desktop.failure();
            return;
        }
        std::vector<std::pair<std::string, std::optional<std::string>>> env;
        // Splits at the first '=' only, because a value such as a bus address may hold more of
        // them: "DISPLAY=:7" gives the name DISPLAY and the value ":7", which is also kept for
        // XOpenDisplay below.
        for (const auto& entry : desktop.environment()) {
            const auto eq = entry.find('=');
            env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
            if (entry.starts_with("DISPLAY=")) display = entry.substr(eq + 1);
        }
        env.emplace_back("PULSE_SERVER", "unix:/nonexistent/jotwing-bench-no-audio");
        env.emplace_back("XDG_CURRENT_DESKTOP", std::nullopt);
        app = std::make_unique<ChildProcess>(ChildProcess::Options{{JOTWING_PROGRAM}, env});
        // The key grab must exist before the first press; an earlier one would go to whatever
        // window has the focus and open nothing.
        if (!app->waitForLineContaining("✅ Flow hotkey registered successfully (X11 key grab)", 30s)) {
            failure = "the application did not start: " + app->transcript();
            return;
        }
        tester = XOpenDisplay(display.c_str());
        int event = 0, error = 0, major = 0, minor = 0;
        if (!tester || !XTestQueryExtension(tester, &event, &error, &major, &minor)) {
            failure = "no X server with XTest";
            return;
        }
        // Another application's window that has the focus before each press.
        other = XCreateSimpleWindow(tester, DefaultRootWindow(tester), 100, 400, 300, 200, 0, 0, 0xFFFFFF);
        // Selected before the mapping, or MapNotify could be missed. The wait matters because the
        // X server refuses the focus (BadMatch) to a window that is not yet viewable.
        XSelectInput(tester, other, StructureNotifyMask);
        XMapWindow(tester, other);
        waitFor([&](const XEvent& e) { return e.type == MapNotify && e.xmap.window == other; }, 5s);
        alt = XKeysymToKeycode(tester, XK_Alt_L);
        x = XKeysymToKeycode(tester, XK_x);
        escape = XKeysymToKeycode(tester, XK_Escape);

        // The first show finds the capture window.
        focusOther();
        pressHotkey();
        const auto found = desktop.waitForWindow("Jotwing", 20s);
        if (!found) {
            failure = "the capture window did not map";
            return;
        }
        panel = static_cast<Window>(*found);
        // Event masks are kept per client, so this adds reports for the tester without changing
        // what the program itself receives. `close` and the focus measurement both depend on these
        // two masks.
        XSelectInput(tester, panel, FocusChangeMask | StructureNotifyMask);
        XSync(tester, False);
        close();
    }
    ~Rig() {
        if (tester) XCloseDisplay(tester);
    }

    // Only queues the press and the release in Xlib's buffer; the caller flushes, so several taps
    // can leave in one batch.
    void tap(KeyCode key) {
        XTestFakeKeyEvent(tester, key, True, CurrentTime);
        XTestFakeKeyEvent(tester, key, False, CurrentTime);
    }
    // Alt goes down before x and up after it, so that the server sees x pressed with the modifier
    // held, as the key grab needs.
    void pressHotkey() {
        XTestFakeKeyEvent(tester, alt, True, CurrentTime);
        tap(x);
        XTestFakeKeyEvent(tester, alt, False, CurrentTime);
        XFlush(tester);
    }
    // Takes events off the queue until one matches, and drops the others for good, so two events
    // cannot be awaited one after the other if their order may vary. The 100 µs sleep between
    // polls limits the precision of the latencies measured with it.
    bool waitFor(const std::function<bool(const XEvent&)>& match, std::chrono::milliseconds timeout) {
        const auto deadline = SteadyClock::now() + timeout;
        while (SteadyClock::now() < deadline) {
            while (XPending(tester)) {
                XEvent e;
                XNextEvent(tester, &e);
                if (match(e)) return true;
            }
            std::this_thread::sleep_for(100us);
        }
        return false;
    }
    // XSync makes the server handle the focus change and deliver the events due so far, and the
    // loop then discards them. Otherwise an old FocusIn of the capture window could end the next
    // measurement at once.
    void focusOther() {
        XSetInputFocus(tester, other, RevertToParent, CurrentTime);
        XSync(tester, False);
        XEvent e;
        while (XPending(tester)) XNextEvent(tester, &e);
    }
    bool panelMapped() {
        XWindowAttributes a{};
        return XGetWindowAttributes(tester, panel, &a) && a.map_state == IsViewable;
    }
    // Escape closes the window without saving; then the hotkey may fire again (0.3 s apart).
    void close() {
        // Escape goes to the window with the focus, so it is sent only while the capture window is
        // up; with the window already closed, it would reach the other one.
        if (panelMapped()) {
            tap(escape);
            XFlush(tester);
            waitFor([&](const XEvent& e) { return e.type == UnmapNotify && e.xunmap.window == panel; }, 5s);
        }
        std::this_thread::sleep_for(350ms);
        focusOther();
    }

    // Members are destroyed in reverse order: `app` goes before `desktop`, whose X server and
    // buses it runs on. Keep `desktop` first.
    AccessibleDesktop desktop;
    std::string display;
    std::unique_ptr<ChildProcess> app;
    std::string failure;
    Display* tester = nullptr;
    Window other = 0;
    Window panel = 0;
    KeyCode alt = 0, x = 0, escape = 0;
};

Rig& rig() {
    // Built at the first call and kept until exit, so both benchmarks drive the same running
    // program and its start is in neither result.
    static Rig r;
    return r;
}

void BM_HotkeyToFocusedCaptureWindow(benchmark::State& state) {
    auto& r = rig();
    if (!r.failure.empty()) {
        state.SkipWithError(r.failure.c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<double> samples;
        int failed = 0;
        for (int i = 0; i < 50; ++i) {
            // Pausing affects only the library's own time for the whole iteration; the samples
            // come from the steady clock read just before each press.
            state.PauseTiming();
            r.close();
            state.ResumeTiming();
            const auto start = SteadyClock::now();
            r.pressHotkey();
            const bool focused = r.waitFor(
                [&](const XEvent& e) {
                    // A key grab makes the server send focus events of its own, with the modes
                    // NotifyGrab and NotifyUngrab. They are not counted; NotifyWhileGrabbed is, as
                    // a real focus change while the hotkey is still held.
                    return e.type == FocusIn && e.xfocus.window == r.panel &&
                           (e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyWhileGrabbed);
                },
                5s);
            if (focused)
                samples.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
            else
                ++failed;
        }
        std::sort(samples.begin(), samples.end());
        // With 50 samples this is index 25, the upper of the two middle values. Failed presses are
        // left out of both figures and appear only in `failed`; -1 means that no press succeeded.
        state.counters["median_ms"] = samples.empty() ? -1 : samples[samples.size() / 2];
        state.counters["worst_ms"] = samples.empty() ? -1 : samples.back();
        state.counters["failed"] = failed;
    }
}
BENCHMARK(BM_HotkeyToFocusedCaptureWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeysTypedFiveMsAfterTheHotkey(benchmark::State& state) {
    auto& r = rig();
    if (!r.failure.empty()) {
        state.SkipWithError(r.failure.c_str());
        return;
    }
    AtspiProbe probe;
    const auto field = probe.waitFor(r.app->pid(), [](const AtspiProbe::Node& n) { return n.name == "What's on your mind?"; });
    if (!field) {
        state.SkipWithError("the text field is not on the accessibility bus");
        return;
    }
    const std::string text = "quickbrownfoxjumpsov"; // 20 keys a round
    std::vector<KeyCode> keys;
    // For lower-case ASCII letters the keysym equals the character code, so the cast is enough and
    // no Shift is needed. Other characters in `text` may need more than that.
    for (char c : text) keys.push_back(XKeysymToKeycode(r.tester, static_cast<KeySym>(c)));
    for (auto _ : state) {
        std::size_t arrived = 0;
        for (int round = 0; round < 50; ++round) {
            state.PauseTiming();
            r.close();
            state.ResumeTiming();
            r.pressHotkey();
            std::this_thread::sleep_for(5ms);
            for (KeyCode k : keys) r.tap(k);
            XFlush(r.tester);
            // Keys that went to the other window never come: a second is plenty for the rest.
            const std::string got =
                probe.waitForText(*field, [&](const std::string& t) { return t.size() >= text.size(); }, 1s);
            if (std::getenv("BENCH_DEBUG")) std::fprintf(stderr, "round %d: [%s]\n", round, got.c_str());
            // Matches what arrived, in order, against what was sent. If "ckbrownfoxjumpsov"
            // arrived, q, u and i are passed over and the other 17 match, so 3 are lost. A
            // character that fits nowhere later in `text` holds `j` in place, and all after it
            // counts as lost.
            for (std::size_t i = 0, j = 0; i < text.size() && j < got.size(); ++i) {
                if (got[j] == text[i]) {
                    ++arrived;
                    ++j;
                }
            }
        }
        // 50 rounds of 20 keys make 1000. The factor must follow the round count of the loop
        // above.
        state.counters["typed"] = 50.0 * static_cast<double>(text.size());
        state.counters["lost"] = 50.0 * static_cast<double>(text.size()) - static_cast<double>(arrived);
    }
}
BENCHMARK(BM_KeysTypedFiveMsAfterTheHotkey)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
