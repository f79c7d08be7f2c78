#include "main/command_line_capture.h"

#include "app/capture_command.h"
#include "app/capture_request.h"
#include "app/command_line.h"
#include "backends/desktop/linux_reminder_stores.h"
#include "backends/desktop/notes_folder_writer.h"
#include "backends/desktop/pocketsphinx_recognizer.h" // the authorization alone: nothing records here
#include "backends/desktop/posix_process_runner.h"
#include "backends/desktop/qsettings_preferences.h"
#include "backends/desktop/qt_main_queue.h"
#include "backends/desktop/system_calendar_settings.h"
#include "backends/null/unattended_alerts.h"
#include "base/bundle_info.h"
#include "base/log.h"
#include "base/visible_text.h"
#include "capture/capture_engine.h"
#include "capture/parser_engine.h"
#include "platform/audio_engine.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "platform/settings_instructions.h"
#include "platform/speech_recognizer.h"
#include "stores/notes_folder_bridge.h"
#include "stores/notes_folder_location.h"
#include "stores/screenshot_engine.h"
#include "stores/sqlite_reminder_store.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace jotwing {

namespace {

void write(std::FILE* stream, std::string_view text);

// The capture's log lines, every level, marked as the application's log marks them: to standard
// error with --verbose, else nowhere (standard output holds the command's answer alone).
class CommandLog final : public Log {
public:
    explicit CommandLog(bool echo) : echo_(echo) {}
    void write(LogLevel level, std::string_view text) override {
        if (!echo_) return;
        const std::string shown = std::string(levelPrefix(level)) + escapeForTerminal(text);
        std::lock_guard lock(mutex_);
        std::fwrite(shown.data(), 1, shown.size(), stderr);
        std::fputc('\n', stderr);
    }
    // Asked for with --verbose, by the user at the terminal that shows it.
    bool showsUserText() const override { return echo_; }

private:
    const bool echo_;
    std::mutex mutex_;
};

// This process reports no usage: a script may capture thousands of times, and a command line
// tool that calls out over the network unasked is not what anyone expects.
class NoNetworkHttpClient final : public HttpClient {
public:
    void start(HttpRequest, Completion completion) override {
        if (completion) completion(HttpResponse{0, {}, std::string("this process sends nothing")});
    }
};

// No microphone and no recogniser: a capture from the command line is text.
class NoRecording final : public AudioEngineFactory, public SpeechRecognizerFactory {
public:
    std::unique_ptr<AudioEngine> makeAudioEngine() override { return nullptr; }
    std::unique_ptr<SpeechRecognizer> makeRecognizer(std::string_view) override { return nullptr; }
};

// A process without windows: nothing to bring to the front or to open for the user, who reads
// what to do in the log instead.
class WindowlessDesktop final : public Desktop {
public:
    explicit WindowlessDesktop(std::filesystem::path remindersStore) : remindersStore_(std::move(remindersStore)) {}
    bool openURL(std::string_view) override { return false; }
    void bringToFront() override {}
    Subscription observeDeactivation(DeactivationHandler) override { return {}; }
    bool hasSettingsPane(SettingsPane) const override { return false; }
    bool openSettingsPane(SettingsPane) override { return false; }
    std::string settingsInstructions(SettingsPane panel) const override {
        return desktopSettingsInstructions(panel, remindersStore_);
    }

private:
    std::filesystem::path remindersStore_;
};

// The services of one capture made from the command line: the application's own stores, notes
// folder, screenshot tool and settings, with no window, no recording and no network: nothing here
// loads a GUI library, the audio client or the speech recogniser. Alerts have nobody to answer
// them and go to the log; usage analytics send nothing.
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
    WindowlessDesktop desktop;
    // A reminder kept in Jotwing's own list while the desktop's task lists fail is said on
    // standard error, as any other place the capture could not reach.
    LinuxReminderStores reminderStores{files, preferences, mainQueue, clock, calendar, log, [](const std::string& why) {
                                           write(stderr, "jotwing: the reminder is kept in Jotwing's own list, as "
                                                         "the desktop's task lists failed: " + why + "\n");
                                       }};
    PosixProcessRunner processes;
    NotesFolderWriter notesWriter;
    NoRecording recording;
    OfflineSpeechAuthorization speechAuthorization;
    NotesFolderBridge notesBridge{notesWriter, alerts, mainQueue, calendar, clock, log};
    ScreenshotEngine screenshots{files, processes, clock, log};
    NoNetworkHttpClient http;
    AnalyticsEngine analytics;

private:
    std::optional<std::string> storeFailure_;
};

