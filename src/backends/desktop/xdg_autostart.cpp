/*
 * Switches starting at login on and off through a desktop entry in the user's autostart directory,
 * and reads back whether it is on. The user's entry outranks those in the system directories, so
 * switching off either covers a starting system entry with a hidden user entry or deletes the
 * user's own. placesForThisProgram prepares the command for a new entry through execCommandFor and
 * quoteExecArgument; when none can be written it stays empty, and switching on then fails. File
 * errors while switching are logged and returned as false.
 */
#include "backends/desktop/xdg_autostart.h"

#include "backends/desktop/autostart_template.h"
#include "base/utf8.h"

#include <cstdlib>
#include <sstream>
#include <system_error>

namespace jotwing {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExecPlaceholder = "@JOTWING_EXEC@";

// The characters that oblige an argument to be quoted.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Empty parts are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty part. Both
// callers skip the empty ones themselves.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// The value of `key` in the [Desktop Entry] group, if present.
std::optional<std::string> entryValue(const std::string& text, std::string_view key) {
    std::istringstream in(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[")) {
            // Keys count only inside this group, so a key of the same name under another heading,
            // such as a desktop action, is passed over.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string name = line.substr(0, equals);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // The whole name must match, so a localized "Name[de]" is not taken for "Name". The first
        // match in the group wins.
        if (name != key) continue;
        std::string value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        return value;
    }
    return std::nullopt;
}

} // namespace

XdgAutostart::XdgAutostart(FileSystem& files, Log& log, std::string applicationId, Places places)
    : files_(files), log_(log), applicationId_(std::move(applicationId)), places_(std::move(places)) {}

fs::path XdgAutostart::entryPath() const { return places_.userConfig / "autostart" / (applicationId_ + ".desktop"); }

XdgAutostart::Places XdgAutostart::placesForThisProgram(const FileSystem& files) {
    std::error_code error;
    const auto executable = fs::read_symlink("/proc/self/exe", error);
    const char* path = std::getenv("PATH");
    // The command is also missing when the link to the running executable cannot be read; it
    // becomes an empty string below, which setEnabled checks for.
    const auto exec = error ? std::nullopt : execCommandFor(executable, path ? path : "");
    return {files.configDirectory(), systemConfigDirsFromEnvironment(), exec.value_or("")};
}

std::vector<fs::path> XdgAutostart::systemConfigDirsFromEnvironment() {
    std::vector<fs::path> dirs;
    if (const char* value = std::getenv("XDG_CONFIG_DIRS"); value && *value) {
        for (const auto& part : split(value, ':'))
            if (!part.empty() && fs::path(part).is_absolute()) dirs.emplace_back(part);
    }
    // Reached as well when the variable is set but lists nothing except empty or relative paths.
    if (dirs.empty()) dirs.emplace_back("/etc/xdg");
    return dirs;
}

// A file that cannot be read counts as not starting. A key that is absent compares unequal to
// either text, so an entry with neither key does start.
bool XdgAutostart::startsFrom(const fs::path& path) const {
    const auto text = files_.readFile(path);
    if (!text) return false;
    if (entryValue(*text, "Hidden") == "true") return false;
    if (entryValue(*text, "X-GNOME-Autostart-enabled") == "false") return false;
    return true;
}

// The first directory that has the entry decides, even if that entry is switched off; later
// directories are then not consulted.
std::optional<fs::path> XdgAutostart::systemEntry() const {
    for (const auto& dir : places_.systemConfigs) {
        const fs::path path = dir / "autostart" / (applicationId_ + ".desktop");
        if (files_.exists(path)) return path;
    }
    return std::nullopt;
}

bool XdgAutostart::isEnabled() const {
    // The user's entry, when there is one, decides alone.
    if (files_.exists(entryPath())) return startsFrom(entryPath());
    const auto system = systemEntry();
    return system && startsFrom(*system);
}

bool XdgAutostart::setEnabled(bool enabled) {
    const fs::path path = entryPath();
    if (enabled) {
        if (places_.execCommand.empty()) {
            log_.error("❌ Could not switch on starting at login: the program's path cannot be written in " +
                      path.string());
            return false;
        }
        if (auto made = files_.createDirectories(path.parent_path()); !made) {
            log_.error("❌ Could not switch on starting at login: " + made.error);
            return false;
        }
        if (auto written = files_.writeFileAtomically(path, entryText(places_.execCommand)); !written) {
            log_.error("❌ Could not switch on starting at login: " + written.error);
            return false;
        }
        log_.info("✅ Jotwing starts at login (" + path.string() + ")");
        return true;
    }

    // Deleting the user's entry would bring a starting system entry back into force, so in that
    // case it is overwritten instead. If the system entry is missing or already off, deletion is
    // enough, and with no user entry either there is nothing to do and the call succeeds.
    const auto system = systemEntry();
    if (system && startsFrom(*system)) {
        // A user entry of the same name overrides the system's; Hidden=true switches it off.
        const std::string hidden = "[Desktop Entry]\nType=Application\nName=Jotwing\nHidden=true\n";
        if (auto made = files_.createDirectories(path.parent_path()); !made) {
            log_.error("❌ Could not switch off starting at login: " + made.error);
            return false;
        }
        if (auto written = files_.writeFileAtomically(path, hidden); !written) {
            log_.error("❌ Could not switch off starting at login: " + written.error);
            return false;
        }
    } else if (files_.exists(path)) {
        if (auto removed = files_.removeFile(path); !removed) {
            log_.error("❌ Could not switch off starting at login: " + removed.error);
            return false;
        }
    }
    log_.info("✅ Jotwing no longer starts at login");
    return true;
}

// Applies two layers that a reader of the entry undoes in reverse: the quoting of Exec arguments,
// then the escapes of string values. For example /opt/a$b is first quoted as "/opt/a\$b" and then
// stored as "/opt/a\\$b", and a single backslash in the argument ends up as four.
std::string XdgAutostart::quoteExecArgument(std::string_view argument) {
    // An empty argument needs the quotes too, or it would vanish from the command line.
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string quoted;
    if (quote) quoted += '"';
    for (char c : argument) {
        // A percent sign starts a field code in an Exec line, so a literal one is doubled, whether
        // or not the argument is quoted.
        if (c == '%') {
            quoted += "%%";
        } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
            quoted += c;
        } else {
            quoted += c;
        }
    }
    if (quote) quoted += '"';

