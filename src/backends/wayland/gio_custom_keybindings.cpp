/*
 * Reads and edits GNOME's custom keybindings as two linked parts: a list of paths, and at each
 * path an entry with name, command and binding. `put` fills the entry before listing it, and
 * `remove` unlists it before clearing it, so the list does not point at a half-written entry.
 * Settings objects are opened afresh for each operation, after a check that their schema is
 * installed; a null one means it is not.
 */
#include "backends/wayland/gio_custom_keybindings.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

namespace jotwing {

namespace {

constexpr char kListSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kEntrySchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr char kListKey[] = "custom-keybindings";

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

bool schemaInstalled(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    // TRUE also searches the parent sources, so schemas in the other system data directories are
    // found. The lookup returns a reference that has to be released.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema) return false;
    g_settings_schema_unref(schema);
    return true;
}

// GSettings aborts the process on a schema it does not know: ask first.
Settings list() { return Settings(schemaInstalled(kListSchema) ? g_settings_new(kListSchema) : nullptr); }
Settings entry(const std::string& path) {
    return Settings(schemaInstalled(kEntrySchema) ? g_settings_new_with_path(kEntrySchema, path.c_str()) : nullptr);
}

// GSettings demands paths of this form and treats others as a programming error, so each public
// method that takes a path checks it first. "/a/b/" passes; "a/b/", "/a/b", "/a//b/" and "/" do
// not.
bool validPath(const std::string& path) {
    return path.size() > 2 && path.front() == '/' && path.back() == '/' && path.find("//") == std::string::npos;
}

std::string text(GSettings* settings, const char* key) {
    gchar* value = g_settings_get_string(settings, key);
    std::string result = value ? value : "";
    g_free(value);
    return result;
}

// Replaces the whole list, so callers pass the paths to keep as well. The pointers borrow from
// `paths`, and the null at the end marks where the array stops.
bool writeList(GSettings* settings, const std::vector<std::string>& paths) {
    std::vector<const gchar*> strv;
    for (const auto& p : paths) strv.push_back(p.c_str());
    strv.push_back(nullptr);
    const bool ok = g_settings_set_strv(settings, kListKey, strv.data());
    // GSettings writes asynchronously; this waits until the pending writes are done, so they are
    // not lost if the process exits soon after.
    g_settings_sync();
    return ok;
}

} // namespace

bool GioCustomKeybindings::available() const { return schemaInstalled(kListSchema) && schemaInstalled(kEntrySchema); }

std::vector<std::string> GioCustomKeybindings::paths() const {
    std::vector<std::string> result;
    const Settings settings = list();
    if (!settings) return result;
    gchar** values = g_settings_get_strv(settings.get(), kListKey);
    for (gchar** v = values; v && *v; ++v) result.emplace_back(*v);
    g_strfreev(values);
    return result;
}

std::optional<CustomKeybinding> GioCustomKeybindings::read(const std::string& path) const {
    if (!validPath(path)) return std::nullopt;
    const Settings settings = entry(path);
    if (!settings) return std::nullopt;
    return CustomKeybinding{path, text(settings.get(), "name"), text(settings.get(), "command"), text(settings.get(), "binding")};
}

bool GioCustomKeybindings::put(const CustomKeybinding& keybinding) {
    if (!validPath(keybinding.path)) return false;
    const Settings settings = entry(keybinding.path);
    const Settings listed = list();
    if (!settings || !listed) return false;
    // Stops at the first key that cannot be written, such as one locked by the administrator, and
    // the path is then not added to the list.
    const bool written = g_settings_set_string(settings.get(), "name", keybinding.name.c_str()) &&
                         g_settings_set_string(settings.get(), "command", keybinding.command.c_str()) &&
                         g_settings_set_string(settings.get(), "binding", keybinding.binding.c_str());
    if (!written) return false;
    auto all = paths();
    // Putting a path that is already listed updates its entry in place and keeps its position,
    // without a duplicate.
    if (std::find(all.begin(), all.end(), keybinding.path) == all.end()) {
        all.push_back(keybinding.path);
        return writeList(listed.get(), all);
    }
    g_settings_sync();
    return true;
}

bool GioCustomKeybindings::remove(const std::string& path) {
    if (!validPath(path)) return false;
    const Settings listed = list();
    if (!listed) return false;
    auto all = paths();
    // `std::erase` returns how many elements it took out, duplicates included. At 0 the path was
    // not listed and the list is not rewritten.
    const auto kept = std::erase(all, path);
    const bool ok = kept == 0 || writeList(listed.get(), all);
    // Runs even when the path was not listed or the list could not be written. The result speaks
    // only for the list, not for these resets.
    if (const Settings settings = entry(path)) {
        for (const char* key : {"name", "command", "binding"}) g_settings_reset(settings.get(), key);
        g_settings_sync();
    }
    return ok;
}

} // namespace jotwing
