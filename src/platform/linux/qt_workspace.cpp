#include "platform/linux/qt_workspace.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace jotwing {

namespace {
constexpr std::string_view kSettingsScheme = "x-apple.systempreferences:";
}

std::optional<std::string> QtWorkspace::settingsPaneFor(std::string_view url) {
    if (!url.starts_with(kSettingsScheme)) return std::nullopt;
    struct Mapping {
        std::string_view anchor;
        std::string_view pane;
    };
    static constexpr Mapping mappings[] = {
        {"Privacy_Accessibility", "universal-access"},
        {"Privacy_Microphone", "microphone"},
        // No desktop pane governs reminders or automation; the applications pane holds the
        // per-application permissions.
        {"Privacy_Reminders", "applications"},
        {"Privacy_Automation", "applications"},
    };
    for (const auto& m : mappings)
        if (url.ends_with(std::string("?") + std::string(m.anchor))) return std::string(m.pane);
    return std::string(); // the settings window itself
}

bool QtWorkspace::openURL(std::string_view url) {
    if (auto pane = settingsPaneFor(url)) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
        if (program.isEmpty()) return false;
        QStringList arguments;
        if (!pane->empty()) arguments << QString::fromStdString(*pane);
        return QProcess::startDetached(program, arguments);
    }
    return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<int>(url.size()))));
}

void QtWorkspace::activateIgnoringOtherApps() {
    // X11 has no application activation: the window that is shown next asks for the focus itself.
    if (auto* window = QGuiApplication::focusWindow()) window->requestActivate();
}

Subscription QtWorkspace::observeDeactivation(DeactivationHandler handler) {
    auto* app = qGuiApp;
    if (!app) return {};
    auto connection = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                                       [handler = std::move(handler), id = bundleIdentifier_](Qt::ApplicationState state) {
                                           if (state == Qt::ApplicationInactive) handler(id);
                                       });
    return Subscription([connection] { QObject::disconnect(connection); });
}

} // namespace jotwing
