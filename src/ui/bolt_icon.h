#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

namespace jotwing {

// The lightning bolt outline, scaled from its 24 x 24 design grid into `box`.
QPainterPath boltPath(const QRectF& box);

// The tray icon's glyph: the bolt alone in one colour on a transparent ground, at the sizes
// trays ask for.
QIcon boltGlyphIcon(const QColor& color);

// The application's own icon: a white bolt on the accent orange, in a rounded square.
QIcon boltApplicationIcon();
// The same at one size, drawn without a GUI application.
QImage boltApplicationImage(int size);

} // namespace jotwing
