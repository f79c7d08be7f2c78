// The `jotwing` command: starts the tray application, and answers the requests that need no
// window (a capture, the running application's toggles, starting at login) itself, without
// loading any of the GUI.

#include "app/command_line.h"
#include "base/bundle_info.h"
#include "main/command_line_capture.h"
#include "main/commands.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace jotwing;
    // A peer that goes away (a D-Bus server, a reader of the output) is seen as a failed write,
    // never as a signal that ends the process.
    ::signal(SIGPIPE, SIG_IGN);
    const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.valid()) {
        std::fprintf(stderr, "jotwing: %s\n", line.error.c_str());
        std::fprintf(stderr, "Try 'jotwing --help' for more information.\n");
        return kExitUsage;
    }
    switch (line.command) {
    case CommandLine::Command::help: std::fputs(usageText("jotwing").c_str(), stdout); return kExitSuccess;
    case CommandLine::Command::version: {
        const BundleInfo bundle = BundleInfo::compiledIn();
        std::fputs(versionText(bundle.shortVersion, bundle.buildVersion.value_or("")).c_str(), stdout);
        return kExitSuccess;
    }
    case CommandLine::Command::capture: return runCaptureCommand(line.captureArguments, argc, argv);
    case CommandLine::Command::autostart: return switchAutostart(line.autostartEnabled);
    case CommandLine::Command::toggle: return sendToRunningInstance(argc, argv, DBusAppActivation::Request::toggle);
    case CommandLine::Command::flow: return sendToRunningInstance(argc, argv, DBusAppActivation::Request::flow);
    case CommandLine::Command::run: return startApplication(argv);
    }
    return kExitFailure;
}
