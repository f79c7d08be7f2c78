#pragma once

#include "platform/floating_window.h"
#include "platform/window_system.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantAnimation>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class QQuickWindow;

namespace jotwing::ui {

class FrameSyncedHide;

// A floating panel on Qt Quick: a frameless, always-on-top tool window without a taskbar entry,
// on every desktop, that hosts one QML item. Made once and only shown on demand.
//
// The frame is the content's rectangle. With a compositing manager the window is larger than the
// frame by `shadowMargins`, so that the content can draw its shadow; the alpha fades the content,
// and mouse input reaches only the content's shape. Without one, translucent pixels would show
// black: the window is cut to the content's rounded shape, fades are instant, and a panel at
// alpha 0 is unmapped.
//
// The QML root item receives `frameWidth`, `frameHeight`, `contentX`, `contentY` (where the frame
// lies in the window), `composited` and `shown` (ordered in; content animates only then), and reports its visible shape through `shapeRect`
// (window coordinates) and `shapeRadius`.
class QuickFloatingWindow final : public QObject, public FloatingWindow {
    Q_OBJECT
public:
    static constexpr QMargins shadowMargins{40, 24, 40, 56};

    // `composited`: none to ask the X server; a value to force a layout (for screenshots).
    QuickFloatingWindow(const Rect& frame, const FloatingWindowOptions& options, const QUrl& content, const QVariantMap& properties,
               WindowSystem& windows, std::optional<bool> composited = std::nullopt);
    ~QuickFloatingWindow() override;

    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override;
    void animateFrame(const Rect& frame, double seconds, AnimationCurve curve) override;
    double alphaValue() const override { return alpha_; }
    void setAlphaValue(double alpha) override;
    void animateAlpha(double target, double seconds, AnimationCurve curve, Completion completion) override;
    void showAndFocus() override;
    void hide() override;
    bool isVisible() const override { return visible_; }
    bool hasKeyboardFocus() const override;
    void setCloseRequestHandler(std::function<void()> handler) override { closeRequested_ = std::move(handler); }

    QQuickWindow* window() const { return window_.get(); }
    QQuickItem* rootItem() const { return root_; }
    bool composited() const { return composited_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void updateShape();

private:
    // Puts the window where the content shows `frame` (the frame itself, or a step of a move).
    void place(const Rect& frame);
    void stopMove();
    void applyOpacity(double opacity);
    void updateMapping();
    void cutShort();
    void activateWhenMapped();
    void setWindowHints();

    Rect frame_;
    Rect placed_; // where the window is now, during a move on its way to `frame_`
    const FloatingWindowOptions options_;
    WindowSystem& windows_;
    bool composited_ = false;
    QMargins margins_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<FrameSyncedHide> unmap_; // goes before the window it hides
    QPointer<QQuickItem> root_;
    double alpha_ = 1.0;
    bool visible_ = false;
    bool fadedOut_ = false;
    bool activationPending_ = false;
    std::optional<WindowSystem::WindowId> previousFocus_;
    QPointer<QVariantAnimation> animation_;
    QPointer<QVariantAnimation> move_;
    Completion completion_;
    std::function<void()> closeRequested_;
};

} // namespace jotwing::ui
