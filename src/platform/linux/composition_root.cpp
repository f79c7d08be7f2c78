/*
 * Builds the application's Linux services and groups them for capture, permission handling and
 * Flow Mode. The constructor picks the audio source and clears unfinished notes files; the methods
 * then hand out the root's own members, so the three groups work with one log, main queue and
 * workspace. Reminder stores are the exception: a factory makes a new one per call. Those
 * factories and the model chooser hold `this`, so the root must outlive whatever receives them.
 */
#include "platform/linux/composition_root.h"

#include "platform/linux/file_audio_engine.h"
#include "platform/linux/linux_system_info.h"
#include "platform/linux/pulse_audio_engine.h"
#include "capture/preference_keys.h"
#include "stores/sqlite_reminder_store.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace jotwing {

namespace {
// The autostart entry starts the program that runs now: by name when PATH finds it there.
XdgAutostart::Places autostartPlaces(const FileSystem& files) {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const char* path = std::getenv("PATH");
    // The command ends up empty when the link cannot be read or execCommandFor finds none; an
    // unset PATH is passed on as an empty one.
    const auto exec = error ? std::nullopt : XdgAutostart::execCommandFor(executable, path ? path : "");
    return {files.configDirectory(), XdgAutostart::systemConfigDirsFromEnvironment(), exec.value_or("")};
}

std::unique_ptr<AudioEngineFactory> makeAudioEngines(const CompositionOptions& options, Log& log) {
    if (options.audioFile) {
        FileAudioEngine::Options play;
        play.speed = options.audioFileSpeed;
        return std::make_unique<FileAudioEngineFactory>(*options.audioFile, play);
    }
    return std::make_unique<PulseAudioEngineFactory>(log);
}
} // namespace

// Members are built in the header's order of declaration, not in this list's, so log, preferences,
// http, clock and bundle must stay declared above the members that take them here.
CompositionRoot::CompositionRoot(CompositionOptions options)
    : audioEngines(makeAudioEngines(options, log)),
      analytics(AnalyticsConfig::compiledIn(), preferences, http, clock, bundle, currentSystemInfo()),
      autostart(files, log, bundle.identifier, autostartPlaces(files)) {
    if (const std::size_t removed = notesFolder.removeLeftoverTemporaryFiles(AppleNotesIntegration::folderName))
        log.line("🔄 Removed " + std::to_string(removed) + " unfinished temporary file(s) from the notes folder");
}

CompositionRoot::~CompositionRoot() = default;

PocketsphinxRecognizer::Options CompositionRoot::recognizerOptions() {
    PocketsphinxRecognizer::Options options;
    // Stored choice and installed models are read anew on each call, so a changed setting counts
    // from the next call on. No result means that no installed model could be chosen.
    options.chooseModel = [this]() -> std::optional<PocketsphinxModel> {
        const auto stored = AppPreferences(preferences).readString(PreferenceKey::speechModel);
        const auto chosen = chooseSpeechModel(stored, speechModels.installedModels());
        if (!chosen) return std::nullopt;
        return speechModels.files(chosen->identifier);
    };
    return options;
}

CaptureServices CompositionRoot::captureServices() {
    return CaptureServices{mainQueue,
                           clock,
                           log,
                           calendar,
                           files,
                           preferences,
                           alerts,
                           workspace,
                           *audioEngines,
                           recognizers,
                           speechAuthorization,
                           [this] { return std::make_unique<SqliteReminderStore>(files, log); },
                           appleNotes,
                           screenshots,
                           analytics};
}

PermissionServices CompositionRoot::permissionServices() {
    return PermissionServices{accessibility,
                              microphonePermission,
                              [this] { return std::make_unique<SqliteReminderStore>(files, log); },
                              alerts,
                              workspace,
                              preferences,
                              notifications,
                              mainQueue,
                              log,
                              bundle};
}

// Flow Mode gets the same audio factory as capture, so a recording named in the options replaces
// the microphone here too.
FlowModeServices CompositionRoot::flowModeServices() {
    return FlowModeServices{mainQueue,     log,        *audioEngines,  recognizers, speechAuthorization,
                            accessibility, keyboardEvents, typingWorker, workspace,   bundle.identifier};
}

} // namespace jotwing
