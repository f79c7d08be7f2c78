/*
 * Turns a symbol id into an image: requestImage() splits off the colour, svgFor() loads the SVG
 * and puts the colour into its text, and QSvgRenderer paints it. An unknown name gives empty SVG
 * text and so a fully transparent image.
 */
#include "ui/symbol_image_provider.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace jotwing::ui {

SymbolImageProvider::SymbolImageProvider(QString iconDir)
    : QQuickImageProvider(QQuickImageProvider::Image), iconDir_(std::move(iconDir)) {}

QByteArray SymbolImageProvider::svgFor(const QString& name, const QString& color) const {
    // Symbol names are dotted words; anything else would reach outside the icon folder.
    static const QRegularExpression valid(QStringLiteral("^[a-z]+(\\.[a-z]+)*$"));
    if (!valid.match(name).hasMatch()) return {};
    QFile file(iconDir_ + "/" + name + ".svg");
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray svg = file.readAll();
    const QColor c(color.startsWith('#') ? color : "#" + color);
    const QColor paint = c.isValid() ? c : QColor(Qt::black);
    // HexRgb leaves out the alpha, which goes to the root element as opacity instead: 80f76300
    // paints #f76300 at an opacity of about 0.5.
    svg.replace("currentColor", paint.name(QColor::HexRgb).toLatin1());
    if (paint.alphaF() < 1.0) {
        svg.replace("<svg ", QStringLiteral("<svg opacity=\"%1\" ").arg(paint.alphaF()).toLatin1());
    }
    return svg;
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const int query = id.indexOf('?');
    const QString name = query < 0 ? id : id.left(query);
    QString color = QStringLiteral("#000000");
    if (query >= 0) {
        // The last color pair wins; other pairs are ignored.
        for (const QString& pair : id.mid(query + 1).split('&')) {
            if (pair.startsWith(QLatin1String("color="))) color = pair.mid(6);
        }
    }
    // Without a usable requested size the icon is drawn at 64 by 64 pixels.
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(64, 64);
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svgFor(name, color));
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    if (size) *size = target;
    return image;
}

} // namespace jotwing::ui
