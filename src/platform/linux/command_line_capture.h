#pragma once

#include "capture/capture_engine.h"
#include "platform/bundle_info.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "platform/linux/notes_folder_runner.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/pulse_audio_engine.h"
#include "platform/linux/qsettings_preferences.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/qt_workspace.h"
#include "platform/log.h"
#include "platform/unattended_alerts.h"
#include "stores/apple_notes_integration.h"
#include "stores/screenshot_engine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jotwing {

// The services of one capture made from the command line: the application's own stores, notes
// folder, screenshot tool and settings, with no window, no recording and no network. Nothing here
// loads a speech model (recognisers load theirs when a recording starts, which never happens
// here). Alerts have nobody to answer them and go to the log; usage analytics send nothing.
// Made on the main thread after the QCoreApplication.
class CommandLineCaptureRoot {
public:
    explicit CommandLineCaptureRoot(Log& log);
    CommandLineCaptureRoot(const CommandLineCaptureRoot&) = delete;
    CommandLineCaptureRoot& operator=(const CommandLineCaptureRoot&) = delete;

    CaptureServices captureServices();
    // The capture engine over the stores, or nothing when the note store cannot be loaded
    // (`storeFailure` then says why).
    std::shared_ptr<CaptureEngine> makeCaptureEngine();
    const std::optional<std::string>& storeFailure() const { return storeFailure_; }

    Log& log;
    SystemClock clock;
    QtMainQueue mainQueue;
    PosixFileSystem files{PosixFileSystem::rootsFromEnvironment()};
    QSettingsPreferences preferences{QSettingsPreferences::defaultFile(files.configDirectory()), log};
    CalendarContext calendar;
    BundleInfo bundle = BundleInfo::compiledIn();
    UnattendedAlerts alerts{log};
    QtWorkspace workspace;
    PosixProcessRunner processes;
    NotesFolderRunner notesFolder;
    PulseAudioEngineFactory audioEngines{log};
    PocketsphinxRecognizerFactory recognizers{mainQueue};
    OfflineSpeechAuthorization speechAuthorization;
    AppleNotesIntegration appleNotes{notesFolder, alerts, workspace, mainQueue, calendar, clock, log};
    ScreenshotEngine screenshots{files, processes, clock, log};
    std::unique_ptr<HttpClient> http;
    AnalyticsEngine analytics;

private:
    std::optional<std::string> storeFailure_;
};

// `jotwing capture …`: `arguments` are those after "capture". Gives the exit status.
int runCaptureCommand(const std::vector<std::string>& arguments, int argc, char** argv);

} // namespace jotwing
