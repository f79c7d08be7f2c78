/*
 * Switches the autostart entry, passes a request to the running instance over D-Bus, or turns this
 * process into the tray application. These entry points share no state and each builds what it
 * needs, so they can be called in isolation. Each result is an exit status; starting the
 * application returns one only on failure, since success replaces the process.
 */
#include "main/commands.h"

#include "app/command_line.h"
#include "backends/desktop/xdg_autostart.h"
#include "base/bundle_info.h"
#include "base/log.h"
#include "main/program_locations.h"
#include "platform/file_system.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace jotwing {

namespace {

void printError(const std::string& text) { std::fprintf(stderr, "jotwing: %s\n", text.c_str()); }

// A variable that is set but empty counts as absent. `QT_QPA_PLATFORM=offscreen` alone is enough
// to pass, with no display server named.
bool haveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

} // namespace

int switchAutostart(bool enabled) {
    StdoutLog log;
    PosixFileSystem files(PosixFileSystem::rootsFromEnvironment());
    XdgAutostart autostart(files, log, BundleInfo::compiledIn().identifier, autostartPlaces(files));
    return autostart.setEnabled(enabled) ? kExitSuccess : kExitFailure;
}

int sendToRunningInstance(int argc, char** argv, DBusAppActivation::Request request) {
    // WORKAROUND: when the call fails, Qt 6.4's D-Bus thread sometimes warns "Trying to construct
    // an instance of an invalid type" as the program ends; this command's output is its own.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Installed before the QCoreApplication, so messages from its construction are filtered
        // too.
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QCoreApplication app(argc, argv);
    const auto outcome = DBusAppActivation::send(BundleInfo::compiledIn().identifier, request);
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
    // Reached only by a kind without a case above; it counts as a failure.
    return kExitFailure;
}

int startApplication(char** argv) {
    if (!haveDisplay()) {
        printError("no graphical session (DISPLAY is not set) - start Jotwing from your desktop session");
        return kExitFailure;
    }
    const auto application = applicationProgram(thisProgram());
    // execv discards this process's memory, unwritten stdio buffers included, so pending output
    // must go out first.
    std::fflush(nullptr);
    ::execv(application.c_str(), argv);
    // execv comes back only when it failed, so no check of its result is needed.
    printError("cannot start " + application.string() + ": " + std::strerror(errno));
    return kExitFailure;
}

} // namespace jotwing
