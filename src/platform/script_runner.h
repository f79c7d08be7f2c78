#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// What a notes script asks the notes application to do, in structured form, for runners that do
// not execute the script text itself. `text` is the unescaped note text; `date` is the
// "yyyy-MM-dd" text of today for a daily entry.
struct NotesCommand {
    enum class Kind { createNote, appendToDailyNote };
    Kind kind = Kind::createNote;
    std::string folderName;
    std::string text;
    std::string date;
    std::optional<std::string> attachmentPath;
};

struct ScriptResult {
    bool ok = true;
    std::string error;       // a readable description when !ok
    std::string destination; // where the runner wrote, or tried to (the notes folder), when known
    static ScriptResult failure(std::string why) { return {false, std::move(why), {}}; }
};

// Runs one finished notes script. `script` is the complete script text and `command` the same
// action in structured form; a runner may carry out either. Blocks the calling thread (the main
// thread) until done. Failures come back as values, with a description.
class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    virtual ScriptResult run(std::string_view script, const NotesCommand& command) = 0;
};

} // namespace jotwing
