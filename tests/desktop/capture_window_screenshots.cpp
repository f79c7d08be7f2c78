// Renders the capture window in its main states, light and dark, into PNG files:
//   capture_window_screenshots OUTPUT_DIR
// The window is drawn with the layout it has under a compositing manager (with its shadow) and
// put over a plain desktop background, as a user sees it.

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdio>

// Last: Xlib's macros clash with names in Qt's headers.
#include "capture_window_rig.h"

using jotwing::test::CaptureWindowRig;

namespace {

const char* const kRecording = "/usr/share/pocketsphinx/test/data/goforward.raw";

// Lets animations and timers run for `ms` of real time.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool save(CaptureWindowRig& rig, const QString& path, bool dark) {
    QQuickWindow* window = rig.panel().window();
    QImage shot = window->grabWindow();
    if (shot.isNull()) return false;
    // Down to the card's present height and its shadow.
    const QRectF card = rig.panel().rootItem()->property("shapeRect").toRectF();
    const int bottom = static_cast<int>(card.bottom()) + jotwing::ui::QuickFloatingWindow::shadowMargins.bottom();
    shot = shot.copy(0, 0, shot.width(), std::min(shot.height(), bottom));
    // The card and its shadow, cropped to what the card's largest size needs, on a desktop.
    const int pad = 24;
    QImage canvas(shot.width() + 2 * pad, shot.height() + pad, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    QLinearGradient desktop(0, 0, canvas.width(), canvas.height());
    desktop.setColorAt(0, dark ? QColor(0x34, 0x3a, 0x46) : QColor(0xdc, 0xe3, 0xec));
    desktop.setColorAt(1, dark ? QColor(0x1e, 0x22, 0x2a) : QColor(0xb9, 0xc4, 0xd2));
    p.fillRect(canvas.rect(), desktop);
    p.drawImage(pad, 0, shot);
    p.end();
    return canvas.save(path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    CaptureWindowRig rig(true, std::string(kRecording));
    if (!rig.ready()) {
        std::fprintf(stderr, "could not start the capture window: %s\n", rig.xvfb.error().c_str());
        return 1;
    }
    QDir().mkpath(out);
    {
        const QString folder = QString::fromStdString(rig.home.path().string()) + "/Notes";
        QDir().mkpath(folder);
        QFile blocker(folder + "/Jotwing");
        if (!blocker.open(QIODevice::WriteOnly)) return 1;
    }
    auto& controller = *rig.controller;
    auto& view = *controller.view();
    auto& engine = controller.captureEngine();
    int failures = 0;
    auto shoot = [&](const char* name, bool dark) {
        const QString path = out + "/capture-" + name + "-" + (dark ? "dark" : "light") + ".png";
        if (!save(rig, path, dark)) {
            std::fprintf(stderr, "could not save %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    };

    for (bool dark : {false, true}) {
        rig.scheme->setOverride(dark);

        controller.show();
        settle(300);
        if (engine.isRecording.get()) view.toggleRecording(); // the idle prompt
        settle(700);
        shoot("empty", dark);

        engine.transcript = "remind me to call mom tomorrow at 5 pm";
        settle(1200);
        shoot("reminder", dark);

        engine.reset();
        settle(300);
        engine.transcript = "ideas for the team offsite: a hike and a long lunch";
        settle(1200);
        shoot("note", dark);

        // A save the notes folder refused (a file stands where the folder should be): the text
        // stays in the window, with where it went and where not.
        engine.reset();
        settle(300);
        engine.transcript = "ideas for the team offsite: a hike and a long lunch";
        settle(600);
        view.handleSubmit();
        settle(1200);
        shoot("failed", dark);

        view.closeCaptureWindow();
        settle(300);
        controller.show();
        settle(300);
        if (engine.isRecording.get()) view.toggleRecording();
        engine.transcript = "Packing list for Lisbon:\n- passport and the conference badge\n- charger, adapter\n- "
                            "the blue folder with the slides";
        settle(1200);
        shoot("lines", dark);

        engine.reset();
        settle(300);
        view.toggleRecording();
        // Into the recording, once the first words are on screen and the layout has settled.
        jotwing::test::processEventsUntil([&] { return !engine.transcript.get().empty(); });
        settle(900);
        shoot("recording", dark);

        view.closeCaptureWindow(); // Escape: nothing is kept for the next round
        settle(500);
    }
    return failures == 0 ? 0 : 1;
}
