/*
 * Shows one QML item in a frameless Qt Quick window and moves, fades, maps and focuses it. Every
 * position change ends in `place`, every opacity change in `applyOpacity`, and showing or hiding
 * in `updateMapping`, which weighs `visible_` against `fadedOut_`. Moves and fades run as separate
 * animations, so one can be replaced without disturbing the other. `frame_` and `alpha_` hold the
 * target as soon as an animation begins, while `placed_` and the item's opacity hold the current
 * step.
 */
#include "ui/quick_floating_window.h"

#include "ui/frame_synced_hide.h"
#include "ui/qt_screens.h"
#include "ui/ui_engine.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QSurfaceFormat>
#include <QVariantAnimation>

#include <cmath>

namespace jotwing::ui {

namespace {

// Each segment names two control points and the end point. The start at (0, 0) is implied, and the
// end must be (1, 1) for an animation to land on its target.
QEasingCurve curveFor(AnimationCurve curve) {
    // The desktop platform's standard cubic Bézier timing functions.
    QEasingCurve c(QEasingCurve::BezierSpline);
    switch (curve) {
    case AnimationCurve::linear: return QEasingCurve(QEasingCurve::Linear);
    case AnimationCurve::easeIn: c.addCubicBezierSegment({0.42, 0}, {1, 1}, {1, 1}); break;
    case AnimationCurve::easeOut: c.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1}); break;
    case AnimationCurve::easeInEaseOut: c.addCubicBezierSegment({0.42, 0}, {0.58, 1}, {1, 1}); break;
    }
    return c;
}

// The larger of both sizes, taken per side and rounded up so no fraction of the content is cut: a
// 320.5 × 100 frame with a largest size of 300 × 200 gives 321 × 200. While frames stay within the
// largest size, resizing them leaves the window's size alone.
QSize allocatedSize(const Rect& frame, const FloatingWindowOptions& options) {
    const double w = options.largestSize ? std::max(options.largestSize->width, frame.width) : frame.width;
    const double h = options.largestSize ? std::max(options.largestSize->height, frame.height) : frame.height;
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

} // namespace

QuickFloatingWindow::QuickFloatingWindow(const Rect& frame, const FloatingWindowOptions& options, const QUrl& content,
                       const QVariantMap& properties, WindowSystem& windows,
                       std::optional<bool> composited)
    : frame_(frame), options_(options), windows_(windows) {
    QQmlEngine& engine = uiEngine();
    composited_ = composited.value_or(windows_.compositing());
    // Margins exist only for a shadow that can be blended. With them a 300 × 100 frame gets a 380
    // × 180 window; otherwise window and frame share their origin.
    margins_ = composited_ && options_.hasShadow ? shadowMargins : QMargins();

    window_ = std::make_unique<QQuickWindow>();
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (options_.floating) flags |= Qt::WindowStaysOnTopHint;
    if (!options_.takesKeyboardFocus) flags |= Qt::WindowDoesNotAcceptFocus;
    if (options_.ignoresMouseEvents) flags |= Qt::WindowTransparentForInput;
    window_->setFlags(flags);
    unmap_ = std::make_unique<FrameSyncedHide>(*window_);
    window_->setTitle(QStringLiteral("Jotwing"));
    QSurfaceFormat format = window_->format();
    // The surface format has to be settled before `create()` below makes the platform window.
    format.setAlphaBufferSize(8);
    window_->setFormat(format);
    window_->setColor(Qt::transparent);
    // Qt's own hint for a window shown without being activated: a zero _NET_WM_USER_TIME.
    if (!options_.takesKeyboardFocus) window_->setProperty("_q_showWithoutActivating", true);
    window_->installEventFilter(this);
    QObject::connect(window_.get(), &QQuickWindow::frameSwapped, this, [this] { activateWhenMapped(); });
    QObject::connect(window_.get(), &QWindow::activeChanged, this, [this] {
        if (window_->isActive()) activationPending_ = false;
    });

    QVariantMap initial = properties;
    const QSize size = allocatedSize(frame_, options_);
    // These replace entries of the same name in `properties`, and they are set at creation so the
    // content's first bindings already see them.
    initial.insert(QStringLiteral("frameWidth"), frame_.width);
    initial.insert(QStringLiteral("frameHeight"), frame_.height);
    initial.insert(QStringLiteral("contentX"), margins_.left());
    initial.insert(QStringLiteral("contentY"), margins_.top());
    initial.insert(QStringLiteral("composited"), composited_);
    QQmlComponent component(&engine, content);
    QObject* object = component.createWithInitialProperties(initial);
    root_ = qobject_cast<QQuickItem*>(object);
    if (!root_) {
        qCritical("Jotwing: the panel content %s could not be loaded: %s", qPrintable(content.toString()),
                  qPrintable(component.errorString()));
        delete object;
    } else {
        root_->setParentItem(window_->contentItem());
        root_->setSize(QSizeF(size.width() + margins_.left() + margins_.right(),
                              size.height() + margins_.top() + margins_.bottom()));
        // Connected by name, so `updateShape` must remain a slot of that exact name; the compiler
        // would not notice a rename.
        QQmlProperty(root_, QStringLiteral("shapeRect")).connectNotifySignal(this, SLOT(updateShape()));
        QQmlProperty(root_, QStringLiteral("shapeRadius")).connectNotifySignal(this, SLOT(updateShape()));
    }
    place(frame_);
    // The hints need a window id and the input shape a platform window, so both follow the
    // creation.
    window_->create();
    setWindowHints();
    updateShape();
}

