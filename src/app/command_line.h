#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// What the `jotwing` command was asked to do.
struct CommandLine {
    enum class Command {
        run,       // start the application (or bring up the running one)
        toggle,    // ask the running application to show or hide the capture window
        flow,      // ask the running application to toggle Flow Mode
        autostart, // switch starting at login on or off
        capture,   // save a text as a capture (`jotwing capture …`), with its own arguments
        help,
        version,
    };

    Command command = Command::run;
    bool autostartEnabled = false;
    std::vector<std::string> captureArguments;
    std::string error; // a usage error, written for the user; empty when the line is valid

    bool valid() const { return error.empty(); }
};

// Exit codes of the command.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // the request could not be carried out
inline constexpr int kExitUsage = 2;   // the command line was wrong

// `arguments` without the program name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText(std::string_view program);
std::string versionText(std::string_view shortVersion, std::string_view buildVersion);

} // namespace jotwing
