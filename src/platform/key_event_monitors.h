#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace jotwing {

// A key-down event: the stored encoding's virtual key code (none for a key this system has no
// code for) and modifier flag bits (shift 0x20000, control 0x40000, option 0x80000, command
// 0x100000, plus caps lock 0x10000 where known). Modifier keys pressed alone are no key-down.
struct KeyEvent {
    std::optional<std::uint16_t> keyCode;
    std::int64_t modifierFlags = 0;
};

namespace KeyEventFlag {
inline constexpr std::int64_t capsLock = 0x10000;
} // namespace KeyEventFlag

using KeyEventMonitorToken = std::uint64_t;

// Observers of key-down events. Main thread only; handlers are called on the main thread.
class KeyEventMonitors {
public:
    // Sees key-downs of the other applications; it cannot stop them.
    using GlobalHandler = std::function<void(const KeyEvent&)>;
    // Sees each key-down of this application before any of its controls does, also a press of a
    // system-wide shortcut while the application has the keyboard focus; returns whether the
    // event goes on (false swallows it). The monitor added last sees it first, so a control that
    // waits for a shortcut (a hotkey recorder) goes before the older ones (the hotkey monitor's).
    using LocalHandler = std::function<bool(const KeyEvent&)>;

    virtual ~KeyEventMonitors() = default;
    // None when the platform refuses a system-wide monitor.
    virtual std::optional<KeyEventMonitorToken> addGlobalMonitor(GlobalHandler handler) = 0;
    virtual std::optional<KeyEventMonitorToken> addLocalMonitor(LocalHandler handler) = 0;
    virtual void removeMonitor(KeyEventMonitorToken token) = 0;
    // What watches the keys of other applications, as the log names it ("XRecord").
    virtual std::string_view systemWideMechanism() const { return "system-wide key monitor"; }
};

} // namespace jotwing