// Window managers drop _NET_WM_STATE when a window is withdrawn, and Qt writes only its own
// states at the next map: the hints go on again before every map, or the panel turns up in task
// lists from its second showing on.
void QuickFloatingWindow::setWindowHints() {
    const auto id = static_cast<WindowSystem::WindowId>(window_->winId());
    windows_.setFloatingHints(id, options_.onAllWorkspaces);
    if (!options_.takesKeyboardFocus) windows_.setNonActivatingHints(id);
}

// A fade still running ends here without its completion being called. The root item goes before
// the window, whose content item is its visual parent.
QuickFloatingWindow::~QuickFloatingWindow() {
    stopMove();
    if (animation_) {
        animation_->stop();
        delete animation_;
    }
    completion_ = nullptr;
    delete root_;
}

// Moves the window without touching `frame_`, so it serves for the steps of a move too. The
// window's corner lies up and left of the frame by the margins: a frame at Qt position (100, 100)
// with shadow margins puts the window at (60, 76).
void QuickFloatingWindow::place(const Rect& frame) {
    placed_ = frame;
    const QSize size = allocatedSize(frame, options_);
    const QRectF qt = toQtRect(frame);
    const QRect geometry(static_cast<int>(std::lround(qt.x())) - margins_.left(),
                         static_cast<int>(std::lround(qt.y())) - margins_.top(),
                         size.width() + margins_.left() + margins_.right(),
                         size.height() + margins_.top() + margins_.bottom());
    if (window_->geometry() != geometry) window_->setGeometry(geometry);
    if (root_) {
        root_->setSize(geometry.size());
        root_->setProperty("frameWidth", frame.width);
        root_->setProperty("frameHeight", frame.height);
    }
}

void QuickFloatingWindow::stopMove() {
    if (!move_) return;
    move_->stop();
    delete move_;
}

void QuickFloatingWindow::setFrame(const Rect& frame) {
    stopMove();
    frame_ = frame;
    place(frame_);
}

void QuickFloatingWindow::animateFrame(const Rect& frame, double seconds, AnimationCurve curve) {
    stopMove();
    // Starting from `placed_` lets a new move take over wherever an interrupted one stood, without
    // a jump.
    const Rect from = placed_;
    frame_ = frame;
    if (!visible_ || seconds <= 0) {
        place(frame_);
        return;
    }
    auto* move = new QVariantAnimation(this);
    move->setStartValue(0.0);
    move->setEndValue(1.0);
    move->setDuration(static_cast<int>(std::lround(seconds * 1000)));
    move->setEasingCurve(curveFor(curve));
    QObject::connect(move, &QVariantAnimation::valueChanged, this, [this, from, to = frame](const QVariant& value) {
        const double t = value.toDouble();
        // The curve has already shaped `t`: going from 100 to 200, a value of 0.25 gives 125.
        const auto mix = [t](double a, double b) { return a + (b - a) * t; };
        place(Rect{mix(from.x, to.x), mix(from.y, to.y), mix(from.width, to.width), mix(from.height, to.height)});
    });
    QObject::connect(move, &QVariantAnimation::finished, this, [this, move] {
        if (move_ != move) return;
        place(frame_);
        move_ = nullptr;
        // Deleted later because this runs inside the animation's own signal.
        move->deleteLater();
    });
    move_ = move;
    move->start();
}

