#pragma once

#include "platform/hot_key_service.h"
#include "platform/key_event_monitors.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace jotwing {

// What a graphical session offers for the two global shortcuts: the hot-key service that
// registers them and the key monitors that go with it. Made on the main thread after the
// QGuiApplication and before the hotkey monitor that uses it; destroyed after that monitor.
class SessionHotkeys {
public:
    // The window (its native identifier) that should receive the keys typed right after the
    // press just handled, such as the capture window being shown; none: wherever the focus is.
    using FocusTarget = std::function<std::optional<std::uint32_t>()>;

    virtual ~SessionHotkeys() = default;
    virtual HotKeyService& hotKeys() = 0;
    virtual KeyEventMonitors& keyEventMonitors() = 0;
    virtual void setFocusTarget(FocusTarget target) = 0;

    // Where the desktop owns the shortcuts (Wayland): the activation token of the latest press,
    // once, for the window it opens; the trigger the desktop shows for a hot key; and its own
    // dialog for changing them. None, none and none elsewhere.
    virtual std::optional<std::string> takeActivationToken() { return std::nullopt; }
    virtual std::optional<std::string> assignedTrigger(HotKeyID) const { return std::nullopt; }
    virtual bool canConfigureShortcuts() const { return false; }
    virtual void configureShortcuts() {}
};

} // namespace jotwing
