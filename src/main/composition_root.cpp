/*
 * Puts together the bundles of services that captures, Flow Mode, the permission monitor and the
 * windows run on, all from the backends this one object holds as members. The constructor finishes
 * the settings that depend on the stored preferences and tidies the notes folder; after that the
 * methods only assemble. Several bundles carry factories that capture this object and run later,
 * so the root must outlive everything that may still call them. The bundles are filled by
 * position, so their values must stay in the order their types expect.
 */
#include "main/composition_root.h"

#include "backends/desktop/file_audio_engine.h"
#include "backends/desktop/linux_system_info.h"
#include "backends/desktop/pulse_audio_engine.h"
#include "capture/preference_keys.h"
#include "main/program_locations.h"
#include "stores/sqlite_reminder_store.h"

namespace jotwing {

namespace {
// A recording named in the options takes the place of PulseAudio. The speed is read only on that
// path, so it has no effect on the microphone.
std::unique_ptr<AudioEngineFactory> makeAudioEngines(const CompositionOptions& options, Log& log) {
    if (options.audioFile) {
        FileAudioEngine::Options play;
        play.speed = options.audioFileSpeed;
        return std::make_unique<FileAudioEngineFactory>(*options.audioFile, play);
    }
    return std::make_unique<PulseAudioEngineFactory>(log);
}
} // namespace

// Members are initialised in the order the header declares them: log, files, preferences, clock,
// bundle and http stand above the three that use them here. Moving one below its user would pass
// on an object that is not constructed yet.
CompositionRoot::CompositionRoot(CompositionOptions options)
    : audioEngines(makeAudioEngines(options, log)),
      analytics(AnalyticsConfig::compiledIn(), preferences, http, clock, bundle, currentSystemInfo()),
      autostart(files, log, bundle.identifier, autostartPlaces(files)) {
    // First in the body, so that the choice about capture texts holds for whatever the steps below
    // log. Member constructors, such as that of the session backends, have already logged under
    // the log's own default.
    log.setShowsUserText(AppPreferences(preferences).readBool(PreferenceKey::logCaptureTexts));
    reminderStores.decidePlace();
    // The count is also the condition: with 0 files removed, nothing is logged.
    if (const std::size_t removed = notesWriter.removeLeftoverTemporaryFiles(NotesFolderBridge::folderName))
        log.info("🔄 Removed " + std::to_string(removed) + " unfinished temporary file(s) from the notes folder");
}

CompositionRoot::~CompositionRoot() = default;

// The alert is posted rather than run here, so the caller is not held up by a modal dialog. The
// job copies `why`, since the caller's string may be gone by the time it runs.
void CompositionRoot::tellRemindersKeptHere(const std::string& why) {
    mainQueue.post([this, why] {
        AlertRequest alert;
        alert.style = AlertStyle::warning;
        alert.message = "Reminders Kept in Jotwing";
        alert.informativeText =
            "The desktop's task lists did not take the reminder, so Jotwing keeps it in its own list, where it is "
            "listed and notified as usual. Reminders saved until the task lists work again stay there too; "
            "Settings → Reminders moves them to the desktop.\n\n" +
            why;
        alert.buttons = {"OK"};
        alerts.runModal(alert);
    });
}

// Called from a member initialiser in the header, while later members do not exist yet; it only
// stores a callback and reads nothing itself. The preference is read at each call of chooseModel,
// so a new choice applies without rebuilding the recognisers. No suitable model gives nullopt.
PocketsphinxRecognizer::Options CompositionRoot::recognizerOptions() {
    PocketsphinxRecognizer::Options options;
    options.chooseModel = [this]() -> std::optional<PocketsphinxModel> {
        const auto stored = AppPreferences(preferences).readString(PreferenceKey::speechModel);
        const auto chosen = chooseSpeechModel(stored, speechModels.installedModels());
        if (!chosen) return std::nullopt;
        return speechModels.files(chosen->identifier);
    };
    return options;
}

// The reminder store goes in as a factory, so makeStore runs at each call, not once when the
// bundle is built. audioEngines can be dereferenced because the constructor fills it on both
// paths.
CaptureServices CompositionRoot::captureServices() {
    return CaptureServices{mainQueue,
                           clock,
                           log,
                           calendar,
                           files,
                           preferences,
                           alerts,
                           desktop,
                           *audioEngines,
                           recognizers,
                           speechAuthorization,
                           [this] { return makeReminderStore(); },
                           notesBridge,
                           screenshots,
                           analytics};
}

// analytics.sends() is asked once, while the bundle is built; the reminder store is made afresh
// whenever its factory is called.
PermissionServices CompositionRoot::permissionServices() {
    return PermissionServices{accessibility,
                              microphonePermission,
                              [this] { return makeReminderStore(); },
                              alerts,
                              desktop,
                              preferences,
                              notifications,
                              mainQueue,
                              log,
                              bundle,
                              analytics.sends()};
}

// Key strokes and window origins come from the session backends, so what they can do was settled
// when the session was detected at launch.
FlowModeServices CompositionRoot::flowModeServices() {
    return FlowModeServices{mainQueue,     log,        *audioEngines,  recognizers, speechAuthorization,
                            accessibility, session.keyboardEvents(), typingWorker, desktop,   bundle.identifier, clipboard,
                            session.windowOrigins()};
}

// Each factory builds a new view model with its own engine or store when it is called. As they run
// late, a sessionHotkeys pointer set after this bundle was made still reaches the settings model.
ui::AppWindowServices CompositionRoot::appWindowServices(KeyEventMonitors& keyEventMonitors, DesktopAppearance& appearance) {
    return ui::AppWindowServices{
        log, desktop, preferences, notifications, mainQueue, keyEventMonitors, appearance,
        [this] { return std::make_unique<NotesViewModel>(notesBrowserServices(), makeNotesEngine()); },
        [this] { return std::make_unique<RemindersViewModel>(remindersBrowserServices(), makeReminderStore()); },
        [this] { return std::make_unique<SettingsViewModel>(settingsServices()); },
        [this] { return onboardingServices(); }};
}

} // namespace jotwing
