#pragma once

#include "base/lifetime.h"

#include "base/log.h"
#include "platform/alerts.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/main_queue.h"
#include "platform/script_runner.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// Puts captured notes into the notes application, inside the folder "Jotwing", by building a
// notes script and handing it to the script runner. One instance serves the process; it is
// called on the main thread.
class AppleNotesIntegration {
public:
    static constexpr std::string_view folderName = "Jotwing";

    AppleNotesIntegration(ScriptRunner& runner, Alerts& alerts, MainQueue& mainQueue,
                          const CalendarContext& calendar, const Clock& clock, Log& log);
    ~AppleNotesIntegration();
    AppleNotesIntegration(const AppleNotesIntegration&) = delete;
    AppleNotesIntegration& operator=(const AppleNotesIntegration&) = delete;

    // One new note per capture. True when the script ran without error.
    bool createNote(std::string_view text, const std::optional<std::string>& screenshotPath);
    // Appends one entry to today's daily note, creating it when missing.
    bool appendToDailyNote(std::string_view text, const std::optional<std::string>& screenshotPath);

    bool runScript(const std::string& script, const NotesCommand& command);
    // Why the last script that failed did so; empty before any failure.
    const std::string& lastFailure() const { return lastFailure_; }
    // Says which notes folder could not be written and why.
    void showNotesFolderAlert(const std::string& folder, const std::string& reason);
    // Whether a failed write also brings up the alert; off where the caller tells the user itself.
    void setFailureAlerts(bool shown) { failureAlerts_ = shown; }

    // The script texts, exactly as they are run.
    static std::string createNoteScript(std::string_view text, const std::optional<std::string>& screenshotPath);
    static std::string dailyNoteScript(std::string_view text, std::string_view date,
                                       const std::optional<std::string>& screenshotPath);

    // Note text for the body of a note: backslashes doubled, double quotes escaped, line feeds
    // become "<br>"; markup is left for the notes application to read.
    static std::string escapeText(std::string_view text);
    // A file path inside a script string literal: backslashes doubled, double quotes escaped.
    static std::string escapePath(std::string_view path);

private:
    ScriptRunner& runner_;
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
