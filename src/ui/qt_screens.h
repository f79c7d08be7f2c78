#pragma once

#include "base/geometry.h"
#include "platform/screens.h"

#include <QRect>
#include <QRectF>

namespace jotwing {

// The primary QScreen as the main screen (and every QScreen, the primary first): its geometry and its available geometry (the work area
// without panels), turned from Qt's top-left space into the window system's bottom-left space.
// Needs a QGuiApplication.
class QtScreens final : public Screens {
public:
    std::optional<ScreenFrames> mainScreen() const override;
    std::vector<ScreenFrames> allScreens() const override;
};

// Between Qt's space (origin top left of the virtual desktop, y down) and the window system's
// (origin bottom left of the primary screen, y up). `primaryHeight` is the primary screen's height
// and `primaryTop` its top in Qt's space.
Rect fromQtRect(const QRectF& rect, double primaryTop, double primaryHeight);
QRectF toQtRect(const Rect& rect, double primaryTop, double primaryHeight);

// The same with the primary screen of the running application (identity height 0 without one).
Rect fromQtRect(const QRectF& rect);
QRectF toQtRect(const Rect& rect);

} // namespace jotwing