void QuickFloatingWindow::updateShape() {
    if (!window_) return;
    QRectF shape = root_ ? root_->property("shapeRect").toRectF() : QRectF();
    // Content that reports no shape counts as filling the whole frame, here in window coordinates.
    if (shape.isEmpty()) shape = QRectF(margins_.left(), margins_.top(), frame_.width, frame_.height);
    const double radius = root_ ? root_->property("shapeRadius").toDouble() : 0.0;
    if (!composited_) {
        // Cut to the content: what lies outside would show black without a compositor.
        QPainterPath path;
        path.addRoundedRect(shape, radius, radius);
        window_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else if (!options_.ignoresMouseEvents && window_->handle()) {
        // Rounds outwards to whole pixels: x 40.4 with width 299.2 becomes 40 with width 300. The
        // input area is this rectangle, rounded corners included.
        const QRect r = shape.toAlignedRect();
        windows_.setInputShape(static_cast<WindowSystem::WindowId>(window_->winId()),
                                {{r.x(), r.y(), r.width(), r.height()}});
    }
}

void QuickFloatingWindow::applyOpacity(double opacity) {
    if (root_) root_->setOpacity(composited_ ? opacity : 1.0);
}

void QuickFloatingWindow::updateMapping() {
    // `visible_` is what the owner asked for; `fadedOut_` is set only without compositing, where
    // alpha 0 has to unmap the window.
    const bool mapped = visible_ && !fadedOut_;
    if (!mapped) {
        unmap_->hide();
        return;
    }
    unmap_->cancel(); // shown again before it went: it stays
    if (!window_->isVisible()) {
        setWindowHints();
        window_->show();
    }
}

// Ends a running fade where it stands. Its completion still runs, but from the event loop, so it
// cannot re-enter the method that cut the fade short.
void QuickFloatingWindow::cutShort() {
    if (animation_) {
        animation_->stop();
        animation_->deleteLater();
        animation_ = nullptr;
    }
    if (auto completion = std::exchange(completion_, nullptr)) {
        QMetaObject::invokeMethod(this, [completion = std::move(completion)] { completion(); }, Qt::QueuedConnection);
    }
}

void QuickFloatingWindow::setAlphaValue(double alpha) {
    cutShort();
    alpha_ = alpha;
    applyOpacity(alpha);
    if (!composited_ && visible_) {
        fadedOut_ = alpha <= 0.0;
        updateMapping();
    }
}

void QuickFloatingWindow::animateAlpha(double target, double seconds, AnimationCurve curve, Completion completion) {
    cutShort();
    // Begins at the opacity on screen: a fade from 1 to 0 cut at 0.4 and turned back to 1 starts
    // at 0.4, not at 0.
    const double from = root_ && composited_ ? root_->opacity() : alpha_;
    alpha_ = target;
    // Without compositing the window is mapped at the start of a fade in and unmapped only at the
    // end of a fade out, staying opaque in between.
    if (!composited_ && target > 0.0 && visible_) {
        fadedOut_ = false;
        updateMapping();
    }
    completion_ = std::move(completion);
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(target);
    animation->setDuration(static_cast<int>(std::lround(seconds * 1000)));
    animation->setEasingCurve(curveFor(curve));
    QObject::connect(animation, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { applyOpacity(value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, this, [this, animation, target] {
        if (animation_ != animation) return;
        animation_ = nullptr;
        animation->deleteLater();
        applyOpacity(target);
        if (!composited_ && target <= 0.0 && visible_) {
            fadedOut_ = true;
            updateMapping();
        }
        // Emptied before the call, so the completion can start another fade and leave its own
        // completion here.
        if (auto done = std::exchange(completion_, nullptr)) done();
    });
    // Set before the start because the `finished` handler compares against it, and a fade of zero
    // length can end within `start()`.
    animation_ = animation;
    animation->start();
}

void QuickFloatingWindow::showAndFocus() {
    const auto own = static_cast<WindowSystem::WindowId>(window_->winId());
    // Noted only on the way from hidden to shown, so a repeated call keeps the window that had the
    // focus first.
    if (!visible_ && options_.takesKeyboardFocus) {
        const auto focused = windows_.focusedWindow();
        previousFocus_ = focused && *focused != own ? focused : std::nullopt;
    }
    visible_ = true;
    fadedOut_ = false;
    updateMapping();
    if (root_) root_->setProperty("shown", true);
    window_->raise();
    if (!options_.takesKeyboardFocus) return;
    window_->requestActivate();
    // Without a window manager the map above is already done when the server reads this request
    // (same connection), so typing right after the show lands here. With one, the window manager
    // maps the window later: ask again once the first frame is shown.
    if (!windows_.activate(own)) activationPending_ = true;
    if (windows_.windowManagerRunning()) activationPending_ = true;
    windows_.flush();
}

// Runs after each frame shown; clearing the flag first limits it to one further request per show.
void QuickFloatingWindow::activateWhenMapped() {
    if (!activationPending_ || !visible_ || window_->isActive()) return;
    activationPending_ = false;
    windows_.activate(static_cast<WindowSystem::WindowId>(window_->winId()));
}

void QuickFloatingWindow::hide() {
    cutShort();
    // Read before unmapping, which takes the focus away.
    const bool hadFocus = window_->isActive() ||
                          windows_.focusedWindow() == static_cast<WindowSystem::WindowId>(window_->winId());
    visible_ = false;
    activationPending_ = false;
    updateMapping();
    if (root_) root_->setProperty("shown", false);
    // Focus goes back only if the panel still had it; a window the user has since turned to keeps
    // it.
    if (hadFocus && previousFocus_) windows_.activate(*previousFocus_);
    previousFocus_.reset();
    windows_.flush();
}

bool QuickFloatingWindow::hasKeyboardFocus() const { return window_->isActive(); }

bool QuickFloatingWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Close) {
        // The panel stays; what closing means is the owner's to decide.
        event->ignore();
        // Called through a copy, so the handler may replace itself while it runs.
        if (auto handler = closeRequested_) handler();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace jotwing::ui