    // The general escapes of a string value come on top of the quoting.
    std::string escaped;
    for (char c : quoted) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> XdgAutostart::execCommandFor(const fs::path& executable, std::string_view pathVariable) {
    const std::string text = executable.string();
    // Desktop entries are UTF-8 text, so a path in other bytes cannot be written into one; the
    // caller gets nothing instead of a damaged path.
    if (!isValidUtf8(text) || !executable.is_absolute()) return std::nullopt;
    const fs::path name = executable.filename();
    for (const auto& dir : split(pathVariable, ':')) {
        if (dir.empty() || !fs::path(dir).is_absolute()) continue;
        std::error_code error;
        // The bare name is enough when a PATH directory holds this same file under it, links
        // followed: /usr/bin/foo with /usr/bin in PATH gives foo. A directory without such a file
        // does not match, and the search goes on.
        if (fs::equivalent(fs::path(dir) / name, executable, error) && !error) return quoteExecArgument(name.string());
    }
    // WORKAROUND: GLib checks that the program of an Exec line exists before it expands "%%",
    // so it refuses a correctly written path with "%" in it; through env the check finds env
    // and the launch still expands "%%" to "%".
    if (text.find('%') != std::string::npos) return "env " + quoteExecArgument(text);
    return quoteExecArgument(text);
}

// The command goes in exactly as given, so it must already be quoted and escaped. Only the first
// placeholder is replaced, and a template without one comes back unchanged.
std::string XdgAutostart::entryText(std::string_view execCommand) {
    std::string text(kAutostartTemplate);
    const auto at = text.find(kExecPlaceholder);
    if (at != std::string::npos) text.replace(at, kExecPlaceholder.size(), execCommand);
    return text;
}

} // namespace jotwing
