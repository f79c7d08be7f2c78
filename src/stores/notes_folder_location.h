#pragma once

#include "platform/file_system.h"
#include "platform/preferences.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace jotwing {

// Where captured notes go besides the note store: a folder of Markdown files, by
// default ~/Notes/Jotwing, or any folder the user picks (an existing Markdown vault works: notes
// are added beside what is there, never over it). Read afresh for every note. Main thread only.
class NotesFolderLocation {
public:
    // The file written and removed to see that a folder takes new files.
    static constexpr std::string_view probeName = ".jotwing-write-check";

    struct Change {
        bool ok = false;
        std::filesystem::path folder; // the folder in use afterwards
        std::string message;          // why it was refused
    };

    NotesFolderLocation(Preferences& preferences, FileSystem& files) : preferences_(preferences), files_(files) {}

    std::filesystem::path defaultFolder() const { return files_.homeDirectory() / "Notes" / "Jotwing"; }
    // The chosen folder, or the default while none is chosen (or the stored one is not a full path).
    std::filesystem::path current() const;

    // Uses `requested` ("~/…" or a full path) from the next note on, after making it when missing
    // and checking that a file can be written into it. A refusal keeps the folder in use.
    Change change(std::string_view requested);

private:
    Change refuse(std::string message) const;

    Preferences& preferences_;
    FileSystem& files_;
};

} // namespace jotwing