// Lines for a terminal: whatever the capture's text holds, it cannot steer the terminal.
void write(std::FILE* stream, std::string_view text) {
    std::string shown;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        shown += escapeForTerminal(text.substr(start, end - start));
        if (end < text.size()) shown += '\n';
        start = end + 1;
    }
    if (!shown.empty()) std::fwrite(shown.data(), 1, shown.size(), stream);
    std::fflush(stream);
}

int refuse(int code, const std::string& why) {
    write(stderr, "jotwing: " + why + "\n");
    return code;
}

// Reads to the end of standard input, or until more than `cap` bytes came (`complete` false).
bool readStandardInput(std::size_t cap, std::string& out, bool& complete, std::string& error) {
    char buffer[65536];
    complete = false;
    while (out.size() <= cap) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) {
            complete = true;
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

int dryRun(const std::string& text, Log& log) {
    SystemClock clock;
    PosixFileSystem files(PosixFileSystem::rootsFromEnvironment());
    QSettingsPreferences preferences(QSettingsPreferences::defaultFile(files.configDirectory()), log);
    CalendarContext calendar(std::make_shared<SystemCalendarSettings>(clock));
    ParserEngine parser(clock, calendar);
    const ParsedAction action = CaptureEngine::parseTranscript(parser, preferences, text);
    write(stdout, parseAsJson(action, calendar, clock.now()) + "\n");
    return kExitSuccess;
}

CommandLineCaptureRoot::CommandLineCaptureRoot(Log& commandLog)
    : log(commandLog), calendar(std::make_shared<SystemCalendarSettings>(clock)),
      desktop(SqliteReminderStore::defaultLocation(files)),
      notesWriter(files, log, [this] { return NotesFolderLocation(preferences, files).current(); }),
      analytics(AnalyticsConfig{}, preferences, http, clock, bundle, SystemInfo{}) {
    reminderStores.decidePlace();
}

CaptureServices CommandLineCaptureRoot::captureServices() {
    CaptureServices services{mainQueue,
                             clock,
                             log,
                             calendar,
                             files,
                             preferences,
                             alerts,
                             desktop,
                             recording,
                             recording,
                             speechAuthorization,
                             [this] { return reminderStores.makeStore(); },
                             notesBridge,
                             screenshots,
                             analytics};
    // The application ends at once on this; a command says why and saves nothing.
    services.onStoreFatal = [this](std::string_view message) { storeFailure_ = std::string(message); };
    return services;
}

std::shared_ptr<CaptureEngine> CommandLineCaptureRoot::makeCaptureEngine() {
    auto engine = CaptureEngine::create(captureServices());
    if (storeFailure_) return nullptr;
    return engine;
}

} // namespace

int runCaptureCommand(const std::vector<std::string>& arguments, int argc, char** argv) {
    const CaptureRequest request = parseCaptureArguments(arguments);
    if (!request.valid()) {
        refuse(kExitUsage, request.error);
        write(stderr, "Try 'jotwing capture --help' for more information.\n");
        return kExitUsage;
    }
    if (request.help) {
        write(stdout, captureUsageText("jotwing"));
        return kExitSuccess;
    }

    std::string raw = request.text;
    if (request.fromStandardInput) {
        std::string error;
        bool complete = false;
        if (!readStandardInput(kMaxCaptureBytes + kClosingLineBreakRoom, raw, complete, error))
            return refuse(kExitFailure, error + "; nothing was saved");
        if (!complete) return refuse(kExitFailure, tooLongMessage() + "; nothing was saved");
    }
    CaptureText text = prepareCaptureText(std::move(raw), request.fromStandardInput);
    if (!text.text) return refuse(kExitFailure, text.error + "; nothing was saved");

    CommandLog log(request.verbose);
    if (request.dryRun) return dryRun(*text.text, log);

    // The main queue needs an event loop object; nothing here needs a display.
    QCoreApplication app(argc, argv);
    CommandLineCaptureRoot root(log);
    auto engine = root.makeCaptureEngine();
    if (!engine) return refuse(kExitFailure, "cannot open the note store: " + *root.storeFailure() + "; nothing was saved");

    const CommandResult result = saveCapture(*engine, *text.text, root.calendar, root.clock);
    // What the save handed to the main queue (an alert for the log) runs before the end.
    QCoreApplication::sendPostedEvents();
    write(stdout, result.out);
    write(stderr, result.err);
    return result.exitCode;
}

} // namespace jotwing
