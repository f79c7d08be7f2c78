/*
 * Binds shortcuts by writing custom keybindings into GNOME's settings, each of which runs the
 * program with an option. A bind first removes entries under its own path prefix that are no
 * longer wanted, then makes sure of the user's consent, then writes an entry for each shortcut
 * that has an accelerator. It answers before it returns.
 */
#include "input/gnome_keybinding_shortcuts.h"

#include "capture/preference_keys.h"
#include "input/desktop_shortcut_keys.h"
#include "input/desktop_shortcut_service.h"
#include "input/hotkey_names.h"

#include <set>

namespace jotwing {

namespace {

// Single quotes keep everything as it is for GLib's shell parser; a quote inside ends the
// quoting, is escaped, and starts it again.
std::string shellQuoted(const std::string& text) {
    // For example, it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

} // namespace

GnomeKeybindingShortcuts::GnomeKeybindingShortcuts(Services services, std::string command, bool gnomeSession)
    : s_(std::move(services)), command_(std::move(command)), gnomeSession_(gnomeSession) {}

bool GnomeKeybindingShortcuts::applies() const { return gnomeSession_ && s_.keybindings.available(); }

std::string GnomeKeybindingShortcuts::commandLine(const std::string& program, const std::string& shortcutId) {
    return shellQuoted(program) + (shortcutId == DesktopShortcutService::flowId ? " --flow" : " --toggle");
}

bool GnomeKeybindingShortcuts::consented() {
    // A stored answer other than "granted" counts as a refusal, and the question is not asked
    // again.
    if (const auto answer = s_.preferences.getString(PreferenceKey::gnomeKeybindingConsent)) return *answer == consentGranted;
    const int choice = s_.alerts.runModal(AlertRequest{
        "Add Jotwing's shortcuts to GNOME?",
        "GNOME lets an application use a global shortcut only as one of your own keyboard shortcuts. Jotwing can "
        "add its two (the capture window and Flow Mode) there; you can change or remove them any time in Settings, "
        "Keyboard, Keyboard Shortcuts.",
        AlertStyle::informational,
        {"Add Shortcuts", "Not Now"}});
    // Choice 0 is the first button, "Add Shortcuts"; every other result is stored as declined.
    const bool granted = choice == 0;
    s_.preferences.setString(PreferenceKey::gnomeKeybindingConsent, granted ? consentGranted : consentDeclined);
    s_.log.info(granted ? "✅ GNOME custom keybindings: allowed" : "⏭️ GNOME custom keybindings: declined");
    return granted;
}

void GnomeKeybindingShortcuts::bind(std::vector<DesktopShortcut> shortcuts, BindDone done) {
    std::set<std::string> ours;
    // These paths must be built exactly as those written below, or the clean-up would remove
    // entries that are still wanted. The id "flow-mode" gives a path ending in
    // "jotwing-flow-mode/".
    for (const auto& s : shortcuts) ours.insert(pathPrefix + s.id + "/");
    // Jotwing's entries that are no longer wanted go first, whatever the consent says.
    for (const auto& path : s_.keybindings.paths())
        if (path.starts_with(pathPrefix) && !ours.count(path) && !s_.keybindings.remove(path))
            s_.log.warning("⚠️ Could not remove the GNOME keybinding " + path);
    // Removing needs no consent, so an empty request succeeds without the question.
    if (shortcuts.empty()) {
        done(ShortcutBinding{true, {}, {}});
        return;
    }
    if (!consented()) {
        done(ShortcutBinding{false, "adding GNOME custom keybindings was declined", {}});
        return;
    }
    ShortcutBinding binding{true, {}, {}};
    for (const auto& s : shortcuts) {
        const auto accelerator = gtkAccelerator(s.keyCode, s.modifierFlags);
        // A shortcut without an accelerator is left out of the answer, which the service logs as
        // not assigned.
        if (!accelerator) continue;
        const CustomKeybinding keybinding{pathPrefix + s.id + "/", "Jotwing: " + s.description, commandLine(command_, s.id),
                                          *accelerator};
        if (!s_.keybindings.put(keybinding)) {
            done(ShortcutBinding{false, "GNOME's settings did not take the keybinding " + keybinding.path, {}});
            return;
        }
        // put tells only whether it worked, so the trigger shown is made from the keys that were
        // asked for.
        binding.assigned.push_back({s.id, shortcutText(s.keyCode, s.modifierFlags), s.keyCode, s.modifierFlags, HotKeyError::none});
    }
    done(std::move(binding));
}

void GnomeKeybindingShortcuts::configure() {
    if (s_.openKeyboardSettings && !s_.openKeyboardSettings()) s_.log.warning("⚠️ GNOME's keyboard settings did not open");
}

} // namespace jotwing
