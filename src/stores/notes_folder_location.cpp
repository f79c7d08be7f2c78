/*
 * Resolves the notes folder from the stored preference and replaces it on request. A change turns
 * the text into an absolute path, makes the folder and proves it writable with a probe file, and
 * only then stores it. Since current() reads the preference each time, a refusal can report the
 * folder still in use.
 */
#include "stores/notes_folder_location.h"

#include "capture/preference_keys.h"

namespace jotwing {

namespace fs = std::filesystem;

namespace {

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

} // namespace

fs::path NotesFolderLocation::current() const {
    const auto stored = AppPreferences(preferences_).readString(PreferenceKey::notesFolderPath);
    if (stored && !stored->empty()) {
        const fs::path path(*stored);
        if (path.is_absolute()) return path;
    }
    return defaultFolder();
}

NotesFolderLocation::Change NotesFolderLocation::refuse(std::string message) const {
    return Change{false, current(), std::move(message)};
}

NotesFolderLocation::Change NotesFolderLocation::change(std::string_view requested) {
    const std::string_view text = trimmed(requested);
    if (text.empty()) return refuse("Choose a folder for your notes.");
    // Only "~" and "~/" stand for the home directory; "~other/notes" stays relative and is refused
    // below.
    fs::path folder;
    if (text == "~") folder = files_.homeDirectory();
    else if (text.starts_with("~/")) folder = files_.homeDirectory() / fs::path(text.substr(2));
    else folder = fs::path(text);
    if (!folder.is_absolute())
        return refuse("\"" + std::string(text) + "\" is not a full path. Choose a folder such as ~/Notes/Jotwing.");
    folder = folder.lexically_normal();
    // A trailing slash leaves an empty last component, so "/data/notes/" becomes "/data/notes"
    // here. The root has no filename either and must stay as it is.
    if (folder.has_filename() == false && folder != folder.root_path()) folder = folder.parent_path();

    if (files_.exists(folder) && !files_.isDirectory(folder))
        return refuse(folder.string() + " is a file, not a folder.");
    if (const FsStatus made = files_.createDirectories(folder); !made)
        return refuse("Jotwing cannot create " + folder.string() + ": " + made.error);
    const fs::path probe = folder / probeName;
    if (const FsStatus written = files_.writeFileAtomically(probe, ""); !written)
        return refuse("Jotwing cannot write into " + folder.string() + ": " + written.error);
    files_.removeFile(probe);

    // Stored last: refuse() calls current(), which must still give the former folder when a step
    // above fails.
    preferences_.setString(PreferenceKey::notesFolderPath, folder.string());
    return Change{true, folder, {}};
}

} // namespace jotwing
