// The `jotwing` command: the tray application, and the requests it answers from other processes.

#include "app/application_controller.h"
#include "app/command_line.h"
#include "backends/desktop/dbus_app_activation.h"
#include "backends/desktop/xdg_autostart.h"
#include "backends/x11/x11_hotkeys.h"
#include "base/bundle_info.h"
#include "base/log.h"
#include "main/command_line_capture.h"
#include "main/composition_root.h"
#include "platform/file_system.h"
#include "platform/key_event_monitors.h"
#include "ui/bolt_icon.h"
#include "ui/capture_window_factory.h"
#include "ui/desktop_appearance.h"
#include "ui/flow_indicator_window_factory.h"
#include "ui/qt_application_lifecycle.h"
#include "ui/qt_tray.h"
#include "ui/quick_app_windows.h"
#include "ui/quick_floating_window.h"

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

    DBusAppActivation activation(bundle.identifier, log);
    for (int attempt = 0;; ++attempt) {
        if (activation.claim() != DBusAppActivation::Claim::alreadyRunning) break;
        const auto outcome = DBusAppActivation::send(bundle.identifier, DBusAppActivation::Request::activate);
        if (outcome.kind == DBusAppActivation::Outcome::Kind::delivered) {
            log.line("✨ Jotwing is already running - asked it to show the capture window");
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
    std::unique_ptr<X11Hotkeys> x11 = root.session.makeHotkeys(root.mainQueue, root.log);
    DesktopAppearance appearance;
    QtTray tray(root.log, appearance);
    if (!std::getenv(kRestartedForTray)) tray.setRestartForTrayHost([&lifecycle] { lifecycle.restart(); });
    ui::CaptureWindowFactory panels(appearance, root.session.windowSystem());
    ui::FlowIndicatorWindowFactory indicatorPanels(appearance, root.session.windowSystem());
    ui::QuickAppWindows windows(
        root.appWindowServices(x11 ? x11->keyEventMonitors() : root.session.unavailableKeyEventMonitors(), appearance));

    std::optional<HotkeyMonitorServices> hotkeys;
    if (x11)
        hotkeys.emplace(HotkeyMonitorServices{x11->hotKeys(), x11->keyEventMonitors(), root.accessibility,
                                              root.preferences, root.notifications, root.mainQueue, root.clock,
                                              root.log});
    ApplicationController delegate(ApplicationServices{
        root.analytics,
        tray,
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
        root.captureWindowServices(panels),
        root.flowModeServices(),
        [&root, &indicatorPanels](const std::shared_ptr<FlowModeController>& controller) {
            return FlowModeIndicatorController::create(controller, root.flowModeIndicatorServices(indicatorPanels));
        },
        [](int status) {
            std::fflush(nullptr);
            std::_Exit(status);
        }});
    delegate.start();
    if (auto* hud = delegate.captureWindowController(); hud && hud->view()) root.alerts.holdWhile(&hud->view()->onScreen);
    // Keys typed right after the capture hotkey go to the capture window, once it holds the focus.
    if (x11)
        x11->setFocusTarget([&delegate]() -> std::optional<std::uint32_t> {
            const auto* hud = delegate.captureWindowController();
            const auto* panel = hud ? dynamic_cast<const ui::QuickFloatingWindow*>(hud->window()) : nullptr;
            if (!panel || !panel->isVisible() || !panel->window()) return std::nullopt;
            return static_cast<std::uint32_t>(panel->window()->winId());
        });

    auto dueReminders = root.makeDueReminders();
    dueReminders->scheduler().setOpenRemindersBrowser([&delegate] { delegate.openRemindersViewer(); });

    log.line("✨ Jotwing is running");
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
