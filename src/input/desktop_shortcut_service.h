#pragma once

#include "base/lifetime.h"
#include "base/log.h"
#include "platform/desktop_shortcut_mechanism.h"
#include "platform/hot_key_service.h"
#include "platform/main_queue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// The hot keys of a session where the desktop, not the application, owns global shortcuts
// (Wayland): each registration becomes a shortcut asked of the desktop through the first of
// `mechanisms` that works. They are tried in order on the first registration; one that is not
// there, fails, refuses, answers nothing within `bindTimeout` or answers with no shortcuts is
// logged and the next is tried. Registrations are bound together, once per turn of the main
// queue. Main thread only.
class DesktopShortcutService final : public HotKeyService {
public:
    static constexpr double defaultBindTimeout = 5.0;
    // The desktop's shortcut ids and descriptions of the two hot keys.
    static constexpr std::string_view captureId = "capture";
    static constexpr std::string_view flowId = "flow-mode";

    DesktopShortcutService(std::vector<std::unique_ptr<DesktopShortcutMechanism>> mechanisms, MainQueue& mainQueue,
                           Log& log, double bindTimeout = defaultBindTimeout);
    ~DesktopShortcutService() override;
    DesktopShortcutService(const DesktopShortcutService&) = delete;
    DesktopShortcutService& operator=(const DesktopShortcutService&) = delete;

    HotKeyRegistration registerHotKey(std::uint16_t keyCode, HotKeyModifiers modifiers, HotKeyID id) override;
    void unregisterHotKey(HotKeyRef ref) override;
    HotKeyHandlerInstallation installHandler(PressHandler handler) override;
    void removeHandler(HotKeyHandlerRef ref) override;
    // The mechanism in use; "no global shortcuts" when none works, "global shortcuts (being
    // set up)" before the first has answered.
    std::string_view mechanism() const override;

    // The activation token of the latest press, once: whoever shows a window for it passes it
    // on to the compositor.
    std::optional<std::string> takeActivationToken();
    // The trigger the desktop shows for a hot key ("Alt+X"), once it has answered.
    std::optional<std::string> assignedTrigger(HotKeyID id) const;
    bool canConfigure() const;
    void configure();
    // Called whenever the mechanism or the assigned triggers change.
    std::function<void()> onChanged;

private:
    struct Wanted {
        HotKeyID id;
        DesktopShortcut shortcut;
    };
    enum class State { idle, choosing, active, exhausted };

    void syncSoon();
    void sync();
    void tryMechanism(std::size_t index);
    void bindOn(std::size_t index, std::function<void(ShortcutBinding)> done);
    void adopt(std::size_t index, const ShortcutBinding& binding);
    void activated(std::size_t index, const std::string& id, const std::optional<std::string>& token);
    std::vector<DesktopShortcut> wantedShortcuts() const;

    std::vector<std::unique_ptr<DesktopShortcutMechanism>> mechanisms_;
    MainQueue& mainQueue_;
    Log& log_;
    double bindTimeout_;

    State state_ = State::idle;
    std::size_t active_ = 0;
    bool syncPending_ = false;
    bool binding_ = false; // a bind is under way
    bool dirty_ = false; // registrations changed while a bind was under way
    std::uint64_t attempt_ = 0;
    std::map<HotKeyRef, Wanted> wanted_;
    std::map<std::string, AssignedShortcut> assigned_;
    HotKeyRef nextRef_ = 1;
    std::optional<std::pair<HotKeyHandlerRef, PressHandler>> handler_;
    std::optional<std::string> activationToken_;
    Lifetime lifetime_;
};

} // namespace jotwing
