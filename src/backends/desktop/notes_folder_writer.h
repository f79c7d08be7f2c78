#pragma once

#include "base/log.h"
#include "platform/file_system.h"
#include "platform/notes_writer.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// Writes notes into a folder of Markdown notes (by default ~/Notes/Jotwing, else
// the folder chosen in the settings).
// A created note is a new file named after its first line; the daily note of a day is
// "Daily Log - YYYY-MM-DD.md", a bold title line, an empty line, then one bullet paragraph per
// capture (its further lines indented); an attachment is copied beside its note and linked from
// it. Control characters of a text reach the files as visible symbols. Every write replaces the
// file atomically and keeps its permissions; no file is read through a symbolic link, and a link
// where the daily note would be is left alone: the day's entries go to a file beside it.
class NotesFolderWriter final : public NotesWriter {
public:
    static constexpr std::size_t maxNameBytes = 120;

    NotesFolderWriter(FileSystem& files, Log& log, std::filesystem::path baseFolder);
    // Writes straight into the folder `folder` gives at each write (the user's choice of folder),
    // whatever folder name the command carries.
    NotesFolderWriter(FileSystem& files, Log& log, std::function<std::filesystem::path()> folder);
    static std::filesystem::path defaultBaseFolder(const FileSystem& files) { return files.homeDirectory() / "Notes"; }

    NoteWriteResult write(const NoteCommand& command) override;

    // Removes the temporary files that writes into the folder (the chosen one, when a chooser was
    // given) left when the process ended in the middle of one (called at start); gives how many
    // went.
    std::size_t removeLeftoverTemporaryFiles(std::string_view folderName);

    // A file name stem made from the first line of `text`: no path separators, no control
    // characters, no direction overrides or other invisible characters (a joiner or variation
    // selector stays inside an emoji), no leading dot, trimmed of white space, valid UTF-8, at
    // most `maxBytes` bytes; `fallback` when nothing visible is left.
    static std::string safeName(std::string_view text, std::string_view fallback, std::size_t maxBytes = maxNameBytes);

private:
    // The chosen folder, else the one named `folderName` under the base folder.
    std::filesystem::path folderFor(std::string_view folderName) const;
    NoteWriteResult createNote(const std::filesystem::path& folder, const NoteCommand& command);
    NoteWriteResult appendToDailyNote(const std::filesystem::path& folder, const NoteCommand& command);
    // Copies the attachment beside the note; gives the Markdown that links it, or an error.
    std::optional<std::string> attach(const std::filesystem::path& folder, const std::string& source, std::string& error);
    std::optional<std::filesystem::path> uniquePath(const std::filesystem::path& folder, const std::string& stem,
                                                    const std::string& extension) const;
    // Today's daily note: the first of "<title>.md", "<title> 2.md", … that is no symbolic link.
    std::optional<std::filesystem::path> dailyNotePath(const std::filesystem::path& folder, const std::string& title);

    FileSystem& files_;
    Log& log_;
    std::filesystem::path baseFolder_;
    std::function<std::filesystem::path()> folder_;
};

} // namespace jotwing
