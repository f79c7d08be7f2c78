#pragma once

#include "app/analytics_engine.h"
#include "app/onboarding_view_model.h"
#include "app/permission_monitor.h"
#include "backends/desktop/atspi_accessibility_api.h"
#include "backends/desktop/curl_http_client.h"
#include "backends/desktop/linux_due_reminders.h"
#include "backends/desktop/linux_reminder_stores.h"
#include "backends/desktop/notes_folder_writer.h"
#include "backends/desktop/pocketsphinx_recognizer.h"
#include "backends/desktop/posix_process_runner.h"
#include "backends/desktop/pulse_audio_engine.h"
#include "backends/desktop/qsettings_preferences.h"
#include "backends/desktop/qt_main_queue.h"
#include "backends/desktop/system_calendar_settings.h"
#include "backends/desktop/xdg_autostart.h"
#include "base/app_events.h"
#include "base/bundle_info.h"
#include "base/log.h"
#include "base/thread_serial_worker.h"
#include "capture/capture_engine.h"
#include "flow/flow_mode_controller.h"
#include "input/hotkey_monitor.h"
#include "flow/flow_mode_indicator_controller.h"
#include "capture_window/capture_window_controller.h"
#include "main/screen_capture_choice.h"
#include "main/session_backends.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "stores/notes_folder_bridge.h"
#include "stores/notes_folder_location.h"
#include "stores/screenshot_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "ui/notification_icon.h"
#include "ui/qt_alerts.h"
#include "ui/qt_clipboard.h"
#include "ui/qt_desktop.h"
#include "ui/qt_screens.h"
#include "ui/quick_app_windows.h"
#include "windows/notes_view_model.h"
#include "windows/reminders_view_model.h"
#include "windows/settings_view_model.h"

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
    // The recogniser follows the speech model chosen in the settings, at each recording.
    PocketsphinxRecognizer::Options recognizerOptions();
    std::shared_ptr<CaptureEngine> makeCaptureEngine() { return CaptureEngine::create(captureServices()); }
    // What the capture window controller is built from; `panels` makes its window (the Qt Quick
    // one lives in the ui library).
    CaptureWindowServices captureWindowServices(FloatingWindowFactory<CaptureWindowView>& panels) {
        return CaptureWindowServices{captureServices(), screens, panels, microphonePermission};
    }
    // Notifications of reminders that fall due, from the moment it is made; a click on one calls
    // the scheduler's "open the reminders browser".
    std::unique_ptr<LinuxDueReminders> makeDueReminders() {
        return std::make_unique<LinuxDueReminders>(reminderStores, notifications, mainQueue, clock, calendar, log,
                                                   preferences,
                                                   bundle.identifier, notificationIconFinder());
    }
    FlowModeServices flowModeServices();
    // What the application controller's permission monitor works with.
    PermissionServices permissionServices();
    std::shared_ptr<FlowModeController> makeFlowModeController() { return FlowModeController::create(flowModeServices()); }
    // The browsers and the settings window: each window makes its own models (and its own notes
    // engine or reminder store) from these.
    NotesBrowserServices notesBrowserServices() {
        return NotesBrowserServices{mainQueue, browserWorker, clock, calendar, files, log, clipboard};
    }
    std::unique_ptr<NotesEngine> makeNotesEngine() {
        return std::make_unique<NotesEngine>(files, preferences, calendar, clock, log, notesBridge);
    }
    RemindersBrowserServices remindersBrowserServices() { return RemindersBrowserServices{mainQueue, clock, calendar, log}; }
    std::unique_ptr<ReminderStore> makeReminderStore() { return reminderStores.makeStore(); }
    // What the tutorial reads: the reminder store counts as usable when it answers with access.
    OnboardingServices onboardingServices() {
        return OnboardingServices{preferences, accessibility, microphonePermission, notifications,
                                  [this] {
                                      auto store = makeReminderStore();
                                      return store && store->authorizationStatus() == ReminderAuthorization::fullAccess;
                                  },
                                  [this] {
                                      if (!sessionHotkeys) return std::string();
                                      return sessionHotkeys->assignedTrigger(HotKeyID{HotkeyMonitor::captureHotkeyNumber})
                                          .value_or(std::string());
                                  }};
    }
    SettingsServices settingsServices() {
        return SettingsServices{preferences, files, notifications, autostart, speechModels, log, &reminderStores, sessionHotkeys};
    }
    // What the Flow Mode indicator is built from; `panels` makes its window (the Qt Quick one lives
    // in the ui library).
    FlowModeIndicatorServices flowModeIndicatorServices(FloatingWindowFactory<FlowModeIndicatorView>& panels) {
        return FlowModeIndicatorServices{mainQueue, log, screens, panels};
    }

    // What the application's windows (browsers, settings, tutorial) are made from.
    ui::AppWindowServices appWindowServices(KeyEventMonitors& keyEventMonitors, DesktopAppearance& appearance);

    // Says, in an alert, that reminders are kept in Jotwing's own store while the desktop's task
    // lists fail.
    void tellRemindersKeptHere(const std::string& why);

    SystemClock clock;
    QtMainQueue mainQueue;
    StdoutLog log;
    PosixFileSystem files{PosixFileSystem::rootsFromEnvironment()};
    QSettingsPreferences preferences{QSettingsPreferences::defaultFile(files.configDirectory()), log};
    AppEvents notifications;
    CalendarContext calendar{std::make_shared<SystemCalendarSettings>(clock)};
    BundleInfo bundle = BundleInfo::compiledIn();
    // The graphical session's own backends: window hints and focus, synthetic key strokes.
    SessionBackends session{files, log};
    // The session's global shortcuts once the application root has made them (the settings
    // window shows what the desktop assigned); it outlives the windows that read it.
    SessionHotkeys* sessionHotkeys = nullptr;
    QtAlerts alerts{log, session.windowSystem()};
    QtClipboard clipboard;
    QtDesktop desktop{bundle.identifier, SqliteReminderStore::defaultLocation(files)};
    // Reminders: Jotwing's own store and the desktop's task lists, as the settings choose.
    LinuxReminderStores reminderStores{files,    preferences, mainQueue, clock, calendar, log,
                                       [this](const std::string& why) { tellRemindersKeptHere(why); }};
    PosixProcessRunner processes;
    NotesFolderWriter notesWriter{files, log, [this] { return NotesFolderLocation(preferences, files).current(); }};
    CurlHttpClient http;
    std::unique_ptr<AudioEngineFactory> audioEngines;
    PocketsphinxModelCatalog speechModels{JOTWING_POCKETSPHINX_MODELDIR};
    PocketsphinxRecognizerFactory recognizers{mainQueue, recognizerOptions()};
    OfflineSpeechAuthorization speechAuthorization;
    NotesFolderBridge notesBridge{notesWriter, alerts, mainQueue, calendar, clock, log};
    // Screenshots the way the session offers them.
    ScreenshotEngine screenshots{files, makeScreenCapture(session.kind(), session.waylandGlobals(), processes, log), clock, log};
    QtScreens screens;
    PulseMicrophonePermission microphonePermission;
    AnalyticsEngine analytics;
    // Flow Mode's typing; the accessibility interface is also the hotkey and permission monitors'.
    AtspiAccessibilityAPI accessibility{log};
    ThreadSerialWorker typingWorker; // ends before the keyboard events its jobs type with
    ThreadSerialWorker browserWorker; // loads and searches the notes browsers' notes
    XdgAutostart autostart;          // starting at login, for the settings window
};

} // namespace jotwing
