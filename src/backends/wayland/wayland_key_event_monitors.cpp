/*
 * Turns key presses on the application's own windows into KeyEvent values and offers them to the
 * registered local monitors. The object installs itself as an event filter on the application, so
 * Qt passes it events before their receivers. eventFilter() picks out the presses that count,
 * converts them and asks the handlers until one swallows the press.
 */
#include "backends/wayland/wayland_key_event_monitors.h"

#include "capture/preference_keys.h"
#include "input/desktop_shortcut_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <xkbcommon/xkbcommon.h>

#include <vector>

namespace jotwing {

namespace {

// Key and modifiers are kept apart: Shift+A arrives as the keysym A, folds to a, and gives the key
// code of a with the shift flag set. A keysym that is zero or has no name leaves keyCode at its
// default.
KeyEvent keyEventOf(const QKeyEvent& press) {
    KeyEvent event;
    // On Wayland, Qt's native virtual key is the xkb keysym; letters fold to lower case.
    const xkb_keysym_t sym = xkb_keysym_to_lower(static_cast<xkb_keysym_t>(press.nativeVirtualKey()));
    char name[64];
    if (sym != 0 && xkb_keysym_get_name(sym, name, sizeof name) > 0) event.keyCode = keyCodeOfKeysymName(name);
    const auto modifiers = press.modifiers();
    if (modifiers & Qt::ShiftModifier) event.modifierFlags |= StoredModifier::shift;
    if (modifiers & Qt::ControlModifier) event.modifierFlags |= StoredModifier::control;
    if (modifiers & Qt::AltModifier) event.modifierFlags |= StoredModifier::alt;
    if (modifiers & Qt::MetaModifier) event.modifierFlags |= StoredModifier::super;
    return event;
}

// A modifier pressed alone is not offered to the monitors; it shows up as a flag on the next
// ordinary key.
bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

} // namespace

// Without an application object there is nothing to filter, and the local monitors then receive no
// presses.
WaylandKeyEventMonitors::WaylandKeyEventMonitors(Log& log) : log_(log) {
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

WaylandKeyEventMonitors::~WaylandKeyEventMonitors() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

std::optional<KeyEventMonitorToken> WaylandKeyEventMonitors::addGlobalMonitor(GlobalHandler) {
    if (!refusalLogged_) {
        refusalLogged_ = true;
        log_.info("ℹ️ Wayland shows no application the keys typed into others: no system-wide key monitor");
    }
    return std::nullopt;
}

std::optional<KeyEventMonitorToken> WaylandKeyEventMonitors::addLocalMonitor(LocalHandler handler) {
    // Tokens only grow, so the order of the map is the order of registration, which eventFilter()
    // relies on to go newest first.
    const KeyEventMonitorToken token = nextToken_++;
    locals_.emplace(token, std::move(handler));
    return token;
}

void WaylandKeyEventMonitors::removeMonitor(KeyEventMonitorToken token) { locals_.erase(token); }

bool WaylandKeyEventMonitors::eventFilter(QObject* watched, QEvent* event) {
    // The window gets the press first and hands it to its items, which this filter sees again:
    // only the window's counts.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QWindow*>(watched) || locals_.empty()) return false;
    const auto& press = static_cast<const QKeyEvent&>(*event);
    if (isModifierKey(press.key())) return false;
    const KeyEvent key = keyEventOf(press);
    // A handler may add or remove monitors: go through a copy, newest first.
    std::vector<LocalHandler> handlers;
    for (auto it = locals_.rbegin(); it != locals_.rend(); ++it) handlers.push_back(it->second);
    // A handler that returns false swallows the press: older handlers are not asked and Qt
    // delivers it no further. Because of the copy, a monitor removed by an earlier handler still
    // sees this press.
    for (const auto& handler : handlers)
        if (!handler(key)) return true;
    return false;
}

} // namespace jotwing
