#pragma once

// The real capture window under a private X server: Xvfb, a QGuiApplication, the composition
// root's services with XDG directories in a temporary folder, the Qt Quick panel and the window
// controller. One per test program (Qt allows one application object).

#include "backends/desktop/pulse_audio_engine.h"
#include "capture_window/capture_window_controller.h"
#include "main/composition_root.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/fixtures/temp_dir.h"
#include "support/fixtures/test_home.h"
#include "support/harness/xvfb_session.h"
#include "ui/capture_window_factory.h"
#include "ui/desktop_appearance.h"
#include "ui/qt_screens.h"
#include "ui/quick_floating_window.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace jotwing::test {

// A recording played through the real audio pipeline stands in for a microphone.
class RecordingAsMicrophone final : public MicrophonePermission {
public:
    PermissionStatus authorizationStatus() override { return PermissionStatus::granted; }
    void requestAccess(std::function<void(bool)> handler) override { handler(true); }
};

struct CaptureWindowRig {
    // `composited`: force the panel's layout (none: ask the X server). `recording`: play this file
    // (16 kHz mono signed 16-bit) as the microphone; none: no audio server at all.
    explicit CaptureWindowRig(std::optional<bool> composited = std::nullopt,
                              std::optional<std::string> recording = std::nullopt,
                              const std::string& screen = "1280x800x24")
        : xvfb(screen) {
        if (!xvfb.started()) return;
        useTestHome(home.path().string());
        static int argc = 1;
        static char name[] = "capture-window-test";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        CompositionOptions options;
        options.audioFile = recording;
        root = std::make_unique<CompositionRoot>(options);
        MicrophonePermission& microphone = recording ? static_cast<MicrophonePermission&>(fileMicrophone) : pulseMicrophone;
        scheme = std::make_unique<DesktopAppearance>(DesktopAppearance::Portal::skip);
        panels = std::make_unique<ui::CaptureWindowFactory>(*scheme, root->session.windowSystem(), composited);
        controller = std::make_unique<CaptureWindowController>(
            CaptureWindowServices{root->captureServices(), screens, *panels, microphone});
        observer = XOpenDisplay(nullptr);
    }

    ~CaptureWindowRig() {
        if (observer) XCloseDisplay(observer);
        controller.reset();
        panels.reset();
        scheme.reset();
        root.reset();
        app.reset();
    }

    bool ready() const { return app && controller && controller->window() && observer; }
    ui::QuickFloatingWindow& panel() const { return static_cast<ui::QuickFloatingWindow&>(*controller->window()); }
    Window panelWindow() const { return static_cast<Window>(panel().window()->winId()); }
    template <typename T = QQuickItem>
    T* item(const char* name) const {
        return panel().rootItem() ? panel().rootItem()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    // The window that holds the keyboard focus, as the X server tells another client.
    Window focus() const {
        Window w = None;
        int revert = 0;
        XGetInputFocus(observer, &w, &revert);
        return w;
    }

    // A plain window of another X client that holds the focus, as another application would.
    Window openOtherApplicationWindow() {
        const int screen = DefaultScreen(observer);
        const Window w = XCreateSimpleWindow(observer, RootWindow(observer, screen), 100, 400, 300, 200, 0, 0,
                                             WhitePixel(observer, screen));
        XSelectInput(observer, w, StructureNotifyMask);
        XMapWindow(observer, w);
        for (;;) {
            XEvent e;
            XNextEvent(observer, &e);
            if (e.type == MapNotify && e.xmap.window == w) break;
        }
        XSetInputFocus(observer, w, RevertToParent, CurrentTime);
        XSync(observer, False);
        return w;
    }

    bool xdotool(const QStringList& arguments) { return runWhileHandlingEvents(QStringLiteral("xdotool"), arguments); }

    XvfbSession xvfb;
    TempDir home;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<CompositionRoot> root;
    QtScreens screens;
    PulseMicrophonePermission pulseMicrophone;
    RecordingAsMicrophone fileMicrophone;
    std::unique_ptr<DesktopAppearance> scheme;
    std::unique_ptr<ui::CaptureWindowFactory> panels;
    std::unique_ptr<CaptureWindowController> controller;
    Display* observer = nullptr;
};

} // namespace jotwing::test
