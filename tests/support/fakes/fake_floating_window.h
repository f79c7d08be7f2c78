/*
 * Simulates floating windows, the factory that makes them and the list of screens, without drawing
 * anything. A window's changing state lives in a shared `State`; queued animation tasks hold it
 * weakly, so they do nothing once the window is gone. An alpha animation leaves its completion in
 * that state and posts a timer, and whichever comes first, the timer or a call that cuts it short,
 * takes the completion out, so it runs at most once.
 */
#pragma once

#include "platform/floating_window.h"
#include "platform/main_queue.h"
#include "platform/screens.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace jotwing::test {

inline const char* toString(AnimationCurve curve) {
    switch (curve) {
    case AnimationCurve::linear: return "linear";
    case AnimationCurve::easeIn: return "easeIn";
    case AnimationCurve::easeOut: return "easeOut";
    case AnimationCurve::easeInEaseOut: return "easeInEaseOut";
    }
    return "?";
}

// A panel that records what is asked of it in `calls` ("setAlpha 0", "animateAlpha 1 0.12 easeOut",
// "showAndFocus", "hide", "setFrame 430 665 580 150", "animateFrame 10 20 220 40 0.15
// easeInEaseOut", "animationDone 0") and completes
// its animations on the main queue after their duration (virtual time in tests). As on the
// desktop, the alpha reads the target as soon as an animation begins; a completion cut short runs
// on the queue, never inside the call that cut it.
class FakeFloatingWindow final : public FloatingWindow {
public:
    FakeFloatingWindow(MainQueue& queue, const Rect& frame, const FloatingWindowOptions& panelOptions)
        : options(panelOptions), queue_(queue), state_(std::make_shared<State>()) {
        state_->frame = frame;
    }
    ~FakeFloatingWindow() override { state_->alive = false; }

    Rect frame() const override { return state_->frame; }
    void setFrame(const Rect& f) override {
        state_->frame = f;
        record("setFrame " + number(f.x) + " " + number(f.y) + " " + number(f.width) + " " + number(f.height));
    }
    // The frame reads the target at once and nothing is queued, as a frame animation has no
    // completion to call. An alpha animation in progress goes on undisturbed.
    void animateFrame(const Rect& f, double seconds, AnimationCurve curve) override {
        state_->frame = f;
        record("animateFrame " + number(f.x) + " " + number(f.y) + " " + number(f.width) + " " + number(f.height) +
               " " + number(seconds) + " " + toString(curve));
    }
    double alphaValue() const override { return state_->alpha; }
    void setAlphaValue(double alpha) override {
        // A pending animation is cut short first, but its completion is only queued, so `calls`
        // shows this `setAlpha` before `animationCutShort`.
        cutShort();
        state_->alpha = alpha;
        record("setAlpha " + number(alpha));
    }
    void animateAlpha(double target, double seconds, AnimationCurve curve, Completion completion) override {
        cutShort();
        state_->alpha = target;
        record("animateAlpha " + number(target) + " " + number(seconds) + " " + toString(curve));
        // The number tells a timer whether its animation is still the current one. For example,
        // the first animation gets 1; a second one started before it ends makes `cutShort` raise
        // the counter to 2 and then takes 3, so the first timer finds 3 instead of 1 and returns.
        const auto id = ++state_->animation;
        // With an empty completion, `animating` stays false and neither `animationDone` nor
        // `animationCutShort` is recorded.
        state_->completion = std::move(completion);
        std::weak_ptr<State> weak = state_;
        queue_.postAfter(seconds, [weak, id, target] {
            auto state = weak.lock();
            if (!state || state->animation != id || !state->completion) return;
            finish(state, "animationDone " + number(target));
        });
    }
    void showAndFocus() override {
        state_->visible = true;
        // A window whose options refuse the keyboard becomes visible without focus, and loses any
        // it had.
        state_->key = options.takesKeyboardFocus;
        record("showAndFocus");
    }
    void hide() override {
        // Hiding ends a fade but leaves the alpha at the fade's target, so showing the window
        // again does not restore it.
        cutShort();
        state_->visible = false;
        state_->key = false;
        record("hide");
    }
    bool isVisible() const override { return state_->visible; }
    bool hasKeyboardFocus() const override { return state_->key; }
    void setCloseRequestHandler(std::function<void()> handler) override { closeRequest = std::move(handler); }

    // The keyboard focus moves to another window, as when the user clicks elsewhere.
    void resignKey() { state_->key = false; }
    bool animating() const { return static_cast<bool>(state_->completion); }
    const std::vector<std::string>& calls() const { return state_->calls; }
    void clearCalls() { state_->calls.clear(); }

    const FloatingWindowOptions options;
    std::function<void()> closeRequest;

    // Default stream formatting keeps six significant digits and drops trailing zeros: 1.0 gives
    // "1" and 0.12 gives "0.12". Expected strings in tests must be written the same way.
    static std::string number(double v) {
        std::ostringstream out;
        out << v;
        return out.str();
    }

private:
    struct State {
        Rect frame;
        double alpha = 1.0;
        bool visible = false;
        bool key = false;
        bool alive = true;
        std::uint64_t animation = 0;
        Completion completion;
        std::vector<std::string> calls;
    };

    static void finish(const std::shared_ptr<State>& state, std::string line) {
        // Taken out before it runs, so inside the completion `animating` is already false and a
        // new animation can start without cutting this one short.
        auto completion = std::exchange(state->completion, nullptr);
        state->calls.push_back(std::move(line));
        if (completion) completion();
    }
    void cutShort() {
        if (!state_->completion) return;
        ++state_->animation;
        std::weak_ptr<State> weak = state_;
        // Moved into the queued task, which frees the slot for the next animation at once. If the
        // window is destroyed before the task runs, the completion is dropped uncalled.
        auto completion = std::exchange(state_->completion, nullptr);
        queue_.post([weak, completion = std::move(completion)] {
            auto state = weak.lock();
            if (!state) return;
            state->calls.push_back("animationCutShort");
            completion();
        });
    }
    void record(std::string line) { state_->calls.push_back(std::move(line)); }

    // Held by reference, so the queue must outlive the window.
    MainQueue& queue_;
    std::shared_ptr<State> state_;
};

// Makes fake panels and remembers the last one and the view it was made for.
template <typename View>
class FakeFloatingWindowFactory final : public FloatingWindowFactory<View> {
public:
    explicit FakeFloatingWindowFactory(MainQueue& queue) : queue_(queue) {}
    std::unique_ptr<FloatingWindow> makeWindow(const Rect& frame, const FloatingWindowOptions& options, View& content) override {
        auto panel = std::make_unique<FakeFloatingWindow>(queue_, frame, options);
        // The caller owns the window, so `last` may be used only while the caller keeps it.
        last = panel.get();
        lastContent = &content;
        ++made;
        return panel;
    }
    FakeFloatingWindow* last = nullptr;
    View* lastContent = nullptr;
    int made = 0;

private:
    MainQueue& queue_;
};

class FakeScreens final : public Screens {
public:
    std::optional<ScreenFrames> mainScreen() const override { return main; }
    std::vector<ScreenFrames> allScreens() const override {
        // The main screen, when set, comes first and `others` follow in their own order; with
        // neither set the result is empty.
        std::vector<ScreenFrames> all;
        if (main) all.push_back(*main);
        all.insert(all.end(), others.begin(), others.end());
        return all;
    }
    std::optional<ScreenFrames> main;
    std::vector<ScreenFrames> others; // beside the main one
};

} // namespace jotwing::test
