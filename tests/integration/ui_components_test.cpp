/*
 * Exercises the Qt user interface parts on the offscreen platform, with one application object
 * shared by the suite. Colours are read from the QML Theme through a small probe object and judged
 * by contrast ratio, while generated images are judged by their size and by the alpha of chosen
 * pixels instead of stored pictures. The panel test needs the event loop to turn before an
 * animated move can finish; the last test is plain arithmetic between two coordinate systems.
 */
#include "backends/x11/x11_window_system.h"
#include "support/fixtures/contrast.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/fixtures/temp_dir.h"
#include "ui/appearance_binding.h"
#include "ui/desktop_appearance.h"
#include "ui/qt_screens.h"
#include "ui/quick_floating_window.h"
#include "ui/shadow_image_provider.h"
#include "ui/symbol_image_provider.h"
#include "ui/ui_engine.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>

#include <QQuickWindow>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace jotwing {
namespace {

// Qt allows one application object per process at a time, so it is created once for the suite and
// not for each test.
class UiComponents : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these are
        // static. The platform variable is set before it, because the constructor picks the
        // platform plugin.
        static int argc = 1;
        static char name[] = "ui-components-test";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    static inline QGuiApplication* app = nullptr;
};

// Counts pixels that are more than half opaque, so faint antialiased edges do not pass for a drawn
// shape.
int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) ++count;
    return count;
}

TEST_F(UiComponents, GtkThemeNamesSayLightOrDark) {
    // "dark" has to stand as a word of its own after a separator, in any letter case and with
    // outer blanks ignored; "Darkly" therefore counts as light.
    struct Case {
        const char* name;
        bool dark;
    } cases[] = {{"Adwaita-dark", true}, {"Yaru-dark", true}, {"Adwaita:dark", true}, {"Breeze_Dark", true},
                 {" adwaita-DARK ", true}, {"Adwaita", false}, {"HighContrast", false}, {"Darkly", false},
                 {"", false}};
    for (const auto& c : cases) EXPECT_EQ(DesktopAppearance::themeNameIsDark(c.name), c.dark) << c.name;
}

TEST_F(UiComponents, TheSchemeFollowsTheGtkThemeThenAnOverride) {
    ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    ::setenv("GTK_THEME", "Adwaita:dark", 1);
    // Skipping the portal keeps the running desktop's preference out of the result, leaving the
    // GTK_THEME set above to decide.
    DesktopAppearance scheme(DesktopAppearance::Portal::skip);
    EXPECT_TRUE(scheme.dark());
    EXPECT_EQ(scheme.colorScheme(), ColorScheme::dark);
    int changes = 0;
    // Connected after the first reading, so the two changes counted are the override to light and
    // the return to the theme's dark.
    QObject::connect(&scheme, &DesktopAppearance::darkChanged, [&] { ++changes; });
    scheme.setOverride(false);
    EXPECT_FALSE(scheme.dark());
    scheme.setOverride(std::nullopt);
    EXPECT_TRUE(scheme.dark());
    EXPECT_EQ(changes, 2);
    ::unsetenv("GTK_THEME");
}

