#include "backends/x11/x11_key_event_monitors.h"

#include "backends/x11/x11_key_table.h"

#include <QGuiApplication>

#include <utility>

namespace jotwing {

X11KeyEventMonitors::X11KeyEventMonitors(std::string displayName, const X11KeyboardMapping& mapping,
                                         MainQueue& mainQueue, Log& log)
    : displayName_(std::move(displayName)), mapping_(mapping), mainQueue_(mainQueue), log_(log) {}

X11KeyEventMonitors::~X11KeyEventMonitors() {
    lifetime_.end();
    recording_.reset();
}

std::optional<KeyEventMonitorToken> X11KeyEventMonitors::addGlobalMonitor(GlobalHandler handler) {
    if (recording_ && !recording_->recording()) recording_.reset();
    if (!recording_) {
        heldModifiers_.clear();
        recording_ = XRecordKeyMonitor::start(displayName_, mainQueue_,
                                              lifetime_.guard([this](const XRecordKeyMonitor::Key& key) { recorded(key); }),
                                              log_);
        if (!recording_) return std::nullopt;
    }
    const KeyEventMonitorToken token = nextToken_++;
    globals_.emplace(token, std::move(handler));
    return token;
}

std::optional<KeyEventMonitorToken> X11KeyEventMonitors::addLocalMonitor(LocalHandler handler) {
    const KeyEventMonitorToken token = nextToken_++;
    locals_.emplace(token, std::move(handler));
    return token;
}

void X11KeyEventMonitors::removeMonitor(KeyEventMonitorToken token) {
    locals_.erase(token);
    if (globals_.erase(token) && globals_.empty()) stopRecordingWhenUnused();
}

// Removing and adding again is how monitors are rebuilt: the recording stops only if no new
// monitor came by the time the main queue gets here.
void X11KeyEventMonitors::stopRecordingWhenUnused() {
    if (stopCheckPending_) return;
    stopCheckPending_ = true;
    mainQueue_.post(lifetime_.guard([this] {
        stopCheckPending_ = false;
        if (globals_.empty()) recording_.reset();
    }));
}

void X11KeyEventMonitors::recorded(const XRecordKeyMonitor::Key& key) {
    if (mapping_.isModifierKey(key.keycode)) {
        if (key.press) heldModifiers_.insert(key.keycode);
        else heldModifiers_.erase(key.keycode);
        return;
    }
    // As on other desktops, system-wide monitors see the typing of the other applications only;
    // the application's own goes to its in-application monitors.
    if (!key.press || QGuiApplication::focusWindow()) return;
    std::uint16_t state = 0;
    for (const xcb_keycode_t held : heldModifiers_) state |= mapping_.modifierMaskOf(held);
    const KeyEvent event{mapping_.virtualKeyForKeycode(key.keycode), x11keys::modifierFlags(state)};
    const auto handlers = globals_; // a handler may remove monitors
    for (const auto& [token, handler] : handlers)
        if (globals_.count(token)) handler(event);
}

bool X11KeyEventMonitors::handleApplicationKeyPress(const xcb_key_press_event_t& press) {
    if (locals_.empty() || mapping_.isModifierKey(press.detail)) return true;
    const KeyEvent event{mapping_.virtualKeyForKeycode(press.detail), x11keys::eventModifierFlags(press.state)};
    const auto handlers = locals_;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
        if (locals_.count(it->first) && !it->second(event)) return false;
    return true;
}

} // namespace jotwing
