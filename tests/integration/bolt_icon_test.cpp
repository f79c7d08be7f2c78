/*
 * Compares icons pixel by pixel on Qt's offscreen platform, so no display is needed. One test
 * renders the SVG from the source tree and the icon drawn in code at the same size and measures
 * how many pixels disagree; the other checks colour, area, height and centring of the glyph at
 * several sizes. Each test first calls the helper that creates the one Qt application, because
 * pixmaps need it.
 */
#include "ui/bolt_icon.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace jotwing {
namespace {

// The statics live until the process ends because Qt keeps references to argc and argv. The
// platform variable is set before the first construction, which reads it; later calls return the
// same object, so the tests can run in either order.
QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "bolt_icon_test";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
    return app;
}

// The share of pixels whose colour or opacity differ noticeably.
double differingShare(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const int d = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                    std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
            // The largest channel difference decides: 64 still counts as equal, 65 does not, so
            // antialiased edges may vary a little.
            if (d > 64) ++differing;
        }
    }
    return static_cast<double>(differing) / (a.width() * a.height());
}

TEST(BoltIcon, TheInstalledSvgAndTheDrawnIconAreOneIcon) {
    application();
    QImageReader reader(QString::fromStdString(std::string(std::getenv("JOTWING_SOURCE_DIR")) + "/data/jotwing.svg"));
    if (!reader.canRead()) GTEST_SKIP() << "no SVG image plugin (libqt6svg6)";
    reader.setScaledSize(QSize(128, 128));
    const QImage svg = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(svg.isNull());
    const QImage drawn = boltApplicationIcon().pixmap(128).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(drawn.size(), QSize(128, 128));
    // Of 128 * 128 = 16384 pixels, at most 327 may differ.
    EXPECT_LT(differingShare(svg, drawn), 0.02);
    // The accent orange around a white bolt.
    EXPECT_EQ(drawn.pixelColor(20, 64), QColor(247, 99, 0));
    EXPECT_EQ(drawn.pixelColor(64, 64), QColor(Qt::white));
    EXPECT_EQ(drawn.pixelColor(2, 2).alpha(), 0);
}

TEST(BoltIcon, TheGlyphIsOneColourOnNothingAtEverySize) {
    application();
    const QColor orange(255, 128, 0);
    const QIcon icon = boltGlyphIcon(orange);
    for (int size : {16, 22, 24, 32, 48, 64}) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        double coverage = 0;
        int top = size, bottom = -1;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 0) continue;
                coverage += c.alphaF();
                if (c.alpha() == 255) {
                    const bool same = std::abs(c.red() - orange.red()) <= 2 && std::abs(c.green() - orange.green()) <= 2 &&
                                      std::abs(c.blue() - orange.blue()) <= 2;
                    EXPECT_TRUE(same) << size << " at " << x << "," << y;
                }
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        // A solid bolt (its outline covers about a sixth of the square), nearly as tall as the
        // icon and centred in it.
        EXPECT_GT(coverage, size * size * 0.14) << size;
        EXPECT_LT(coverage, size * size * 0.25) << size;
        // Integer division: at size 16 the glyph must span at least 12 rows. With nothing drawn,
        // top stays 16 and bottom -1, which fails here.
        EXPECT_GE(bottom - top + 1, size * 8 / 10) << size;
        // Compares the empty rows above the glyph with those below it.
        EXPECT_LE(std::abs(top - (size - 1 - bottom)), 2) << size;
    }
}

} // namespace
} // namespace jotwing
