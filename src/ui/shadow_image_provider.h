#pragma once

#include <QQuickImageProvider>

namespace jotwing::ui {

// Soft shadows. "image://shadow/<blur>/<corner>/<color>" is a 9-patch for BorderImage: a rounded
// rectangle of corner radius <corner> blurred by a Gaussian-like blur of radius <blur>, in <color>
// (rrggbb or aarrggbb, without '#'), with 2 × <blur> + <corner> pixels of border on every side
// around one stretchable pixel; the item extends <blur> beyond its target. With a fifth part,
// "…/<size>", it is the whole shadow of a <size>-pixel square shape (a circle when <corner> is
// half of it), <blur> larger on every side; with "…/<width>x<height>", of a shape of that size
// (with <corner> half the height and a width of 2 × (<blur> + <corner>) + 1, a capsule's shadow
// that stretches sideways through its middle column).
class ShadowImageProvider final : public QQuickImageProvider {
public:
    ShadowImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QImage shadow(int blur, int corner, const QColor& color, int shapeSize = 0);
    static QImage shadow(int blur, int corner, const QColor& color, QSize shapeSize);
};

} // namespace jotwing::ui
