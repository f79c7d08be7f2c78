/*
 * Renders blurred rounded rectangles as images for QML. requestImage() parses the id and picks a
 * shadow() overload; the one with a single size works out a square and calls the other, which does
 * the drawing. That one paints the shape in black, takes its alpha as floats, blurs it with
 * boxBlur() and tints the result.
 */
#include "ui/shadow_image_provider.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

namespace jotwing::ui {

namespace {

// One box blur of the alpha channel along rows (`horizontal`) or columns.
void boxBlur(std::vector<float>& a, int w, int h, int radius, bool horizontal) {
    if (radius <= 0) return;
    std::vector<float> line(static_cast<std::size_t>(horizontal ? w : h));
    const int n = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            const int x = horizontal ? i : l;
            const int y = horizontal ? l : i;
            return a[static_cast<std::size_t>(y * w + x)];
        };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < n) ? at(i) : 0.0f;
        for (int i = 0; i < n; ++i) {
            line[static_cast<std::size_t>(i)] = sum * scale;
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= at(out);
            if (in < n) sum += at(in);
        }
        // Written back only now, because the sum still subtracts the original values at i -
        // radius.
        for (int i = 0; i < n; ++i) at(i) = line[static_cast<std::size_t>(i)];
    }
}

} // namespace

// Without a size, blur 12 and corner 8 give an inner square of 2 × 20 + 1 = 41 and an image of 41
// + 2 × 12 = 65 pixels: borders of 32 around one pixel. The largest such square, 769, stays under
// the limit of 1024.
QImage ShadowImageProvider::shadow(int blur, int corner, const QColor& color, int shapeSize) {
    // The 9-patch keeps the whole falloff, outside and inside the shape's edge, in its borders,
    // so that its one-pixel middle has the shadow's full strength.
    const int inner = shapeSize > 0 ? std::clamp(shapeSize, 1, 1024)
                                    : 2 * (std::clamp(blur, 0, 128) + std::clamp(corner, 0, 256)) + 1;
    return shadow(blur, corner, color, QSize(inner, inner));
}

QImage ShadowImageProvider::shadow(int blur, int corner, const QColor& color, QSize shapeSize) {
    blur = std::clamp(blur, 0, 128);
    corner = std::clamp(corner, 0, 256);
    const int innerWidth = std::clamp(shapeSize.width(), 1, 1024);
    const int innerHeight = std::clamp(shapeSize.height(), 1, 1024);
    const int width = innerWidth + 2 * blur;
    const int height = innerHeight + 2 * blur;
    QImage shape(width, height, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(blur, blur, innerWidth, innerHeight), corner, corner);
        p.fillPath(path, Qt::black);
    }
    std::vector<float> alpha(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) alpha[static_cast<std::size_t>(y * width + x)] = qAlpha(shape.pixel(x, y)) / 255.0f;
    // Three box blurs come close to a Gaussian whose extent is the blur radius.
    const int box = std::max(1, blur / 3);
    // Each pass reaches box pixels further, so blur 12 gives 3 × 4 = 12, just the margin left
    // around the shape.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, width, height, box, true);
        boxBlur(alpha, width, height, box, false);
    }
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float a = alpha[static_cast<std::size_t>(y * width + x)] * static_cast<float>(color.alphaF());
            // The format wants colour channels already multiplied by alpha; rounding them the same
            // way as alpha keeps them from exceeding it.
            const auto premultiply = [a](int channel) { return static_cast<int>(channel * a + 0.5f); };
            out.setPixel(x, y, qRgba(premultiply(color.red()), premultiply(color.green()), premultiply(color.blue()),
                                     static_cast<int>(a * 255 + 0.5f)));
        }
    }
    return out;
}

QImage ShadowImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    const QStringList parts = id.split('/');
    const int blur = parts.value(0).toInt();
    const int corner = parts.value(1).toInt();
    QColor color("#" + parts.value(2, QStringLiteral("000000")));
    if (!color.isValid()) color = Qt::black;
    // A missing part reads as empty and its toInt() as 0, so an id of three parts gets the
    // 9-patch, while "100x40" gives a shape of 100 by 40.
    const QStringList shape = parts.value(3).split('x');
    QImage image = shape.size() == 2 ? shadow(blur, corner, color, QSize(shape[0].toInt(), shape[1].toInt()))
                                     : shadow(blur, corner, color, parts.value(3).toInt());
    if (size) *size = image.size();
    return image;
}

} // namespace jotwing::ui
