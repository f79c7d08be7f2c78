#pragma once

#include <optional>
#include <string>
#include <utility>

namespace jotwing {

// One note to write into the notes folder. `text` is the note's text as captured; `date` is the
// "yyyy-MM-dd" text of today for a daily entry.
struct NoteCommand {
    enum class Kind { createNote, appendToDailyNote };
    Kind kind = Kind::createNote;
    std::string folderName;
    std::string text;
    std::string date;
    std::optional<std::string> attachmentPath;
};

struct NoteWriteResult {
    bool ok = true;
    std::string error;       // a readable description when !ok
    std::string destination; // the notes folder written to, or tried, when known
    static NoteWriteResult failure(std::string why) { return {false, std::move(why), {}}; }
};

// Carries out one note command. Blocks the calling thread (the main thread) until done. Failures
// come back as values, with a description.
class NotesWriter {
public:
    virtual ~NotesWriter() = default;
    virtual NoteWriteResult write(const NoteCommand& command) = 0;
};

} // namespace jotwing
