// The `jotwing` command: the tray application, and the requests it answers from other processes.

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "platform/bundle_info.h"
#include "platform/file_system.h"
#include "platform/key_event_monitors.h"
#include "platform/linux/bolt_icon.h"
#include "platform/linux/command_line_capture.h"
#include "platform/linux/composition_root.h"
#include "platform/linux/dbus_app_activation.h"
#include "platform/linux/desktop_appearance.h"
#include "platform/linux/qt_application_lifecycle.h"
#include "platform/linux/qt_status_bar.h"
#include "platform/linux/x11_hotkeys.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/log.h"
#include "ui/capture_panel_factory.h"
#include "ui/flow_indicator_panel_factory.h"
#include "ui/quick_app_windows.h"
#include "ui/quick_panel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace jotwing {
namespace {

// Set in the environment of a process that replaced itself to reach a tray host that appeared
// late, so that it never does so twice.
constexpr char kRestartedForTray[] = "JOTWING_RESTARTED_FOR_TRAY";

void printError(const std::string& text) { std::fprintf(stderr, "jotwing: %s\n", text.c_str()); }

int switchAutostart(bool enabled, const BundleInfo& bundle) {
    StdoutLog log;
    PosixFileSystem files(PosixFileSystem::rootsFromEnvironment());
    XdgAutostart autostart(files, log, bundle.identifier, XdgAutostart::placesForThisProgram(files));
    return autostart.setEnabled(enabled) ? kExitSuccess : kExitFailure;
}

int sendToRunningInstance(int argc, char** argv, DBusAppActivation::Request request, const BundleInfo& bundle) {
    // WORKAROUND: when the call fails, Qt 6.4's D-Bus thread sometimes warns "Trying to construct
    // an instance of an invalid type" as the program ends; this command's output is its own.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QCoreApplication app(argc, argv);
    const auto outcome = DBusAppActivation::send(bundle.identifier, request);
    switch (outcome.kind) {
    case DBusAppActivation::Outcome::Kind::delivered: return kExitSuccess;
    case DBusAppActivation::Outcome::Kind::notRunning:
        printError("Jotwing is not running - start it first (run 'jotwing')");
        return kExitFailure;
    case DBusAppActivation::Outcome::Kind::noSessionBus:
        printError("cannot reach the D-Bus session bus (" + outcome.detail + ")");
        return kExitFailure;
    case DBusAppActivation::Outcome::Kind::failed:
        printError("the running Jotwing did not take the request (" + outcome.detail + ")");
        return kExitFailure;
    }
    return kExitFailure;
}

// Key monitors where the application does not run on X11: none can be added, so a hotkey
// recorder in the settings cannot record (global hotkeys are unavailable there anyway).
class UnavailableKeyEventMonitors final : public KeyEventMonitors {
public:
    explicit UnavailableKeyEventMonitors(Log& log) : log_(log) {}
    std::optional<KeyEventMonitorToken> addGlobalMonitor(GlobalHandler) override { return refuse(); }
    std::optional<KeyEventMonitorToken> addLocalMonitor(LocalHandler) override { return refuse(); }
    void removeMonitor(KeyEventMonitorToken) override {}

private:
    std::optional<KeyEventMonitorToken> refuse() {
        log_.warning("⚠️ Key monitors need an X11 session; none is available");
        return std::nullopt;
    }
    Log& log_;
};

bool haveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

int runApplication(int argc, char** argv, const BundleInfo& bundle, bool& restart) {
    QApplication::setApplicationName(QStringLiteral("Jotwing"));
    QApplication::setDesktopFileName(QString::fromStdString(bundle.identifier));
    QApplication app(argc, argv);
    app.setWindowIcon(boltApplicationIcon());
    StdoutLog log;
    if (const auto problem = StdoutLog::levelSettingProblem()) log.warning("⚠️ " + *problem);

    DBusAppActivation activation(bundle.identifier, log);
    for (int attempt = 0;; ++attempt) {
        if (activation.claim() != DBusAppActivation::Claim::alreadyRunning) break;
        const auto outcome = DBusAppActivation::send(bundle.identifier, DBusAppActivation::Request::activate);
        if (outcome.kind == DBusAppActivation::Outcome::Kind::delivered) {
            log.info("✨ Jotwing is already running - asked it to show the capture window");
            return kExitSuccess;
        }
        // The other instance may have quit between the two calls: try to become the application.
        if (outcome.kind != DBusAppActivation::Outcome::Kind::notRunning || attempt == 2) {
            printError("another Jotwing holds the bus name but did not answer (" + outcome.detail + ")");
            return kExitFailure;
        }
    }

    QtApplicationLifecycle lifecycle(log);
    lifecycle.installSignalHandlers();

    CompositionRoot root;
    // Before the hotkey monitor that uses it; destroyed after it (declared first).
    std::unique_ptr<X11Hotkeys> x11 = X11Hotkeys::create(root.mainQueue, root.log);
    DesktopAppearance appearance;
    QtStatusBar statusBar(root.log, appearance);
    if (!std::getenv(kRestartedForTray)) statusBar.setRestartForTrayHost([&lifecycle] { lifecycle.restart(); });
    ui::CapturePanelFactory panels(appearance);
    ui::FlowIndicatorPanelFactory indicatorPanels(appearance);
    UnavailableKeyEventMonitors noKeyMonitors(root.log);
    ui::QuickAppWindows windows(root, x11 ? x11->keyEventMonitors() : static_cast<KeyEventMonitors&>(noKeyMonitors),
                                appearance);

    std::optional<HotkeyMonitorServices> hotkeys;
    if (x11)
        hotkeys.emplace(HotkeyMonitorServices{x11->hotKeys(), x11->keyEventMonitors(), root.accessibility,
                                              root.preferences, root.notifications, root.mainQueue, root.clock,
                                              root.log});
    AppDelegate delegate(AppDelegateServices{
        root.analytics,
        statusBar,
        lifecycle,
        activation,
        windows,
        root.alerts,
        root.preferences,
        root.notifications,
        root.mainQueue,
        root.log,
        root.permissionServices(),
        hotkeys,
        root.hudWindowServices(panels),
        root.flowModeServices(),
        [&root, &indicatorPanels](const std::shared_ptr<FlowModeController>& controller) {
            return FlowModeIndicatorController::create(controller, root.flowModeIndicatorServices(indicatorPanels));
        },
        [](int status) {
            std::fflush(nullptr);
            std::_Exit(status);
        }});
    delegate.applicationDidFinishLaunching();
    if (auto* hud = delegate.hudWindowController(); hud && hud->view()) root.alerts.holdWhile(&hud->view()->onScreen);
    // Keys typed right after the capture hotkey go to the capture window, once it holds the focus.
    if (x11)
        x11->setFocusTarget([&delegate]() -> std::optional<std::uint32_t> {
            const auto* hud = delegate.hudWindowController();
            const auto* panel = hud ? dynamic_cast<const ui::QuickPanel*>(hud->window()) : nullptr;
            if (!panel || !panel->isVisible() || !panel->window()) return std::nullopt;
            return static_cast<std::uint32_t>(panel->window()->winId());
        });

    auto dueReminders = root.makeDueReminders();
    dueReminders->scheduler().setOpenRemindersBrowser([&delegate] { delegate.openRemindersViewer(); });

    log.info("✨ Jotwing is running");
    // What start-up allocated and freed again (the QML compilation above all) goes back to the
    // system once the delayed launch steps are done; the process then idles in the tray.
    QTimer::singleShot(2000, [] { ::malloc_trim(0); });
    const int code = app.exec();
    root.alerts.holdWhile(nullptr); // the capture window goes with the delegate
    restart = lifecycle.restartRequested();
    return code;
}

} // namespace
} // namespace jotwing

