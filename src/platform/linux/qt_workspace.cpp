/*
 * Opens URLs and reports whether this application is active, using Qt. macOS settings links are
 * recognised by paneOf and translated into commands for GNOME or KDE settings programs, of which
 * the first one installed is started. Other URLs go to the desktop's default handler. Where no
 * command is installed, settingsInstructions offers text for the user instead, so openURL and
 * settingsInstructions share installedSettingsCommand and agree on which case applies.
 */
#include "platform/linux/qt_workspace.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWindow>

#include <cstdlib>

namespace jotwing {

namespace {

constexpr std::string_view kSettingsScheme = "x-apple.systempreferences:";

enum class Pane { accessibility, microphone, reminders, automation, unknown };

// Nothing means an ordinary URL; Pane::unknown means a settings link whose anchor is missing or
// not listed. The anchor is what follows the last '?', so a link ending in "?Privacy_Microphone"
// gives Pane::microphone.
std::optional<Pane> paneOf(std::string_view url) {
    if (!url.starts_with(kSettingsScheme)) return std::nullopt;
    const auto anchorAt = url.rfind('?');
    const std::string_view anchor = anchorAt == std::string_view::npos ? std::string_view() : url.substr(anchorAt + 1);
    if (anchor == "Privacy_Accessibility") return Pane::accessibility;
    if (anchor == "Privacy_Microphone") return Pane::microphone;
    if (anchor == "Privacy_Reminders") return Pane::reminders;
    if (anchor == "Privacy_Automation") return Pane::automation;
    return Pane::unknown;
}

using Command = QtWorkspace::SettingsCommand;

std::vector<Command> gnomeCommands(Pane pane) {
    const std::string program = "gnome-control-center";
    switch (pane) {
    case Pane::accessibility: return {{program, {"universal-access"}}};
    // Choosing and testing the input device: the sound panel, not the sandbox's privacy switch.
    case Pane::microphone: return {{program, {"sound"}}};
    case Pane::automation: return {{program, {"applications"}}};
    case Pane::reminders: return {}; // the embedded store: no panel governs it
    // Without arguments the program opens on its own start page, which is the best available for
    // an unlisted anchor.
    case Pane::unknown: return {{program, {}}};
    }
    return {};
}

// The list is in order of preference. Automation has no entry here, so on KDE that link can only
// be served by the GNOME command that settingsCommandsFor appends.
std::vector<Command> kdeCommands(Pane pane) {
    std::string module;
    switch (pane) {
    case Pane::accessibility: module = "kcm_access"; break;
    case Pane::microphone: module = "kcm_pulseaudio"; break;
    case Pane::automation:
    case Pane::reminders: return {};
    case Pane::unknown: return {{"systemsettings", {}}};
    }
    // Plasma 5.27 and 6 both ship "systemsettings"; the module shells are the fallbacks.
    return {{"systemsettings", {module}}, {"kcmshell6", {module}}, {"kcmshell5", {module}}};
}

} // namespace

// The first recognised name in the list wins and the rest are skipped over: "ubuntu:GNOME" passes
// "ubuntu" and yields gnome. The comparison is case-sensitive, and an empty string yields other.
QtWorkspace::Desktop QtWorkspace::desktopFrom(std::string_view xdgCurrentDesktop) {
    while (!xdgCurrentDesktop.empty()) {
        const auto end = xdgCurrentDesktop.find(':');
        const std::string_view name = xdgCurrentDesktop.substr(0, end);
        if (name == "KDE") return Desktop::kde;
        if (name == "GNOME" || name == "Unity" || name == "Budgie") return Desktop::gnome;
        if (end == std::string_view::npos) break;
        xdgCurrentDesktop.remove_prefix(end + 1);
    }
    return Desktop::other;
}

// The other desktop's commands follow as a second choice, because its settings program may be
// installed as well. For the microphone on KDE the order is systemsettings, kcmshell6, kcmshell5,
// gnome-control-center. Desktop::other is treated like GNOME.
std::optional<std::vector<QtWorkspace::SettingsCommand>> QtWorkspace::settingsCommandsFor(std::string_view url,
                                                                                         Desktop desktop) {
    const auto pane = paneOf(url);
    // Callers depend on the difference between nothing (not a settings link) and an empty list (a
    // settings link without a panel, such as reminders).
    if (!pane) return std::nullopt;
    std::vector<Command> first = desktop == Desktop::kde ? kdeCommands(*pane) : gnomeCommands(*pane);
    const std::vector<Command> second = desktop == Desktop::kde ? gnomeCommands(*pane) : kdeCommands(*pane);
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Automation and unknown links have no text, so for them the result is nothing, just as for an
// ordinary URL.
std::optional<std::string> QtWorkspace::instructionsFor(std::string_view url, const std::filesystem::path& remindersStore) {
    const auto pane = paneOf(url);
    if (!pane) return std::nullopt;
    switch (*pane) {
    case Pane::accessibility:
        return std::string(
            "On Linux, Jotwing reaches other applications through the desktop's accessibility bus (AT-SPI). "
            "If your desktop has no switch for it, turn it on in a terminal with:\n"
            "gsettings set org.gnome.desktop.interface toolkit-accessibility true\n"
            "then restart the applications you want to type into.");
    case Pane::microphone:
        return std::string(
            "On Linux, voice capture needs a microphone that PulseAudio or PipeWire can record from. Connect one and "
            "choose it as the input device in your desktop's sound settings, in PulseAudio Volume Control "
            "(pavucontrol), or in a terminal with:\npactl set-default-source NAME");
    case Pane::reminders: {
        // An empty path means the caller gave no store location, so the text falls back to a
        // general description.
        const std::string where = remindersStore.empty() ? std::string("in Jotwing's data folder")
                                                         : "in this file:\n" + remindersStore.string();
        return "On Linux, Jotwing keeps reminders itself, " + where +
               "\nReminders are unavailable while that file cannot be opened and written. Make sure you own the file "
               "and its folder and that the disk has room, then quit and reopen Jotwing.";
    }
    case Pane::automation:
    case Pane::unknown: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QtWorkspace::SettingsCommand> QtWorkspace::installedSettingsCommand(std::string_view url) const {
    // getenv returns null when the variable is unset, and a string_view must not be built from
    // null.
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    const auto commands = settingsCommandsFor(url, desktopFrom(current ? current : ""));
    if (!commands) return std::nullopt;
    for (const auto& command : *commands) {
        // Searches PATH and returns the absolute path, or an empty string when the program is not
        // found. The path found is what gets started, not the bare name.
        const QString path = QStandardPaths::findExecutable(QString::fromStdString(command.program));
        if (!path.isEmpty()) return SettingsCommand{path.toStdString(), command.arguments};
    }
    return std::nullopt;
}

std::optional<std::string> QtWorkspace::settingsInstructions(std::string_view url) const {
    // Ordinary URLs pass this test too, but instructionsFor then returns nothing for them.
    if (installedSettingsCommand(url)) return std::nullopt;
    return instructionsFor(url, remindersStore_);
}

bool QtWorkspace::openURL(std::string_view url) {
    // A settings link is settled inside this branch and never reaches QDesktopServices, which has
    // no use for the macOS scheme on Linux.
    if (paneOf(url)) {
        const auto command = installedSettingsCommand(url);
        if (!command) return false;
        QStringList arguments;
        for (const auto& a : command->arguments) arguments << QString::fromStdString(a);
        // The settings program runs on independently of Jotwing. True means that it was started,
        // not that the panel appeared.
        return QProcess::startDetached(QString::fromStdString(command->program), arguments);
    }
    return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<int>(url.size()))));
}

void QtWorkspace::activateIgnoringOtherApps() {
    // X11 has no application activation: the window that is shown next asks for the focus itself.
    if (auto* window = QGuiApplication::focusWindow()) window->requestActivate();
}

bool QtWorkspace::isActive() const {
    // qGuiApp is null before the application object exists and after it is gone.
    return qGuiApp && qGuiApp->applicationState() == Qt::ApplicationActive;
}

Subscription QtWorkspace::observeDeactivation(DeactivationHandler handler) {
    auto* app = qGuiApp;
    if (!app) return {};
    // The application is also the context object, so Qt drops the connection when it is destroyed.
    // The lambda holds its own copies of the handler and identifier rather than this, so it stays
    // valid if the workspace goes first.
    auto connection = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                                       [handler = std::move(handler), id = bundleIdentifier_](Qt::ApplicationState state) {
                                           // Only the change to inactive is passed on; hidden and
                                           // suspended states are not reported.
                                           if (state == Qt::ApplicationInactive) handler(id);
                                       });
    // The connection handle is captured by value, and disconnecting one that Qt has already
    // dropped does nothing.
    return Subscription([connection] { QObject::disconnect(connection); });
}

} // namespace jotwing
