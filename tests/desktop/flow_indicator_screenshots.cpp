// Renders the Flow Mode indicator in its states, light and dark, into PNG files:
//   flow_indicator_screenshots OUTPUT_DIR
// The indicator is drawn with the layout it has under a compositing manager (with its shadow),
// under a private X server, and put over a plain desktop background, as a user sees it.

#include "support/harness/xvfb_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

// Last: Xlib's macros clash with names in Qt's headers.
#include "flow_indicator_rig.h"

using jotwing::AXPoint;
using jotwing::FlowModeState;
using jotwing::test::FlowIndicatorRig;

namespace {

// Lets animations and timers run for `ms` of real time.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool save(FlowIndicatorRig& rig, const QString& path, bool dark) {
    QImage shot = rig.panel().window()->grabWindow();
    if (shot.isNull()) return false;
    const int pad = 16;
    QImage canvas(shot.width() + 2 * pad, shot.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    QLinearGradient desktop(0, 0, canvas.width(), canvas.height());
    desktop.setColorAt(0, dark ? QColor(0x34, 0x3a, 0x46) : QColor(0xdc, 0xe3, 0xec));
    desktop.setColorAt(1, dark ? QColor(0x1e, 0x22, 0x2a) : QColor(0xb9, 0xc4, 0xd2));
    p.fillRect(canvas.rect(), desktop);
    p.drawImage(pad, pad, shot);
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
    jotwing::test::XvfbSession xvfb;
    if (!xvfb.started()) {
        std::fprintf(stderr, "could not start Xvfb: %s\n", xvfb.error().c_str());
        return 1;
    }
    FlowIndicatorRig rig(true);
    if (!rig.ready()) {
        std::fprintf(stderr, "could not make the indicator\n");
        return 1;
    }
    QDir().mkpath(out);
    auto& controller = *rig.controller;
    auto& indicator = *rig.indicator;
    int failures = 0;
    auto shoot = [&](const char* name, bool dark) {
        const QString path = out + "/flow-indicator-" + name + "-" + (dark ? "dark" : "light") + ".png";
        if (!save(rig, path, dark)) {
            std::fprintf(stderr, "could not save %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    };
    const AXPoint caret{640, 400};

    for (bool dark : {false, true}) {
        rig.scheme->setOverride(dark);

        controller.state = FlowModeState::activating();
        indicator.show(caret);
        settle(500);
        shoot("starting", dark);

        controller.state = FlowModeState::listening();
        controller.audioLevel = 0.0f;
        settle(600);
        shoot("listening", dark);

        controller.recentTranscript = "go forward ten meters";
        controller.audioLevel = 0.6f;
        settle(700);
        shoot("transcript", dark);

        controller.recentTranscript = "go forward ten meters and then turn left at the lights";
        settle(700);
        shoot("transcript-long", dark);

        indicator.hide();
        controller.state = FlowModeState::idle();
        controller.recentTranscript = std::string();
        controller.audioLevel = 0.0f;
        settle(300);

        controller.state = FlowModeState::error("Not a text field (button)");
        settle(600);
        shoot("error", dark);
        controller.state = FlowModeState::idle();
        settle(300);
    }
    return failures == 0 ? 0 : 1;
}
