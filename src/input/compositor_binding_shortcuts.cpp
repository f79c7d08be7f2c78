#include "input/compositor_binding_shortcuts.h"

#include "input/desktop_shortcut_keys.h"
#include "input/desktop_shortcut_service.h"

namespace jotwing {

namespace {

// sway's config splits its lines at white space and reads quotes: a command path with either is
// quoted, and a quote or backslash inside escaped.
std::string quotedForSway(const std::string& path) {
    if (path.find_first_of(" \t\"'\\") == std::string::npos) return path;
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::optional<std::string> CompositorBindingShortcuts::swayBinding(const DesktopShortcut& shortcut, const std::string& command) {
    const auto keys = swayKeyCombination(shortcut.keyCode, shortcut.modifierFlags);
    if (!keys) return std::nullopt;
    const char* option = shortcut.id == DesktopShortcutService::flowId ? " --flow" : " --toggle";
    return "bindsym " + *keys + " exec " + quotedForSway(command) + option;
}

void CompositorBindingShortcuts::bind(std::vector<DesktopShortcut> shortcuts, BindDone done) {
    ShortcutBinding binding{true, {}, {}};
    for (const auto& s : shortcuts)
        if (auto line = swayBinding(s, command_))
            binding.assigned.push_back({s.id, *line, s.keyCode, s.modifierFlags, HotKeyError::none});
    if (binding.assigned.empty() && !shortcuts.empty()) binding = {false, "sway has no name for these keys", {}};
    done(std::move(binding));
}

} // namespace jotwing
