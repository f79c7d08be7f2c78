#pragma once

#include <QQuickImageProvider>
#include <QString>

namespace jotwing::ui {

// Draws the symbol icons of the module ("image://symbol/bell.fill?color=f76300", the colour as
// rrggbb or aarrggbb, since a '#' would end the URL) from their SVG files, which paint with
// `currentColor`.
class SymbolImageProvider final : public QQuickImageProvider {
public:
    explicit SymbolImageProvider(QString iconDir);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The SVG text of a symbol in `color` (rrggbb or aarrggbb, with or without '#'); empty for an unknown name.
    QByteArray svgFor(const QString& name, const QString& color) const;

private:
    QString iconDir_;
};

} // namespace jotwing::ui
