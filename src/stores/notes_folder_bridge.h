#pragma once

#include "base/lifetime.h"

#include "base/log.h"
#include "platform/alerts.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/main_queue.h"
#include "platform/notes_writer.h"

#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// Puts captured notes into the notes folder "Jotwing" through the notes writer: one note per
// capture, or one entry in today's daily note. One instance serves the process; it is called on
// the main thread.
class NotesFolderBridge {
public:
    static constexpr std::string_view folderName = "Jotwing";

    NotesFolderBridge(NotesWriter& writer, Alerts& alerts, MainQueue& mainQueue, const CalendarContext& calendar,
                      const Clock& clock, Log& log);
    ~NotesFolderBridge();
    NotesFolderBridge(const NotesFolderBridge&) = delete;
    NotesFolderBridge& operator=(const NotesFolderBridge&) = delete;

    // One new note per capture. True when the note was written.
    bool createNote(std::string_view text, const std::optional<std::string>& screenshotPath);
    // Appends one entry to today's daily note, creating it when missing.
    bool appendToDailyNote(std::string_view text, const std::optional<std::string>& screenshotPath);

    // Why the last write that failed did so; empty before any failure.
    const std::string& lastFailure() const { return lastFailure_; }
    // Whether a failed write also brings up the alert; off where the caller tells the user itself.
    void setFailureAlerts(bool shown) { failureAlerts_ = shown; }

private:
    bool write(const NoteCommand& command);
    // Says which notes folder could not be written and why.
    void showNotesFolderAlert(const std::string& folder, const std::string& reason);

    NotesWriter& writer_;
    Alerts& alerts_;
    MainQueue& mainQueue_;
    const CalendarContext& calendar_;
    const Clock& clock_;
    Log& log_;
    std::string lastFailure_;
    bool failureAlerts_ = true;
    Lifetime lifetime_;
};

} // namespace jotwing
