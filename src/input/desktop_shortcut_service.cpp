/*
 * Turns hot key registrations into shortcuts that the desktop assigns, going through a list of
 * mechanisms until one binds them. Registering and unregistering edit the wanted map and queue a
 * sync; the sync hands the whole map to a mechanism, whose answer either becomes the assigned map
 * or, during the first search, sends it on to the next mechanism. One attempt is current at a
 * time, and changes made meanwhile set a dirty flag that leads to another sync. Presses come back
 * by shortcut id and are matched against the wanted map before the press handler runs.
 */
#include "input/desktop_shortcut_service.h"

#include "input/desktop_shortcut_keys.h"
#include "input/hotkey_monitor.h"
#include "input/hotkey_names.h"

#include <utility>

namespace jotwing {

namespace {

// The id string depends on the number alone, because it is the key by which assigned_ is searched
// and presses are matched. A number n that is neither of the two known ones gives "hotkey-n".
DesktopShortcut shortcutFor(HotKeyID id, std::uint16_t keyCode, HotKeyModifiers modifiers) {
    DesktopShortcut shortcut;
    shortcut.keyCode = keyCode;
    shortcut.modifierFlags = storedModifiers(modifiers);
    if (id.number == HotkeyMonitor::captureHotkeyNumber) {
        shortcut.id = DesktopShortcutService::captureId;
        shortcut.description = "Open the capture window";
    } else if (id.number == HotkeyMonitor::flowHotkeyNumber) {
        shortcut.id = DesktopShortcutService::flowId;
        shortcut.description = "Switch Flow Mode";
    } else {
        shortcut.id = "hotkey-" + std::to_string(id.number);
        shortcut.description = "Jotwing shortcut " + std::to_string(id.number);
    }
    return shortcut;
}

} // namespace

DesktopShortcutService::DesktopShortcutService(std::vector<std::unique_ptr<DesktopShortcutMechanism>> mechanisms,
                                               MainQueue& mainQueue, Log& log, double bindTimeout)
    : mechanisms_(std::move(mechanisms)), mainQueue_(mainQueue), log_(log), bindTimeout_(bindTimeout) {
    // Each handler carries its mechanism's index, by which activated tells the presses of the
    // mechanism in use from those of the others.
    for (std::size_t i = 0; i < mechanisms_.size(); ++i)
        mechanisms_[i]->setActivationHandler(lifetime_.guard(
            [this, i](const std::string& id, const std::optional<std::string>& token) { activated(i, id, token); }));
}

DesktopShortcutService::~DesktopShortcutService() { lifetime_.end(); }

HotKeyRegistration DesktopShortcutService::registerHotKey(std::uint16_t keyCode, HotKeyModifiers modifiers, HotKeyID id) {
    // The trigger text is thrown away: the conversion only tests that the key has a notation. A
    // modifier key alone is turned down here, before a mechanism is asked.
    if (!xdgShortcutTrigger(keyCode, storedModifiers(modifiers))) return {HotKeyError::noSuchKey, std::nullopt};
    // The same combination registered twice is refused from the map itself, without asking the
    // desktop.
    for (const auto& [ref, w] : wanted_)
        if (w.shortcut.keyCode == keyCode && w.shortcut.modifierFlags == storedModifiers(modifiers))
            return {HotKeyError::taken, std::nullopt};
    DesktopShortcut shortcut = shortcutFor(id, keyCode, modifiers);
    // The desktop refused this very combination for this shortcut at its latest answer.
    if (state_ == State::active)
        if (auto it = assigned_.find(shortcut.id); it != assigned_.end() && it->second.error == HotKeyError::taken &&
                                                   it->second.keyCode == keyCode &&
                                                   it->second.modifierFlags == shortcut.modifierFlags)
            return {HotKeyError::taken, std::nullopt};
    // Success here means that the wish is recorded, not that the desktop has agreed. The bind runs
    // in a later turn, and its outcome shows in assigned_ and through onChanged.
    const HotKeyRef ref = nextRef_++;
    wanted_.emplace(ref, Wanted{id, std::move(shortcut)});
    syncSoon();
    return {HotKeyError::none, ref};
}

void DesktopShortcutService::unregisterHotKey(HotKeyRef ref) {
    // An unknown ref costs no bind. Removing the last registration still syncs, so that an active
    // mechanism receives an empty list and can drop what it holds.
    if (wanted_.erase(ref) > 0) syncSoon();
}

HotKeyHandlerInstallation DesktopShortcutService::installHandler(PressHandler handler) {
    // There is room for one handler; another is refused until the first is removed with its own
    // ref.
    if (handler_) return {HotKeyError::internal, std::nullopt};
    const HotKeyHandlerRef ref = nextRef_++;
    handler_.emplace(ref, std::move(handler));
    return {HotKeyError::none, ref};
}

void DesktopShortcutService::removeHandler(HotKeyHandlerRef ref) {
    if (handler_ && handler_->first == ref) handler_.reset();
}

std::string_view DesktopShortcutService::mechanism() const {
    switch (state_) {
    case State::active: return mechanisms_[active_]->name();
    case State::exhausted: return "no global shortcuts";
    case State::idle:
    case State::choosing: break;
    }
    return "global shortcuts (being set up)";
}

std::optional<std::string> DesktopShortcutService::takeActivationToken() { return std::exchange(activationToken_, std::nullopt); }

std::optional<std::string> DesktopShortcutService::assignedTrigger(HotKeyID id) const {
    // Key code 0 and no modifiers are placeholders: only the id of this shortcut is used for the
    // lookup.
    const auto shortcut = shortcutFor(id, 0, HotKeyModifiers::none);
    const auto it = assigned_.find(shortcut.id);
    if (it == assigned_.end() || it->second.error != HotKeyError::none || it->second.trigger.empty()) return std::nullopt;
    return it->second.trigger;
}

bool DesktopShortcutService::canConfigure() const { return state_ == State::active && mechanisms_[active_]->canConfigure(); }

void DesktopShortcutService::configure() {
    if (canConfigure()) mechanisms_[active_]->configure();
}

void DesktopShortcutService::syncSoon() {
    if (syncPending_) return;
    syncPending_ = true;
    // The flag is cleared before sync, so a change made during sync can queue another turn.
    // Dropping two hot keys and registering two new ones in one turn makes four changes but one
    // bind.
    mainQueue_.post(lifetime_.guard([this] {
        syncPending_ = false;
        sync();
    }));
}

std::vector<DesktopShortcut> DesktopShortcutService::wantedShortcuts() const {
    std::vector<DesktopShortcut> shortcuts;
    for (const auto& [ref, w] : wanted_) shortcuts.push_back(w.shortcut);
    return shortcuts;
}

void DesktopShortcutService::sync() {
    // The bind under way was given a copy of the older registrations. Marking them dirty makes its
    // completion start another sync.
    if (binding_) {
        dirty_ = true;
        return;
    }
    switch (state_) {
    case State::exhausted: return; // logged when the last one failed
    case State::choosing: return;  // never without a bind under way
    case State::idle:
        // With nothing wanted the state stays idle, so no mechanism is probed before there is a
        // shortcut to bind.
        if (wanted_.empty()) return;
        state_ = State::choosing;
        tryMechanism(0);
        return;
    case State::active: break;
    }
    const std::size_t index = active_;
    bindOn(index, [this, index](ShortcutBinding binding) {
        if (binding.ok) {
            adopt(index, binding);
            return;
        }
        // It worked before: keep it, the next change tries again.
        log_.warning("⚠️ " + std::string(mechanisms_[index]->name()) + " did not update the shortcuts: " + binding.failure);
        // State and assigned triggers stay as they were. Another bind follows at once only if
        // registrations changed during the failed one.
        if (std::exchange(dirty_, false)) syncSoon();
    });
}

void DesktopShortcutService::tryMechanism(std::size_t index) {
    while (index < mechanisms_.size() && !mechanisms_[index]->applies()) {
        log_.debug("Global shortcuts: " + std::string(mechanisms_[index]->name()) + " is not available here");
        ++index;
    }
    if (index >= mechanisms_.size()) {
        // This state is final: sync returns early in it, so later registrations start no new
        // search.
        state_ = State::exhausted;
        assigned_.clear();
        log_.error("❌ No way of registering global shortcuts works in this session; the shortcuts work only "
                   "while Jotwing's windows have the focus");
        if (onChanged) onChanged();
        return;
    }
    bindOn(index, [this, index](ShortcutBinding binding) {
        if (binding.ok) {
            adopt(index, binding);
            return;
        }
        log_.warning("⚠️ " + std::string(mechanisms_[index]->name()) +
                     " did not register the global shortcuts: " + binding.failure + "; trying the next way");
        dirty_ = false; // the next one binds the current registrations anyway
        tryMechanism(index + 1);
    });
}

void DesktopShortcutService::bindOn(std::size_t index, std::function<void(ShortcutBinding)> done) {
    // Numbers tell a current answer from a stale one. The first bind takes attempt 1 and its
    // answer moves the counter to 2, so the timer of attempt 1 finds a mismatch and does nothing;
    // the next bind takes 3.
    const std::uint64_t attempt = ++attempt_;
    binding_ = true;
    auto shortcuts = wantedShortcuts();
    const bool askedAny = !shortcuts.empty();
    auto finish = [this, attempt, askedAny, done = std::move(done)](ShortcutBinding binding) {
        if (attempt != attempt_) return; // answered after its time-out, or superseded
        // Both lines must come before done, which may start the next bind at once: that bind needs
        // its own attempt number, and its binding_ flag must not be cleared afterwards.
        ++attempt_;
        binding_ = false;
        // A desktop that answers success but assigns nothing registered nothing.
        if (binding.ok && askedAny && binding.assigned.empty()) {
            binding.ok = false;
            binding.failure = "it answered with no shortcuts";
        }
        done(std::move(binding));
    };
    mechanisms_[index]->bind(std::move(shortcuts), lifetime_.guard(finish));
    // The bound starts once the request is out: a mechanism that answers within bind (one that
    // asks the user in a modal alert first) is not timed out while the user reads it.
    if (attempt != attempt_) return;
    mainQueue_.postAfter(bindTimeout_, lifetime_.guard([finish, seconds = bindTimeout_] {
        finish(ShortcutBinding{false, "no answer within " + std::to_string(static_cast<int>(seconds)) + " s", {}});
    }));
}

void DesktopShortcutService::adopt(std::size_t index, const ShortcutBinding& binding) {
    // True for the first success and for a change of mechanism, so that a plain rebind does not
    // log the mechanism again.
    const bool changed = state_ != State::active || active_ != index;
    state_ = State::active;
    active_ = index;
    // The answer replaces the old one as a whole; a shortcut that is no longer assigned must not
    // keep its trigger.
    assigned_.clear();
    for (const auto& a : binding.assigned) assigned_[a.id] = a;
    if (changed) log_.info("⌨️ Global shortcuts: " + std::string(mechanisms_[index]->name()));
    // This walks the present registrations, not those sent with the bind. One added meanwhile is
    // absent from this answer and waits for the sync that the dirty flag starts below.
    for (const auto& [ref, w] : wanted_) {
        const auto it = assigned_.find(w.shortcut.id);
        const std::string asked = shortcutText(w.shortcut.keyCode, w.shortcut.modifierFlags);
        if (it == assigned_.end())
            log_.warning("⚠️ " + std::string(mechanisms_[index]->name()) + " did not assign " + asked + " (" + w.shortcut.id + ")");
        else if (it->second.error == HotKeyError::taken)
            log_.warning("⚠️ " + std::string(mechanisms_[index]->name()) + " refused " + asked + " (" + w.shortcut.id +
                         "): another shortcut holds it");
        else
            log_.info("✅ " + w.shortcut.id + " shortcut: " + (it->second.trigger.empty() ? asked : it->second.trigger));
    }
    if (onChanged) onChanged();
    if (std::exchange(dirty_, false)) syncSoon();
}

void DesktopShortcutService::activated(std::size_t index, const std::string& id, const std::optional<std::string>& token) {
    // A mechanism that was given up, for example after a time-out, may still report presses; they
    // are ignored.
    if (state_ != State::active || index != active_) return;
    for (const auto& [ref, w] : wanted_) {
        if (w.shortcut.id != id) continue;
        // Overwritten even when the press brings no token, so that the token of an earlier press
        // is not handed out for this one.
        activationToken_ = token;
        if (handler_) handler_->second(w.id);
        return;
    }
    log_.debug("Global shortcuts: a press of \"" + id + "\", which Jotwing did not ask for");
}

} // namespace jotwing
