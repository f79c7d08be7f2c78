#pragma once

#include "base/lifetime.h"
#include "base/subscription.h"
#include "capture/capture_engine.h"
#include "capture_window/capture_window_view.h"
#include "platform/floating_window.h"
#include "platform/microphone_permission.h"
#include "platform/screens.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace jotwing {

// What the controller builds the capture window from; everything here outlives it.
struct CaptureWindowServices {
    CaptureServices capture;
    Screens& screens;
    FloatingWindowFactory<CaptureWindowView>& panels;
    MicrophonePermission& microphone;
};

// Owns the floating capture window, its view and the one capture engine the view drives. The
// panel is made once, 60 points below the top of the main screen's visible frame, centred; it
// keeps its top edge where it is while its height follows the view. Without a main screen at
// construction there is no panel, and `show` and `hide` do nothing. Main thread only.
class CaptureWindowController {
public:
    static constexpr double panelWidth = 580;
    static constexpr double panelHeight = 150;
    static constexpr double topMargin = 60;
    static constexpr double fadeInSeconds = 0.12;
    static constexpr double fadeOutSeconds = 0.1;

    explicit CaptureWindowController(const CaptureWindowServices& services);
    ~CaptureWindowController();
    CaptureWindowController(const CaptureWindowController&) = delete;
    CaptureWindowController& operator=(const CaptureWindowController&) = delete;

    // Shows the panel with the focus in its text field, fading in.
    void show();
    // Fades the panel out and removes it; text that was not saved stays for the next `show`.
    // `hidden` runs once the panel is off the screen (at once when it is not shown); not when a
    // `show` comes first.
    void hide(std::function<void()> hidden = {});

    // None when there was no main screen at construction.
    FloatingWindow* window() const { return window_.get(); }
    CaptureWindowView* view() const { return view_.get(); }
    CaptureEngine& captureEngine() const { return *captureEngine_; }

    // Whether a confirmed capture is still being saved; the application waits for it at quit.
    bool saveInProgress() const { return view_ && view_->saveInProgress.get(); }
    // Calls `done` once no save is in progress any more (at once when none is).
    [[nodiscard]] Subscription whenSavesFinished(std::function<void()> done);

    // The panel's frame on a screen whose visible frame is `visibleFrame`.
    static Rect panelFrame(const Rect& visibleFrame);

private:
    void setupWindow(Screens& screens, FloatingWindowFactory<CaptureWindowView>& panels, const CaptureWindowViewServices& viewServices);
    void followHeight(double height);

    std::shared_ptr<CaptureEngine> captureEngine_;
    std::unique_ptr<CaptureWindowView> view_;
    std::unique_ptr<FloatingWindow> window_;
    double top_ = 0;
    std::uint64_t shows_ = 0;
    Subscription heightSub_;
    Lifetime lifetime_;
};

} // namespace jotwing
