#include "main/application_root.h"

#include "app/command_line.h"
#include "base/bundle_info.h"
#include "base/log.h"
#include "flow/flow_mode_notices.h"
#include "main/session_backends.h"
#include "platform/key_event_monitors.h"
#include "ui/bolt_icon.h"
#include "ui/notification_icon.h"
#include "ui/quick_floating_window.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace jotwing {

namespace {

// Set in the environment of a process that replaced itself to reach a tray host that appeared
// late, so that it never does so twice.
constexpr char kRestartedForTray[] = "JOTWING_RESTARTED_FOR_TRAY";

void printError(const std::string& text) { std::fprintf(stderr, "jotwing: %s\n", text.c_str()); }

} // namespace

ApplicationRoot::ApplicationRoot(QtApplicationLifecycle& lifecycle, DBusAppActivation& activation,
                                 bool restartForTrayHost)
    : hotkeys_(root_.session.makeHotkeys(root_.mainQueue, root_.log, root_.alerts, root_.preferences)), tray_(root_.log, appearance_),
      panels_(appearance_, root_.session.windowSystem()), indicatorPanels_(appearance_, root_.session.windowSystem()),
      windows_(root_.appWindowServices(hotkeys_ ? hotkeys_->keyEventMonitors() : root_.session.unavailableKeyEventMonitors(),
                                       appearance_)),
      controller_(ApplicationServices{
          root_.analytics,
          tray_,
          lifecycle,
          activation,
          windows_,
          root_.alerts,
          root_.preferences,
          root_.notifications,
          root_.mainQueue,
          root_.log,
          root_.permissionServices(),
          hotkeyServices(),
          root_.captureWindowServices(panels_),
          root_.flowModeServices(),
          [this](const std::shared_ptr<FlowModeController>& controller) -> std::shared_ptr<FlowIndicator> {
              // WORKAROUND: a Qt window on Wayland, whatever its flags, is a toplevel that sway
              // gives the focus when it maps (layer-shell is out of Qt's reach on Debian 12), and
              // the dictation would go into it: Flow Mode runs without the indicator there.
              if (!root_.session.showsFloatingIndicator()) {
                  root_.log.info("🌊 No Flow Mode indicator in this session (a window of ours would take the focus): "
                                 "Flow Mode speaks through notifications");
                  flowNotifications_ = std::make_unique<QtDBusDesktopNotifications>(
                      QDBusConnection::sessionBus(), root_.log,
                      QtDBusDesktopNotifications::Options{QStringLiteral("Jotwing"),
                                                          QString::fromStdString(root_.bundle.identifier),
                                                          notificationIconFinder()});
                  auto notices = std::make_shared<FlowModeNotices>(controller->state, *flowNotifications_);
                  controller->setIndicatorController(notices);
                  return notices;
              }
              return FlowModeIndicatorController::create(controller, root_.flowModeIndicatorServices(indicatorPanels_));
          },
          [](int status) {
              std::fflush(nullptr);
              std::_Exit(status);
          }}) {
    // Before the request's handler shows the capture window: the token lets it take the focus.
    activation.setActivationTokenHandler([this](const std::string& token) { root_.session.useActivationToken(token); });
    activation_ = &activation;
    root_.sessionHotkeys = hotkeys_.get();
    if (hotkeys_) root_.session.takeActivationTokensFrom(hotkeys_.get());
    if (restartForTrayHost) tray_.setRestartForTrayHost([&lifecycle] { lifecycle.restart(); });
    controller_.start();
    if (auto* captureWindow = controller_.captureWindowController(); captureWindow && captureWindow->view())
        root_.alerts.holdWhile(&captureWindow->view()->onScreen);
    // Keys typed right after the capture hotkey go to the capture window, once it holds the focus.
    if (hotkeys_)
        hotkeys_->setFocusTarget([this]() -> std::optional<std::uint32_t> {
            const auto* captureWindow = controller_.captureWindowController();
            const auto* panel = captureWindow ? dynamic_cast<const ui::QuickFloatingWindow*>(captureWindow->window()) : nullptr;
            if (!panel || !panel->isVisible() || !panel->window()) return std::nullopt;
            return static_cast<std::uint32_t>(panel->window()->winId());
        });

    dueReminders_ = root_.makeDueReminders();
    dueReminders_->scheduler().setOpenRemindersBrowser([this] { controller_.openRemindersViewer(); });
}

ApplicationRoot::~ApplicationRoot() {
    root_.session.takeActivationTokensFrom(nullptr);
    activation_->setActivationTokenHandler(nullptr);
    root_.alerts.holdWhile(nullptr); // the capture window goes with the controller
}

std::optional<HotkeyMonitorServices> ApplicationRoot::hotkeyServices() {
    if (!hotkeys_) return std::nullopt;
    return HotkeyMonitorServices{hotkeys_->hotKeys(),     hotkeys_->keyEventMonitors(), root_.accessibility, root_.preferences,
                                 root_.notifications, root_.mainQueue,          root_.clock,         root_.log};
}

namespace {

// The application to its end; `restart` tells whether the tray asked to start it again.
int runOnce(int argc, char** argv, bool& restart) {
    const BundleInfo bundle = BundleInfo::compiledIn();
    // A native Wayland client in a Wayland session, not XWayland's: Qt 6.4 picks X11 unless told
    // otherwise (or XDG_SESSION_TYPE says wayland outside GNOME).
    const auto platform = qtPlatformToAsk(std::getenv("QT_QPA_PLATFORM"), std::getenv("JOTWING_SESSION"),
                                          std::getenv("WAYLAND_DISPLAY"), std::getenv("WAYLAND_SOCKET"));
    if (platform) ::setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
    QApplication::setApplicationName(QStringLiteral("Jotwing"));
    QApplication::setDesktopFileName(QString::fromStdString(bundle.identifier));
    QApplication app(argc, argv);
    // What the programs Jotwing starts run on is theirs to choose.
    if (platform) ::unsetenv("QT_QPA_PLATFORM");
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
    int code = kExitFailure;
    {
        ApplicationRoot root(lifecycle, activation, !std::getenv(kRestartedForTray));
        log.info("✨ Jotwing is running");
        // What start-up allocated and freed again (the QML compilation above all) goes back to the
        // system once the delayed launch steps are done; the process then idles in the tray.
        QTimer::singleShot(2000, [] { ::malloc_trim(0); });
        code = app.exec();
    }
    restart = lifecycle.restartRequested();
    return code;
}

} // namespace

int runApplication(int argc, char** argv) {
    const std::vector<std::string> original(argv, argv + argc);
    bool restart = false;
    const int code = runOnce(argc, argv, restart);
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

} // namespace jotwing
