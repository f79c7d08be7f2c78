/*
 * Draws the lightning bolt as vector art and packs it into icons at several pixel sizes.
 * boltPath() supplies the outline for both designs: the single-colour glyph and the white bolt on
 * an accent square. Each size is painted from the outline rather than scaled from a larger bitmap,
 * so stroke widths and margins stay in proportion.
 */
#include "ui/bolt_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace jotwing {

namespace {

// Both icons hold one pixmap for each of these sizes, so a size added here is painted twice.
constexpr int kGlyphSizes[] = {16, 20, 22, 24, 32, 40, 44, 48, 64, 96, 128};
// The accent colour, sRGB (0.97, 0.39, 0).
const QColor kAccent = QColor::fromRgbF(0.97f, 0.39f, 0.0f);

QPixmap paintGlyph(int size, const QColor& color) {
    QPixmap pixmap(size, size);
    // A new pixmap's pixels are undefined, so the ground has to be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath bolt = boltPath(QRectF(0, 0, size, size));
    // A thin outline in the same colour rounds the tips, as the platform's symbol does.
    painter.setPen(QPen(color, size / 24.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(color);
    painter.drawPath(bolt);
    return pixmap;
}

QImage paintApplicationIcon(int size) {
    // A QImage, unlike a QPixmap, can be painted without a GUI application, which
    // boltApplicationImage() relies on.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 64 the margin is 4, the square 56 wide, its corner radius 12.32 and the bolt's inset
    // 8.96 on each side.
    const qreal margin = size / 16.0;
    const QRectF square(margin, margin, size - 2 * margin, size - 2 * margin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawRoundedRect(square, square.width() * 0.22, square.width() * 0.22);
    const qreal inset = square.width() * 0.16;
    const QPainterPath bolt = boltPath(square.adjusted(inset, inset, -inset, -inset));
    painter.setPen(QPen(Qt::white, size / 40.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    painter.drawPath(bolt);
    return image;
}

} // namespace

// Each axis is scaled on its own, so a box that isn't square stretches the bolt. In a 48 x 48 box
// at the origin the first point (14.2, 1.5) lands on (28.4, 3).
QPainterPath boltPath(const QRectF& box) {
    // The same outline as data/jotwing.svg.
    static const QPointF grid[] = {{14.2, 1.5}, {4.6, 13.6}, {11.0, 13.6}, {9.8, 22.5},
                                   {19.4, 10.2}, {13.0, 10.2}, {14.2, 1.5}};
    QPolygonF polygon;
    for (const auto& p : grid)
        polygon << QPointF(box.left() + p.x() * box.width() / 24.0, box.top() + p.y() * box.height() / 24.0);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

QIcon boltGlyphIcon(const QColor& color) {
    QIcon icon;
    for (int size : kGlyphSizes) icon.addPixmap(paintGlyph(size, color));
    return icon;
}

QIcon boltApplicationIcon() {
    QIcon icon;
    for (int size : kGlyphSizes) icon.addPixmap(QPixmap::fromImage(paintApplicationIcon(size)));
    return icon;
}

QImage boltApplicationImage(int size) { return paintApplicationIcon(size); }

} // namespace jotwing
