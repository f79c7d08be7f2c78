/*
 * Builds the indicator with its services and lets a test look at it from two sides. Through Qt,
 * item() and statusText() read the QML items of the panel; through `observer`, a separate X
 * connection, the other helpers read what the server tells any client about the panel's window.
 * The constructor works from the test home up to the indicator, and the destructor takes the same
 * chain down in reverse. A test has to check ready() before using the helpers, as they dereference
 * the window and the connection unchecked.
 */
#pragma once

// The real Flow Mode indicator on the X server that DISPLAY names: a QGuiApplication, the
// composition root's services with XDG directories in a temporary folder, the Flow Mode
// controller, the Qt Quick panel and the indicator controller. One per test program (Qt allows
// one application object).

#include "flow/flow_mode_controller.h"
#include "flow/flow_mode_indicator_controller.h"
#include "main/composition_root.h"
#include "support/fakes/captured_log.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/fixtures/temp_dir.h"
#include "support/fixtures/test_home.h"
#include "ui/desktop_appearance.h"
#include "ui/flow_indicator_window_factory.h"
#include "ui/quick_floating_window.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace jotwing::test {

struct FlowIndicatorRig {
    // `composited`: force the panel's layout (none: ask the X server). `recording`: play this file
    // (16 kHz mono signed 16-bit) as the microphone; none: no audio server at all.
    explicit FlowIndicatorRig(std::optional<bool> composited = std::nullopt,
                              std::optional<std::string> recording = std::nullopt) {
        // Comes first so that the application and the services created below find the temporary
        // directories.
        useTestHome(home.path().string());
        // QGuiApplication keeps a reference to argc and the argv pointer, which must stay valid as
        // long as it lives; static storage ensures that.
        static int argc = 1;
        static char name[] = "flow-indicator-test";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        CompositionOptions options;
        options.audioFile = recording;
        root = std::make_unique<CompositionRoot>(options);
        scheme = std::make_unique<DesktopAppearance>(DesktopAppearance::Portal::skip);
        panels = std::make_unique<ui::FlowIndicatorWindowFactory>(*scheme, root->session.windowSystem(), composited);
        controller = root->makeFlowModeController();
        // The indicator's lines are kept for the test; everything else goes to standard output.
        indicator = FlowModeIndicatorController::create(
            controller, FlowModeIndicatorServices{root->mainQueue, log, root->screens, *panels});
        observer = XOpenDisplay(nullptr);
    }

    // Users go before what they use: the panel factory was given references to the scheme and the
    // session's window system, and Qt objects must be gone before the application. Resetting the
    // shared pointers drops only the rig's own references.
    ~FlowIndicatorRig() {
        if (observer) XCloseDisplay(observer);
        indicator.reset();
        controller.reset();
        panels.reset();
        scheme.reset();
        root.reset();
        app.reset();
    }

    bool ready() const { return app && indicator && indicator->window() && observer; }
    // The cast is unchecked and relies on the window having come from the factory set up in the
    // constructor.
    ui::QuickFloatingWindow& panel() const { return static_cast<ui::QuickFloatingWindow&>(*indicator->window()); }
    // winId() creates the native window if there is none yet, so asking for it can have an effect
    // on a panel that was never shown.
    Window panelWindow() const { return static_cast<Window>(panel().window()->winId()); }
    template <typename T = QQuickItem>
    T* item(const char* name) const {
        return panel().rootItem() ? panel().rootItem()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // A missing item and an empty text both give an empty string.
    QString statusText() const {
        auto* text = item("statusText");
        return text ? text->property("text").toString() : QString();
    }

    // As the X server tells another client.
    Window focus() const {
        Window w = None;
        int revert = 0;
        XGetInputFocus(observer, &w, &revert);
        return w;
    }
    // IsViewable requires the window and its ancestors to be mapped; a mapped window inside an
    // unmapped parent does not count.
    bool mapped() const {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(observer, panelWindow(), &attributes) && attributes.map_state == IsViewable;
    }
    // The panel window's rectangle on the root window.
    struct Box {
        // Comparison and output let gtest compare boxes and print them, for example as (350, 60,
        // 580 x 240).
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Box&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Box& b) {
            return out << "(" << b.x << ", " << b.y << ", " << b.width << " x " << b.height << ")";
        }
    };
    Box box() const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(observer, panelWindow(), &attributes);
        int x = 0, y = 0;
        Window child = None;
        // Translates the window's own corner to the root, which stays right when a window manager
        // has put the window into a frame. With a frame at (100, 50) and the window at (4, 20)
        // inside it, the attributes would say (4, 20), this says (104, 70).
        XTranslateCoordinates(observer, panelWindow(), DefaultRootWindow(observer), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }
    // No value means that the window states no preference, either without any hints or without the
    // input flag; `input` has a meaning only when that flag is set. False means that it asks not
    // to be given the keyboard focus.
    std::optional<bool> inputHint() const {
        XWMHints* hints = XGetWMHints(observer, panelWindow());
        if (!hints) return std::nullopt;
        std::optional<bool> input;
        if (hints->flags & InputHint) input = hints->input != False;
        XFree(hints);
        return input;
    }
    std::vector<std::string> atoms(const char* property) const {
        std::vector<std::string> names;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Asks for the atom type, so a property of another type yields no items. Up to 64 atoms
        // are read, delivered as an array of long, which matches Atom's size.
        if (XGetWindowProperty(observer, panelWindow(), XInternAtom(observer, property, False), 0, 64, False, XA_ATOM,
                               &type, &format, &count, &after, &data) == Success &&
            data) {
            const auto* list = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                char* n = XGetAtomName(observer, list[i]);
                names.emplace_back(n ? n : "");
                if (n) XFree(n);
            }
        }
        if (data) XFree(data);
        return names;
    }
    std::vector<std::string> protocols() const {
        std::vector<std::string> names;
        Atom* list = nullptr;
        int count = 0;
        // Returns zero when the property is not set; the list is then neither read nor freed, and
        // the result is empty.
        if (XGetWMProtocols(observer, panelWindow(), &list, &count)) {
            for (int i = 0; i < count; ++i) {
                char* n = XGetAtomName(observer, list[i]);
                names.emplace_back(n ? n : "");
                if (n) XFree(n);
            }
            XFree(list);
        }
        return names;
    }
    // The rectangles where mouse input reaches the panel window.
    int inputShapeRectangles() const {
        // An empty input shape gives 0, and clicks then pass through to whatever lies below. A
        // window that never set a shape reports one rectangle, its whole area.
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(observer, panelWindow(), ShapeInput, &count, &ordering);
        if (rects) XFree(rects);
        return count;
    }

    // The folder and the log are declared first and so destroyed last, after the destructor has
    // released the services and the indicator that use them.
    TempDir home;
    CapturedLog log;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<CompositionRoot> root;
    std::unique_ptr<DesktopAppearance> scheme;
    std::unique_ptr<ui::FlowIndicatorWindowFactory> panels;
    std::shared_ptr<FlowModeController> controller;
    std::shared_ptr<FlowModeIndicatorController> indicator;
    Display* observer = nullptr;
};

} // namespace jotwing::test
