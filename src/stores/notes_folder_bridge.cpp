/*
 * Turns a capture into a command for the notes writer, either a new note or an entry in the daily
 * note of the current date. Both public calls go through one write step, which logs the outcome,
 * keeps the reason of a failure for the caller and, unless alerts are switched off, queues a
 * message to the user.
 */
#include "stores/notes_folder_bridge.h"

namespace jotwing {

NotesFolderBridge::NotesFolderBridge(NotesWriter& writer, Alerts& alerts, MainQueue& mainQueue,
                                     const CalendarContext& calendar, const Clock& clock, Log& log)
    : writer_(writer), alerts_(alerts), mainQueue_(mainQueue), calendar_(calendar), clock_(clock), log_(log) {}

NotesFolderBridge::~NotesFolderBridge() = default;

bool NotesFolderBridge::createNote(std::string_view text, const std::optional<std::string>& screenshotPath) {
    // The fourth field, the daily note's date, stays empty because a new note is not looked up by
    // day.
    const bool result =
        write({NoteCommand::Kind::createNote, std::string(folderName), std::string(text), {}, screenshotPath});
    log_.debug(std::string("📝 Notes folder create result: ") + (result ? "true" : "false"));
    return result;
}

bool NotesFolderBridge::appendToDailyNote(std::string_view text, const std::optional<std::string>& screenshotPath) {
    // The daily note is found by its name: Gregorian with ASCII digits, whatever the locale.
    const std::string date = calendar_.formatFixed(clock_.now(), "yyyy-MM-dd");
    const bool result = write(
        {NoteCommand::Kind::appendToDailyNote, std::string(folderName), std::string(text), date, screenshotPath});
    log_.debug(std::string("📝 Notes folder daily log result: ") + (result ? "true" : "false"));
    return result;
}

bool NotesFolderBridge::write(const NoteCommand& command) {
    log_.debug("🔧 Writing to the notes folder...");
    const NoteWriteResult result = writer_.write(command);
    if (!result.ok) {
        // A later success does not clear this, so it explains a result only when read right after
        // a call that returned false.
        lastFailure_ = result.error;
        log_.error("❌ Notes folder error: " + result.error);
        const std::string what = command.kind == NoteCommand::Kind::createNote ? "a new note" : "today's daily note";
        // Names the kind of command and the destination, but leaves the note's text out of the
        // log.
        log_.error("Command was: " + what + (result.destination.empty() ? "" : " in " + result.destination));
        // The alert is modal, so it is posted and the caller gets its false without waiting for
        // the user. The task holds its own copies of folder and reason, as result ends with this
        // call, and lifetime_ guards its use of this.
        if (failureAlerts_)
            mainQueue_.post(lifetime_.guard([this, folder = result.destination, why = result.error] {
                showNotesFolderAlert(folder, why);
            }));
        return false;
    }
    log_.debug("✅ Notes folder written successfully");
    return true;
}

void NotesFolderBridge::showNotesFolderAlert(const std::string& folder, const std::string& reason) {
    AlertRequest alert;
    alert.message = "Jotwing Cannot Write to the Notes Folder";
    // A known folder gets a line of its own before the reason; with an empty one the sentence runs
    // straight on, as in "notes folder: disk full."
    alert.informativeText = "The note could not be written into the notes folder" +
                            (folder.empty() ? std::string() : "\n" + folder + "\n") + ": " + reason +
                            ".\n\nChoose another notes folder in Jotwing's settings, or make this one a folder you "
                            "can write to. What could be saved elsewhere stays saved.";
    alert.style = AlertStyle::warning;
    alert.buttons = {"OK"};
    alerts_.runModal(alert);
}

} // namespace jotwing
