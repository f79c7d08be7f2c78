#pragma once

#include "backends/x11/x11_grab_connection.h"
#include "backends/x11/x11_hot_key_service.h"
#include "backends/x11/x11_key_event_monitors.h"
#include "backends/x11/x11_keyboard_mapping.h"
#include "base/lifetime.h"
#include "base/log.h"
#include "platform/main_queue.h"
#include "platform/session_hotkeys.h"

#include <QAbstractNativeEventFilter>

#include <memory>

namespace jotwing {

// The hot-key service and the key-event monitors of an X11 session. Make it on the main thread
// after the QGuiApplication (on the xcb platform) and before the `HotkeyMonitor` that uses it;
// destroy the monitor first, then this, then the application. The hot keys are grabbed on a
// connection of their own with a thread that serves it (X11GrabConnection): keys typed right
// after a hotkey wait for the window it opens, never longer than a bound. It reads the events
// of the application's own connection before Qt does: key presses for the in-application
// monitors, and layout changes, after which the hot keys are grabbed again on the keys that now
// carry them.
class X11Hotkeys final : public QAbstractNativeEventFilter, public SessionHotkeys {
public:
    // None (with the reason in the log) when the application does not run on X11.
    static std::unique_ptr<X11Hotkeys> create(MainQueue& mainQueue, Log& log);
    ~X11Hotkeys() override;
    X11Hotkeys(const X11Hotkeys&) = delete;
    X11Hotkeys& operator=(const X11Hotkeys&) = delete;

    HotKeyService& hotKeys() override { return hotKeys_; }
    // The window that should receive the keys typed right after the press just handled (the
    // capture window being shown); none: wherever the focus is.
    void setFocusTarget(FocusTarget target) override;
    KeyEventMonitors& keyEventMonitors() override { return monitors_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    X11Hotkeys(xcb_connection_t* connection, xcb_window_t root, std::string displayName, MainQueue& mainQueue, Log& log);
    bool isMappingChange(const xcb_generic_event_t& event) const;
    void refreshMappingSoon();

    xcb_window_t root_;
    MainQueue& mainQueue_;
    std::uint8_t xkbFirstEvent_ = 0; // 0: no XKB
    X11KeyboardMapping mapping_;
    std::unique_ptr<X11GrabConnection> grabConnection_; // none: grabs on Qt's connection, not frozen
    X11HotKeyService hotKeys_;
    X11KeyEventMonitors monitors_;
    bool refreshPending_ = false;
    Lifetime lifetime_;
};

} // namespace jotwing