// Every text colour of the windows on every ground it is drawn on reaches 4.5:1 (WCAG AA), in
// both schemes; so does white on the fills it is drawn on. The windows' Theme follows the
// desktop's look as the appearance source states it.
TEST_F(UiComponents, TheWindowsTextsAreReadableInBothSchemes) {
    DesktopAppearance appearance(DesktopAppearance::Portal::skip);
    QQmlEngine& engine = ui::uiEngine();
    ui::followAppearance(engine, appearance);
    QQmlComponent component(&engine);
    // The probe hands the Theme singleton to C++ as an ordinary property. If the module or the QML
    // does not load, create returns null and the assertion prints the component's error.
    component.setData("import QtQml\nimport Jotwing.Ui\nQtObject { readonly property QtObject theme: Theme }",
                      QUrl(QStringLiteral("qrc:/jotwing-test/ThemeProbe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_TRUE(probe) << component.errorString().toStdString();
    auto* theme = probe->property("theme").value<QObject*>();
    ASSERT_TRUE(theme);
    // Both passes use the same Theme object, so the colours are read again after each override;
    // this also shows that its bindings follow the appearance while it lives.
    for (const bool dark : {false, true}) {
        appearance.setOverride(dark);
        EXPECT_EQ(theme->property("dark").toBool(), dark);
        // A misspelt or missing property yields an invalid QColor, which would otherwise be
        // measured as black and might pass unnoticed.
        const auto color = [&](const char* name) {
            const QColor c = theme->property(name).value<QColor>();
            EXPECT_TRUE(c.isValid()) << name;
            return c;
        };
        const QColor group = color("groupBackground");
        // The selection colour is blended over the group background first, since contrast has to
        // be measured against the colour the text finally sits on. Four text colours on five
        // grounds give 20 pairs in each scheme.
        const QColor grounds[] = {color("windowBackground"), group, color("toolbarBackground"),
                                  color("controlBackground"), test::over(color("selection"), group)};
        for (const char* text : {"primary", "secondary", "accentText", "red"}) {
            for (const QColor& ground : grounds)
                EXPECT_GE(test::contrast(color(text), ground), 4.5)
                    << text << " on " << ground.name().toStdString() << (dark ? " (dark)" : " (light)");
        }
        for (const char* fill : {"accentFill", "redFill"})
            EXPECT_GE(test::contrast(Qt::white, color(fill)), 4.5) << "white on " << fill;
    }
}

TEST_F(UiComponents, SymbolsAreDrawnInTheirColourAndOnlyFromTheIconFolder) {
    ui::SymbolImageProvider symbols(ui::moduleResourceDir() + "/icons");
    for (const char* name : {"mic.circle.fill", "stop.circle.fill", "note.text", "photo.on.rectangle", "bell",
                             "bell.fill", "clock", "checkmark", "xmark", "disc.gradient"}) {
        SCOPED_TRACE(name);
        // The colour is passed without its "#", which the provider adds as it replaces
        // currentColor in the SVG.
        const QByteArray svg = symbols.svgFor(name, "f76300");
        ASSERT_FALSE(svg.isEmpty());
        EXPECT_FALSE(svg.contains("currentColor"));
        EXPECT_TRUE(svg.contains("#f76300"));
        QSize size;
        // The image id carries the colour as a query, the form a QML image source would use.
        const QImage image = symbols.requestImage(QString(name) + "?color=f76300", &size, QSize(48, 48));
        EXPECT_EQ(size, QSize(48, 48));
        EXPECT_GT(opaquePixels(image), 20) << "something is drawn";
    }
    // Names that climb out of the folder, have a capital or an extension, are empty or match no
    // icon must give an empty SVG and an image with nothing opaque in it.
    for (const char* bad : {"../ui_engine", "bell/../../x", "Bell", "bell.svg", "", "no.such.symbol"}) {
        EXPECT_TRUE(symbols.svgFor(bad, "000000").isEmpty()) << bad;
        EXPECT_EQ(opaquePixels(symbols.requestImage(bad, nullptr, QSize(16, 16))), 0) << bad;
    }
}

TEST_F(UiComponents, ShadowsAreSoftRoundedRectanglesWithAStretchableMiddle) {
    // The card's 9-patch: its middle pixel, which BorderImage stretches, has the full strength.
    const QImage patch = ui::ShadowImageProvider::shadow(32, 10, QColor(0, 0, 0, 102));
    // Twice the blur plus the corner radius: 2 × 32 + 10 = 74. Two such borders and one middle
    // pixel make 149 a side, so index 74 is the exact centre.
    const int border = 2 * 32 + 10;
    EXPECT_EQ(patch.size(), QSize(2 * border + 1, 2 * border + 1));
    EXPECT_NEAR(qAlpha(patch.pixel(border, border)), 102, 2);
    EXPECT_NEAR(qAlpha(patch.pixel(0, border)), 0, 2) << "faded out at the outer edge";
    // Along the middle row the shape's own edge lies 32 pixels in; the shadow must keep growing
    // from 16 outside that edge to 16 inside it.
    EXPECT_LT(qAlpha(patch.pixel(16, border)), qAlpha(patch.pixel(32, border)));
    EXPECT_LT(qAlpha(patch.pixel(32, border)), qAlpha(patch.pixel(48, border)));

    // A whole round shadow for a 36-pixel disc.
    const QImage disc = ui::ShadowImageProvider::shadow(8, 18, QColor(247, 99, 0, 102), 36);
    // The blur of 8 is added on each side, so the image is 52 square and pixel 26 is at its
    // centre.
    EXPECT_EQ(disc.size(), QSize(36 + 16, 36 + 16));
    EXPECT_GT(qAlpha(disc.pixel(26, 26)), 80);
    EXPECT_LT(qAlpha(disc.pixel(0, 0)), 3);
}

TEST_F(UiComponents, ACapsuleShadowStretchesThroughItsMiddleColumn) {
    // The indicator's: blur 12 around a 36-point capsule, as an image 2 × (12 + 18) + 1 wide.
    const QColor color(0, 0, 0, 128);
    const QImage capsule = ui::ShadowImageProvider::shadow(12, 18, color, QSize(61, 36));
    // The blur of 12 on both sides makes 85 × 60, with column 42 in the middle. The longer image
    // is 425 wide, so its middle column is 212.
    EXPECT_EQ(capsule.size(), QSize(61 + 24, 36 + 24));
    // Its middle column is the middle of a capsule of any length: that of a much longer one.
    const QImage longer = ui::ShadowImageProvider::shadow(12, 18, color, QSize(401, 36));
    // Every row is compared, since stretching repeats the whole column, faded ends included.
    for (int y = 0; y < capsule.height(); ++y)
        EXPECT_NEAR(qAlpha(capsule.pixel(42, y)), qAlpha(longer.pixel(212, y)), 1) << y;
    EXPECT_NEAR(qAlpha(capsule.pixel(42, 30)), 128, 3) << "full strength inside";
    EXPECT_LT(qAlpha(capsule.pixel(42, 0)), 3) << "faded out above";
    EXPECT_LT(qAlpha(capsule.pixel(0, 30)), 3) << "and at the ends";
}

TEST_F(UiComponents, APanelMovesThroughItsWayToTheNewFrame) {
    test::TempDir dir;
    const auto qml = dir.path() / "Plain.qml";
    // The temporary stream closes here, so the file is complete before the panel loads it.
    std::ofstream(qml) << "import QtQuick\nItem {}\n";
    FloatingWindowOptions options;
    options.takesKeyboardFocus = false;
    options.ignoresMouseEvents = true;
    X11WindowSystem windows;
    ui::QuickFloatingWindow panel(Rect{100, 100, 220, 40}, options, QUrl::fromLocalFile(QString::fromStdString(qml.string())), {},
                                  windows, false);
    panel.showAndFocus();
    const QRect start = panel.window()->geometry();
    std::vector<int> xs;
    // Connected only once the panel is shown, so the list holds the animation's steps and not the
    // first placement.
    QObject::connect(panel.window(), &QWindow::xChanged, [&](int x) { xs.push_back(x); });

    const Rect target{400, 100, 220, 40};
    panel.animateFrame(target, 0.15, AnimationCurve::easeInEaseOut);
    EXPECT_EQ(panel.frame(), target) << "the frame reads the target at once";
    // The event loop has to run for the window to move; the wait ends when it reaches x = 400.
    ASSERT_TRUE(test::processEventsUntil([&] { return panel.window()->x() == 400; }));
    // Compared with the recorded start and not with the 100 in the frame, because Qt counts y down
    // from the top and Rect counts it up from the bottom.
    EXPECT_EQ(panel.window()->y(), start.y());
    // Both ends are excluded, so a single jump from 100 to 400 would fail.
    EXPECT_TRUE(std::any_of(xs.begin(), xs.end(), [](int x) { return x > 100 && x < 400; }))
        << "it passes through the places between";

    // A hidden panel, and a frame set during a move, go to their place at once.
    panel.hide();
    panel.animateFrame(Rect{50, 100, 220, 40}, 0.15, AnimationCurve::easeInEaseOut);
    // No events are processed between the call and this check, so the position must be set within
    // the call itself.
    EXPECT_EQ(panel.window()->x(), 50);
    panel.showAndFocus();
    panel.animateFrame(Rect{600, 100, 220, 40}, 0.15, AnimationCurve::easeInEaseOut);
    // Given while the move to 600 is still under way; the window and frame() must both read the
    // new place without waiting for the event loop.
    panel.setFrame(Rect{10, 100, 220, 40});
    EXPECT_EQ(panel.window()->x(), 10);
    EXPECT_EQ(panel.frame(), (Rect{10, 100, 220, 40}));
}

TEST_F(UiComponents, WindowSystemSpaceIsBottomLeftOfThePrimaryScreen) {
    // The vertical flip is primaryTop + primaryHeight − (y + height), with x and the size
    // unchanged. In the first case 0 + 875 − (60 + 150) = 665; in the last, 200 + 800 − (0 + 100)
    // = 900.
    struct Case {
        QRectF qt;
        double primaryTop;
        double primaryHeight;
        Rect windowSystem;
    } cases[] = {
        {{430, 60, 580, 150}, 0, 875, {430, 665, 580, 150}},
        {{0, 0, 1440, 900}, 0, 900, {0, 0, 1440, 900}},
        {{1920, 100, 800, 600}, 0, 1080, {1920, 380, 800, 600}}, // a second screen to the right
        {{0, 0, 100, 100}, 200, 800, {0, 900, 100, 100}},       // the primary screen lower down
    };
    // The flip is its own inverse, so each row is checked in both directions.
    for (const auto& c : cases) {
        EXPECT_EQ(fromQtRect(c.qt, c.primaryTop, c.primaryHeight), c.windowSystem);
        EXPECT_EQ(toQtRect(c.windowSystem, c.primaryTop, c.primaryHeight), c.qt);
    }
}

} // namespace
} // namespace jotwing