int main(int argc, char** argv) {
    using namespace jotwing;
    // A peer that goes away (the X server, a D-Bus or audio server) is seen as a failed write,
    // never as a signal that ends the process.
    ::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> original(argv, argv + argc);
    const CommandLine line = parseCommandLine(std::vector<std::string>(original.begin() + 1, original.end()));
    const BundleInfo bundle = BundleInfo::compiledIn();
    if (!line.valid()) {
        printError(line.error);
        std::fprintf(stderr, "Try 'jotwing --help' for more information.\n");
        return kExitUsage;
    }
    switch (line.command) {
    case CommandLine::Command::help: std::fputs(usageText("jotwing").c_str(), stdout); return kExitSuccess;
    case CommandLine::Command::version:
        std::fputs(versionText(bundle.shortVersion, bundle.buildVersion.value_or("")).c_str(), stdout);
        return kExitSuccess;
    case CommandLine::Command::capture: return runCaptureCommand(line.captureArguments, argc, argv);
    case CommandLine::Command::autostart: return switchAutostart(line.autostartEnabled, bundle);
    case CommandLine::Command::toggle:
        return sendToRunningInstance(argc, argv, DBusAppActivation::Request::toggle, bundle);
    case CommandLine::Command::flow: return sendToRunningInstance(argc, argv, DBusAppActivation::Request::flow, bundle);
    case CommandLine::Command::run: break;
    }

    if (!haveDisplay()) {
        printError("no graphical session (DISPLAY is not set) - start Jotwing from your desktop session");
        return kExitFailure;
    }
    bool restart = false;
    const int code = runApplication(argc, argv, bundle, restart);
    if (!restart) return code;

    std::fflush(nullptr);
    ::setenv(kRestartedForTray, "1", 1);
    std::vector<char*> args;
    for (const auto& a : original) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv("/proc/self/exe", args.data());
    printError(std::string("could not restart: ") + std::strerror(errno));
    return kExitFailure;
}
