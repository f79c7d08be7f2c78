/*
 * Converts rectangles between Qt's coordinates, with y growing downwards, and a space with y
 * growing upwards from the bottom of the primary screen, and lists the screens in the latter.
 */
#include "ui/qt_screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace jotwing {

namespace {
struct Primary {
    double top = 0;
    double height = 0;
};
Primary primary() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect g = screen->geometry();
    return {static_cast<double>(g.top()), static_cast<double>(g.height())};
}
} // namespace

// Flips y around the primary screen's bottom edge and measures to the rectangle's lower edge. With
// top 0 and height 1080, a rectangle at y 100 of height 200 gets y 1080 - 300 = 780; toQtRect
// turns it back into 1080 - 980 = 100.
Rect fromQtRect(const QRectF& r, double primaryTop, double primaryHeight) {
    return Rect{r.x(), primaryTop + primaryHeight - (r.y() + r.height()), r.width(), r.height()};
}

QRectF toQtRect(const Rect& r, double primaryTop, double primaryHeight) {
    return QRectF(r.x, primaryTop + primaryHeight - (r.y + r.height), r.width, r.height);
}

Rect fromQtRect(const QRectF& rect) {
    const auto p = primary();
    return fromQtRect(rect, p.top, p.height);
}

QRectF toQtRect(const Rect& rect) {
    const auto p = primary();
    return toQtRect(rect, p.top, p.height);
}

std::optional<ScreenFrames> QtScreens::mainScreen() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->geometry().isEmpty()) return std::nullopt;
    return ScreenFrames{fromQtRect(QRectF(screen->geometry())), fromQtRect(QRectF(screen->availableGeometry()))};
}

std::vector<ScreenFrames> QtScreens::allScreens() const {
    std::vector<ScreenFrames> all;
    if (const auto main = mainScreen()) all.push_back(*main);
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The primary was handled above; if its geometry was empty it is left out altogether.
        if (screen == primary || screen->geometry().isEmpty()) continue;
        all.push_back(ScreenFrames{fromQtRect(QRectF(screen->geometry())), fromQtRect(QRectF(screen->availableGeometry()))});
    }
    return all;
}

} // namespace jotwing
