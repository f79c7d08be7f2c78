#pragma once

#include "app/analytics_engine.h"
#include "capture/capture_engine.h"
#include "flow/flow_mode_controller.h"
#include "platform/bundle_info.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/linux/atspi_accessibility_api.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/notes_folder_runner.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/qsettings_preferences.h"
#include "platform/linux/qt_alerts.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/qt_workspace.h"
#include "platform/linux/xtest_keyboard_events.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "platform/thread_serial_worker.h"
#include "stores/apple_notes_integration.h"
#include "stores/screenshot_engine.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace jotwing {

struct CompositionOptions {
    // Plays this recording (16 kHz mono signed 16-bit) instead of the microphone.
    std::optional<std::string> audioFile;
    double audioFileSpeed = 1.0;
};

// The one place that builds the Linux services and hands them to the objects that need them.
// It owns the process-wide instances (analytics, screenshots, the notes bridge). Made on the main
// thread after the QApplication.
class CompositionRoot {
public:
    explicit CompositionRoot(CompositionOptions options = {});
    ~CompositionRoot();
    CompositionRoot(const CompositionRoot&) = delete;
    CompositionRoot& operator=(const CompositionRoot&) = delete;

    CaptureServices captureServices();
    std::shared_ptr<CaptureEngine> makeCaptureEngine() { return CaptureEngine::create(captureServices()); }
    FlowModeServices flowModeServices();
    std::shared_ptr<FlowModeController> makeFlowModeController() { return FlowModeController::create(flowModeServices()); }

    SystemClock clock;
    QtMainQueue mainQueue;
    StdoutLog log;
    PosixFileSystem files{PosixFileSystem::rootsFromEnvironment()};
    QSettingsPreferences preferences{QSettingsPreferences::defaultFile(files.configDirectory())};
    NotificationCenter notifications;
    CalendarContext calendar = CalendarContext::userDefault();
    BundleInfo bundle = BundleInfo::compiledIn();
    QtAlerts alerts;
    QtWorkspace workspace{bundle.identifier};
    PosixProcessRunner processes;
    NotesFolderRunner notesFolder{files, NotesFolderRunner::defaultBaseFolder(files)};
    CurlHttpClient http;
    std::unique_ptr<AudioEngineFactory> audioEngines;
    PocketsphinxRecognizerFactory recognizers{mainQueue};
    OfflineSpeechAuthorization speechAuthorization;
    AppleNotesIntegration appleNotes{notesFolder, alerts, workspace, mainQueue, calendar, clock, log};
    ScreenshotEngine screenshots{files, processes, clock, log};
    AnalyticsEngine analytics;
    // Flow Mode's typing; the accessibility interface is also the hotkey and permission monitors'.
    AtspiAccessibilityAPI accessibility{log};
    XTestKeyboardEvents keyboardEvents{log};
    ThreadSerialWorker typingWorker; // ends before the keyboard events its jobs type with
};

} // namespace jotwing
