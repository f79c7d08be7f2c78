#include "backends/x11/x11_hotkeys.h"

#include "base/xcb_reply.h"

#include <QByteArray>
#include <QGuiApplication>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace jotwing {

namespace {

// XKB event kinds that mean the keyboard's mapping changed.
constexpr std::uint8_t kXkbNewKeyboardNotify = 0;
constexpr std::uint8_t kXkbMapNotify = 1;

std::uint8_t xkbFirstEvent(xcb_connection_t* c) {
    constexpr const char* name = "XKEYBOARD";
    const auto cookie = xcb_query_extension(c, static_cast<std::uint16_t>(std::strlen(name)), name);
    XcbReply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(c, cookie, nullptr));
    return reply && reply->present ? reply->first_event : 0;
}

} // namespace

std::unique_ptr<X11Hotkeys> X11Hotkeys::create(MainQueue& mainQueue, Log& log) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        log.warning("⚠️ Global hotkeys need an X11 session; none is available");
        return nullptr;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::string displayName;
    if (Display* display = x11->display()) displayName = DisplayString(display);
    else if (const char* env = std::getenv("DISPLAY")) displayName = env;
    // The screen Qt works on is the first one of the connection: Qt opens its display by name.
    return std::unique_ptr<X11Hotkeys>(new X11Hotkeys(connection, screen->root, displayName, mainQueue, log));
}

X11Hotkeys::X11Hotkeys(xcb_connection_t* connection, xcb_window_t root, std::string displayName, MainQueue& mainQueue,
                       Log& log)
    : root_(root),
      mainQueue_(mainQueue),
      xkbFirstEvent_(xkbFirstEvent(connection)),
      mapping_(connection),
      grabConnection_(X11GrabConnection::open(displayName, mainQueue, log)),
      hotKeys_(grabConnection_ ? grabConnection_->connection() : connection,
               grabConnection_ ? grabConnection_->root() : root, mapping_, log, grabConnection_ != nullptr),
      monitors_(std::move(displayName), mapping_, mainQueue, log) {
    // A grabbed press reaches the grab connection only, never the focused window: while one of
    // the application's windows has the focus, its monitors see it first here too, so that a
    // recorder waiting for a shortcut takes the current hotkeys instead of firing them.
    if (grabConnection_)
        grabConnection_->setPressHandler([this](const xcb_key_press_event_t& press) {
            if (QGuiApplication::focusWindow() && !monitors_.handleApplicationKeyPress(press)) return;
            hotKeys_.handleKeyPress(press);
        });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

void X11Hotkeys::setFocusTarget(FocusTarget target) {
    if (grabConnection_) grabConnection_->setFocusTarget(std::move(target));
}

X11Hotkeys::~X11Hotkeys() {
    lifetime_.end();
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool X11Hotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_PRESS) {
        const auto& press = *reinterpret_cast<const xcb_key_press_event_t*>(event);
        // While one of the application's windows has the keyboard focus, a press is the
        // application's typing, grabbed shortcut or not: its monitors see it first, so that a
        // recorder waiting for a shortcut takes the current hotkeys too.
        const bool typedHere = press.event != root_ || QGuiApplication::focusWindow() != nullptr;
        if (typedHere && !monitors_.handleApplicationKeyPress(press)) return true;
        return hotKeys_.handleKeyPress(press);
    }
    if (isMappingChange(*event)) refreshMappingSoon();
    return false;
}

bool X11Hotkeys::isMappingChange(const xcb_generic_event_t& event) const {
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
        return notify.request == XCB_MAPPING_KEYBOARD || notify.request == XCB_MAPPING_MODIFIER;
    }
    // An XKB event carries its kind in the second byte.
    if (xkbFirstEvent_ != 0 && type == xkbFirstEvent_) {
        const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(&event)[1];
        return kind == kXkbNewKeyboardNotify || kind == kXkbMapNotify;
    }
    return false;
}

// One change of layout comes as several events: read the mapping once, after them.
void X11Hotkeys::refreshMappingSoon() {
    if (refreshPending_) return;
    refreshPending_ = true;
    mainQueue_.post(lifetime_.guard([this] {
        refreshPending_ = false;
        if (mapping_.refresh()) hotKeys_.keyboardMappingChanged();
    }));
}

} // namespace jotwing
