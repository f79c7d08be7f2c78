/*
 * Builds an AppleScript for each capture, runs it through the script runner and reports how it
 * went. Each capture makes two forms of one request: the script text, with note text and path
 * escaped for string literals, and a NotesCommand with the same data unescaped; runScript hands
 * both to the runner. On failure it keeps and logs the reason and may queue an alert, while the
 * caller just gets false. The daily note is not remembered between calls: each script looks for it
 * again by name and date.
 */
#include "stores/apple_notes_integration.h"

namespace jotwing {

namespace {

// Goes on after the inserted text, so a replacement that contains `from` is not replaced again;
// doubling backslashes would otherwise never end. `from` must not be empty, since an empty string
// is found at every position.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// Lines joined with a single line feed, none after the last.
std::string joinLines(std::initializer_list<std::string> lines) {
    std::string out;
    bool first = true;
    for (const auto& l : lines) {
        if (!first) out += '\n';
        out += l;
        first = false;
    }
    return out;
}

std::string str(std::string_view s) { return std::string(s); }

} // namespace

AppleNotesIntegration::AppleNotesIntegration(ScriptRunner& runner, Alerts& alerts, MainQueue& mainQueue,
                                             const CalendarContext& calendar, const Clock& clock, Log& log)
    : runner_(runner), alerts_(alerts), mainQueue_(mainQueue), calendar_(calendar), clock_(clock), log_(log) {}

AppleNotesIntegration::~AppleNotesIntegration() = default;

std::string AppleNotesIntegration::escapeText(std::string_view text) {
    std::string s = escapePath(text);
    replaceAll(s, "\n", "<br>");
    return s;
}

std::string AppleNotesIntegration::escapePath(std::string_view path) {
    std::string s(path);
    // Backslashes go first. In the other order a quote would become \" and then \\", where the
    // backslash escapes its neighbour and the quote ends the script literal early.
    replaceAll(s, "\\", "\\\\");
    replaceAll(s, "\"", "\\\"");
    return s;
}

namespace {
// Opens the Notes application and makes sure the folder exists; both scripts start with it.
std::string folderPreamble(const std::string& folder) {
    // Leaves the outer tell block open, so a script built on it must close it with a last "end
    // tell". The folder name goes in unescaped and must hold no quote or backslash. The empty last
    // element makes the text end in a line feed.
    return joinLines({
        "tell application \"Notes\"",
        "    activate",
        "    if not (exists folder \"" + folder + "\") then",
        "        make new folder with properties {name:\"" + folder + "\"}",
        "    end if",
        "",
    });
}
} // namespace

std::string AppleNotesIntegration::createNoteScript(std::string_view text,
                                                    const std::optional<std::string>& screenshotPath) {
    const std::string F(folderName);
    const std::string B = escapeText(text);
    const std::string common = joinLines({
        folderPreamble(F),
        "    tell folder \"" + F + "\"",
    });
    // Both tails close the two tell blocks that `common` leaves open: the folder's, then the
    // application's.
    if (!screenshotPath) {
        return common + "\n" + joinLines({
            "        make new note with properties {body:\"" + B + "\"}",
            "    end tell",
            "end tell",
        });
    }
    const std::string P = escapePath(*screenshotPath);
    // The new note is held in newNote because the attachment is made inside that very note, after
    // it exists.
    return common + "\n" + joinLines({
        "        set newNote to make new note with properties {body:\"" + B + "\"}",
        "",
        "        -- Attach the image file to the note",
        "        tell newNote",
        "            make new attachment with data (POSIX file \"" + P + "\")",
        "        end tell",
        "    end tell",
        "end tell",
    });
}

std::string AppleNotesIntegration::dailyNoteScript(std::string_view text, std::string_view date,
                                                   const std::optional<std::string>& screenshotPath) {
    const std::string F(folderName);
    const std::string D(date);
    // The bullet is joined on before escaping, so E is ready both for the appended entry and for
    // the first entry of a new note.
    const std::string E = escapeText("\u2022 " + str(text));
    // The first line gives the note its name, so it must begin with the same "Daily Log - " and
    // date that the search loop below compares with. If the two differ, the next capture of the
    // day finds nothing and starts a second note.
    const std::string newBody = "<div><b>Daily Log - " + D + "</b></div><div><br></div><div>" + E + "</div>";
    // This part stops inside the branch for a note that was found, right after the entry is
    // appended. Whatever follows must go on from there and supply the "else", the "end if" and the
    // last "end tell".
    const std::string common = joinLines({
        folderPreamble(F),
        "    set targetFolder to folder \"" + F + "\"",
        "    set foundNote to missing value",
        "",
        "    -- Try to find today's daily log",
        "    repeat with aNote in notes of targetFolder",
        "        if name of aNote starts with \"Daily Log - " + D + "\" then",
        "            set foundNote to aNote",
        "            exit repeat",
        "        end if",
        "    end repeat",
        "",
        "    if foundNote is not missing value then",
        "        -- Append to existing",
        "        set body of foundNote to (body of foundNote) & \"<div>" + E + "</div>\"",
    });
    if (!screenshotPath) {
        return common + "\n" + joinLines({
            "    else",
            "        -- Create new",
            "        tell targetFolder",
            "            make new note with properties {body:\"" + newBody + "\"}",
            "        end tell",
            "    end if",
            "end tell",
        });
    }
    const std::string P = escapePath(*screenshotPath);
    // The attachment lines come before "else" because they still belong to the found note; the new
    // note needs its own copy of them.
    return common + "\n" + joinLines({
        "        -- Add screenshot attachment",
        "        tell foundNote",
        "            make new attachment with data (POSIX file \"" + P + "\")",
        "        end tell",
        "    else",
        "        -- Create new with screenshot",
        "        tell targetFolder",
        "            set newNote to make new note with properties {body:\"" + newBody + "\"}",
        "            tell newNote",
        "                make new attachment with data (POSIX file \"" + P + "\")",
        "            end tell",
        "        end tell",
        "    end if",
        "end tell",
    });
}

bool AppleNotesIntegration::createNote(std::string_view text, const std::optional<std::string>& screenshotPath) {
    const std::string script = createNoteScript(text, screenshotPath);
    // The command carries the text as captured, not the escaped form in the script. The date stays
    // empty, as a single note has none.
    NotesCommand command{NotesCommand::Kind::createNote, str(folderName), str(text), {}, screenshotPath};
    const bool result = runScript(script, command);
    log_.debug(std::string("📝 Notes folder create result: ") + (result ? "true" : "false"));
    return result;
}

bool AppleNotesIntegration::appendToDailyNote(std::string_view text,
                                              const std::optional<std::string>& screenshotPath) {
    // The daily note is found by its name: Gregorian with ASCII digits, whatever the locale.
    const std::string date = calendar_.formatFixed(clock_.now(), "yyyy-MM-dd");
    // One date string serves the script and the command, so both mean the same day even when the
    // call runs across midnight.
    const std::string script = dailyNoteScript(text, date, screenshotPath);
    NotesCommand command{NotesCommand::Kind::appendToDailyNote, str(folderName), str(text), date, screenshotPath};
    const bool result = runScript(script, command);
    log_.debug(std::string("📝 Notes folder daily log result: ") + (result ? "true" : "false"));
    return result;
}

bool AppleNotesIntegration::runScript(const std::string& script, const NotesCommand& command) {
    log_.debug("🔧 Writing to the notes folder...");
    const ScriptResult result = runner_.run(script, command);
    if (!result.ok) {
        // A later success does not clear this, so it tells about the last failure, not about the
        // last run.
        lastFailure_ = result.error;
        log_.error("❌ Notes folder error: " + result.error);
        const std::string what = command.kind == NotesCommand::Kind::createNote ? "a new note" : "today's daily note";
        log_.error("Command was: " + what + (result.destination.empty() ? "" : " in " + result.destination));
        // The setting is read now, not when the alert comes up. The alert is queued so that the
        // caller gets its false without waiting for the user, and folder and reason are copied
        // because `result` ends with this call. The guard is there because the closure uses `this`
        // later.
        if (failureAlerts_)
            mainQueue_.post(lifetime_.guard([this, folder = result.destination, why = result.error] {
                showNotesFolderAlert(folder, why);
            }));
        return false;
    }
    log_.debug("✅ Notes folder written successfully");
    return true;
}

void AppleNotesIntegration::showNotesFolderAlert(const std::string& folder, const std::string& reason) {
    AlertRequest alert;
    alert.message = "Jotwing Cannot Write to the Notes Folder";
    // A known folder is put on a line of its own; with an empty one the sentence runs straight on,
    // as in "the notes folder: disk full." The full stop is added here, so `reason` should come
    // without one.
    alert.informativeText = "The note could not be written into the notes folder" +
                            (folder.empty() ? std::string() : "\n" + folder + "\n") + ": " + reason +
                            ".\n\nChoose another notes folder in Jotwing's settings, or make this one a folder you "
                            "can write to. What could be saved elsewhere stays saved.";
    alert.style = AlertStyle::warning;
    alert.buttons = {"OK"};
    alerts_.runModal(alert);
}

} // namespace jotwing
