/*
 * Opens links and the settings panels of the running desktop, and tells when this application
 * loses activation. For settings, the panel and the current desktop give a list of candidate
 * commands; the first whose program is installed decides whether the panel exists and is also the
 * one started. The instruction text comes from a separate function and does not depend on that
 * lookup.
 */
#include "ui/qt_desktop.h"

#include "platform/settings_instructions.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWindow>


namespace jotwing {

namespace {

using Command = QtDesktop::SettingsCommand;

std::vector<Command> gnomeCommands(SettingsPane panel) {
    const std::string program = "gnome-control-center";
    switch (panel) {
    case SettingsPane::accessibility: return {{program, {"universal-access"}}};
    // Choosing and testing the input device: the sound panel.
    case SettingsPane::microphone: return {{program, {"sound"}}};
    case SettingsPane::reminders: return {}; // Jotwing's own store: no panel governs it
    }
    return {};
}

// The module is the only argument for each program: for the microphone the first candidate is
// systemsettings kcm_pulseaudio, the last kcmshell5 kcm_pulseaudio.
std::vector<Command> kdeCommands(SettingsPane panel) {
    std::string module;
    switch (panel) {
    case SettingsPane::accessibility: module = "kcm_access"; break;
    case SettingsPane::microphone: module = "kcm_pulseaudio"; break;
    case SettingsPane::reminders: return {};
    }
    // Plasma 5.27 and 6 both ship "systemsettings"; the module shells are the fallbacks.
    return {{"systemsettings", {module}}, {"kcmshell6", {module}}, {"kcmshell5", {module}}};
}

} // namespace

std::vector<QtDesktop::SettingsCommand> QtDesktop::settingsCommandsFor(SettingsPane panel, DesktopKind desktop) {
    // A desktop's settings program refuses to run in another desktop's session: only the own.
    switch (desktop) {
    case DesktopKind::gnome: return gnomeCommands(panel);
    case DesktopKind::kde: return kdeCommands(panel);
    case DesktopKind::other: return {};
    }
    // A value not handled above counts as a desktop without panels.
    return {};
}

std::string QtDesktop::instructionsFor(SettingsPane panel, const std::filesystem::path& remindersStore) {
    return desktopSettingsInstructions(panel, remindersStore);
}

// The program is returned as the full path that was found, so openSettingsPane starts the very
// file that was checked. With only kcmshell5 installed on KDE, the first two candidates are passed
// over; an empty candidate list gives nullopt.
std::optional<QtDesktop::SettingsCommand> QtDesktop::installedSettingsCommand(SettingsPane panel) const {
    for (const auto& command : settingsCommandsFor(panel, currentDesktopKind())) {
        const QString path = QStandardPaths::findExecutable(QString::fromStdString(command.program));
        if (!path.isEmpty()) return SettingsCommand{path.toStdString(), command.arguments};
    }
    return std::nullopt;
}

bool QtDesktop::hasSettingsPane(SettingsPane panel) const { return installedSettingsCommand(panel).has_value(); }

std::string QtDesktop::settingsInstructions(SettingsPane panel) const { return instructionsFor(panel, remindersStore_); }

bool QtDesktop::openSettingsPane(SettingsPane panel) {
    const auto command = installedSettingsCommand(panel);
    if (!command) return false;
    QStringList arguments;
    for (const auto& a : command->arguments) arguments << QString::fromStdString(a);
    // True means that the program started, not that it showed the panel. Detached, it keeps
    // running after this application quits.
    return QProcess::startDetached(QString::fromStdString(command->program), arguments);
}

bool QtDesktop::openURL(std::string_view url) {
    return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<int>(url.size()))));
}

void QtDesktop::bringToFront() {
    // X11 has no application activation: the window that is shown next asks for the focus itself.
    if (auto* window = QGuiApplication::focusWindow()) window->requestActivate();
}

bool QtDesktop::isActive() const {
    return qGuiApp && qGuiApp->applicationState() == Qt::ApplicationActive;
}

// The callback owns the handler and a copy of the identifier, so it does not depend on this
// object's lifetime; the returned subscription carries the disconnect. Without an application the
// subscription is empty.
Subscription QtDesktop::observeDeactivation(DeactivationHandler handler) {
    auto* app = qGuiApp;
    if (!app) return {};
    auto connection = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                                       [handler = std::move(handler), id = bundleIdentifier_](Qt::ApplicationState state) {
                                           // Hidden and suspended are separate states in Qt and
                                           // are not reported.
                                           if (state == Qt::ApplicationInactive) handler(id);
                                       });
    return Subscription([connection] { QObject::disconnect(connection); });
}

} // namespace jotwing
