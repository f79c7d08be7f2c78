#include "backends/x11/x11_panel_support.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <string>

namespace jotwing::x11panel {

namespace {

Display* display() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// Errors of requests on windows that may have gone away are expected; keep them quiet.
class IgnoreErrors {
public:
    explicit IgnoreErrors(Display* d) : d_(d) {
        XSync(d_, False);
        failed_ = false;
        previous_ = XSetErrorHandler(&IgnoreErrors::handler);
    }
    ~IgnoreErrors() {
        XSync(d_, False);
        XSetErrorHandler(previous_);
    }
    static bool failed() { return failed_; }

private:
    static int handler(Display*, XErrorEvent*) {
        failed_ = true;
        return 0;
    }
    Display* d_;
    XErrorHandler previous_;
    static inline bool failed_ = false;
};

std::optional<Window> windowProperty(Display* d, Window w, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<Window> result;
    if (data && type == XA_WINDOW && format == 32 && count == 1) result = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return result;
}

bool hasProperty(Display* d, Window w, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data) !=
        Success)
        return false;
    if (data) XFree(data);
    return type != None;
}

} // namespace

bool available() { return display() != nullptr; }

bool compositing() {
    Display* d = display();
    if (!d) return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
    return XGetSelectionOwner(d, atom(d, name.c_str())) != None;
}

bool windowManagerRunning() {
    Display* d = display();
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    const auto check = windowProperty(d, root, atom(d, "_NET_SUPPORTING_WM_CHECK"));
    if (!check) return false;
    IgnoreErrors quiet(d);
    // A stale property from a window manager that has gone names a window that no longer points to itself.
    const auto self = windowProperty(d, *check, atom(d, "_NET_SUPPORTING_WM_CHECK"));
    return self && *self == *check;
}

void setPanelHints(WindowId window, bool allWorkspaces) {
    Display* d = display();
    if (!d) return;
    std::vector<Atom> states = {atom(d, "_NET_WM_STATE_SKIP_TASKBAR"), atom(d, "_NET_WM_STATE_SKIP_PAGER"),
                                atom(d, "_NET_WM_STATE_ABOVE")};
    if (allWorkspaces) states.push_back(atom(d, "_NET_WM_STATE_STICKY"));
    XChangeProperty(d, window, atom(d, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    if (allWorkspaces) {
        const unsigned long everyDesktop = 0xFFFFFFFFul;
        XChangeProperty(d, window, atom(d, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&everyDesktop), 1);
    }
}

void setNonActivatingHints(WindowId window) {
    Display* d = display();
    if (!d) return;
    const Atom types[] = {atom(d, "_NET_WM_WINDOW_TYPE_NOTIFICATION"), atom(d, "_NET_WM_WINDOW_TYPE_UTILITY")};
    XChangeProperty(d, window, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types), 2);
    XWMHints* existing = XGetWMHints(d, window);
    XWMHints hints = existing ? *existing : XWMHints{};
    if (existing) XFree(existing);
    hints.flags |= InputHint;
    hints.input = False;
    XSetWMHints(d, window, &hints);
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(d, window, &protocols, &count)) {
        const Atom takeFocus = atom(d, "WM_TAKE_FOCUS");
        std::vector<Atom> kept;
        for (int i = 0; i < count; ++i)
            if (protocols[i] != takeFocus) kept.push_back(protocols[i]);
        if (static_cast<int>(kept.size()) != count) XSetWMProtocols(d, window, kept.data(), static_cast<int>(kept.size()));
        XFree(protocols);
    }
}

std::optional<WindowId> focusedClient() {
    Display* d = display();
    if (!d) return std::nullopt;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const Window root = DefaultRootWindow(d);
    if (focus == None || focus == PointerRoot || focus == root) return std::nullopt;
    IgnoreErrors quiet(d);
    const Atom wmState = atom(d, "WM_STATE");
    // Up to the window that carries WM_STATE (a managed client); without a window manager, up to
    // the child of the root.
    Window w = focus;
    for (int depth = 0; depth < 64; ++depth) {
        if (hasProperty(d, w, wmState)) return static_cast<WindowId>(w);
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count)) return std::nullopt;
        if (children) XFree(children);
        if (parent == root || parent == None) return static_cast<WindowId>(w);
        w = parent;
    }
    return static_cast<WindowId>(focus);
}

bool activate(WindowId window) {
    Display* d = display();
    if (!d) return false;
    if (windowManagerRunning()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // source: a pager, which focus-stealing prevention trusts
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(d);
        return true;
    }
    IgnoreErrors quiet(d);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable) return false;
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    return !IgnoreErrors::failed();
}

void setInputShape(WindowId window, const std::vector<ShapeRect>& rects) {
    Display* d = display();
    if (!d) return;
    std::vector<XRectangle> xrects;
    for (const auto& r : rects)
        xrects.push_back(XRectangle{static_cast<short>(r.x), static_cast<short>(r.y),
                                    static_cast<unsigned short>(r.width), static_cast<unsigned short>(r.height)});
    XShapeCombineRectangles(d, window, ShapeInput, 0, 0, xrects.data(), static_cast<int>(xrects.size()), ShapeSet,
                            Unsorted);
}

void flush() {
    if (Display* d = display()) XFlush(d);
}

} // namespace jotwing::x11panel
