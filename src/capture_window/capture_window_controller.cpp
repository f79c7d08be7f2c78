#include "capture_window/capture_window_controller.h"

namespace jotwing {

CaptureWindowController::CaptureWindowController(const CaptureWindowServices& s)
    : captureEngine_(CaptureEngine::create(s.capture)) {
    // The window says in its own line where a save failed and keeps the text: an alert on top
    // would take the keyboard from it.
    s.capture.notesBridge.setFailureAlerts(false);
    captureEngine_->reminderEngine().setFailureAlerts(false);
    setupWindow(s.screens, s.panels,
                CaptureWindowViewServices{s.capture.mainQueue, s.capture.clock, s.capture.log, s.capture.calendar, s.microphone,
                                s.capture.files.homeDirectory().string()});
}

CaptureWindowController::~CaptureWindowController() {
    lifetime_.end();
    heightSub_.cancel();
    // The panel shows the view, so it goes first.
    window_.reset();
    view_.reset();
}

Rect CaptureWindowController::panelFrame(const Rect& visibleFrame) {
    const double centreX = visibleFrame.midX();
    const double top = visibleFrame.maxY();
    return Rect{centreX - panelWidth / 2, top - panelHeight - topMargin, panelWidth, panelHeight};
}

void CaptureWindowController::setupWindow(Screens& screens, FloatingWindowFactory<CaptureWindowView>& panels,
                                      const CaptureWindowViewServices& viewServices) {
    const auto screen = screens.mainScreen();
    if (!screen) return;
    const Rect frame = panelFrame(screen->visibleFrame);
    top_ = frame.maxY();

    FloatingWindowOptions options;
    options.takesKeyboardFocus = true;
    options.floating = true;
    options.onAllWorkspaces = true;
    options.hasShadow = true;
    options.largestSize = Size{CaptureWindowView::width, CaptureWindowView::largestHeight};

    view_ = std::make_unique<CaptureWindowView>(*captureEngine_, viewServices);
    window_ = panels.makeWindow(frame, options, *view_);
    if (!window_) {
        view_.reset();
        return;
    }
    view_->attachWindow(*window_);
    heightSub_ = view_->windowHeight.subscribeChanges([this](const double& height) {
        // A closing panel keeps its size while it fades out (the reset would bring the hints back).
        if (window_->isVisible() && window_->alphaValue() > 0) followHeight(height);
    });
}

void CaptureWindowController::followHeight(double height) {
    const Rect current = window_->frame();
    const Rect next{current.x, top_ - height, current.width, height};
    if (next != current) window_->setFrame(next);
}

void CaptureWindowController::show() {
    if (!window_) return;
    ++shows_;
    window_->setAlphaValue(0);
    // The appear steps run from here, since the toolkit does not report a view that stays in its
    // window while the window is ordered out and in again; before the panel is ordered in, so
    // that it comes on screen in its starting state and size.
    view_->appear();
    followHeight(view_->windowHeight.get());
    // The panel takes the keyboard focus itself, also from another application.
    window_->showAndFocus();
    window_->animateAlpha(1, fadeInSeconds, AnimationCurve::easeOut, {});
}

void CaptureWindowController::hide(std::function<void()> hidden) {
    if (!window_ || !window_->isVisible()) {
        if (hidden) hidden();
        return;
    }
    const auto shows = shows_;
    window_->animateAlpha(0, fadeOutSeconds, AnimationCurve::easeIn,
                          lifetime_.guard([this, shows, hidden = std::move(hidden)] {
                              if (shows != shows_) return; // shown again meanwhile
                              window_->hide();
                              view_->disappear();
                              if (hidden) hidden();
                          }));
}

Subscription CaptureWindowController::whenSavesFinished(std::function<void()> done) {
    if (!saveInProgress()) {
        if (done) done();
        return {};
    }
    auto pending = std::make_shared<std::function<void()>>(std::move(done));
    return view_->saveInProgress.subscribeChanges([pending](const bool& saving) {
        if (saving || !*pending) return;
        auto call = std::exchange(*pending, nullptr);
        call();
    });
}

} // namespace jotwing
