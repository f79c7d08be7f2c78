#pragma once

#include <QQuickImageProvider>

namespace jotwing::ui {

// Soft shadows for BorderImage: "image://shadow/<blur>/<corner>/<color>" is a rounded rectangle of
// corner radius <corner>, blurred by a Gaussian-like blur of radius <blur>, in <color> (rrggbb or aarrggbb, without '#'),
// with <blur> + <corner> pixels of border on every side around one stretchable pixel.
class ShadowImageProvider final : public QQuickImageProvider {
public:
    ShadowImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QImage shadow(int blur, int corner, const QColor& color);
};

} // namespace jotwing::ui
