/*
 * Reads the arguments of the `jotwing` command in two passes: one looks for help, the other
 * settles on a single request. A second request is an error and does not replace the first, and no
 * arguments at all leave the default, run. `capture` ends the parsing and hands over the rest
 * unread. Callers must check valid() before using the command, since a failed line still carries
 * one.
 */
#include "app/command_line.h"

namespace jotwing {

namespace {

// Starts from a fresh CommandLine, so a request chosen earlier is dropped and `command` is back at
// run; only `error` tells the failure.
CommandLine failed(std::string why) {
    CommandLine line;
    line.error = std::move(why);
    return line;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    // Help wins wherever it stands before a subcommand, as users expect, even beside a mistake.
    for (const auto& arg : arguments) {
        // Help after this word belongs to the subcommand, so `jotwing capture --help` reaches the
        // capture parser.
        if (arg == "capture") break;
        if (arg == "--help" || arg == "-h") {
            CommandLine help;
            help.command = CommandLine::Command::help;
            return help;
        }
    }

    CommandLine line;
    bool chosen = false;
    auto choose = [&](CommandLine::Command command, const std::string& spelling) -> bool {
        // The same request twice is refused too: `--toggle --toggle` fails on the second word.
        if (chosen) {
            line.error = "'" + spelling + "' cannot be combined with another request";
            return false;
        }
        chosen = true;
        line.command = command;
        return true;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--version") {
            if (!choose(CommandLine::Command::version, arg)) return line;
        } else if (arg == "--toggle") {
            if (!choose(CommandLine::Command::toggle, arg)) return line;
        } else if (arg == "--flow") {
            if (!choose(CommandLine::Command::flow, arg)) return line;
        } else if (arg == "--autostart" || arg.starts_with("--autostart=")) {
            std::string value;
            if (arg == "--autostart") {
                if (i + 1 >= arguments.size()) return failed("'--autostart' needs 'on' or 'off'");
                // Steps over the value, so the loop does not take 'on' or 'off' for a command.
                value = arguments[++i];
            } else {
                // `--autostart=` leaves an empty value here, which the check below refuses.
                value = arg.substr(std::string_view("--autostart=").size());
            }
            if (value != "on" && value != "off")
                return failed("'--autostart' needs 'on' or 'off', not '" + value + "'");
            // Comes after the value check, so `--toggle --autostart maybe` reports the bad value,
            // not the combination. The fixed spelling keeps "=on" out of the message.
            if (!choose(CommandLine::Command::autostart, "--autostart")) return line;
            line.autostartEnabled = value == "on";
        } else if (arg == "capture") {
            if (!choose(CommandLine::Command::capture, arg)) return line;
            // Starts one past the word itself: for `capture -n hi`, i is 0 and {"-n", "hi"} is
            // handed over. With nothing after it the range is empty, and the capture parser
            // reports the missing text.
            line.captureArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            return line;
        } else if (arg.starts_with("-")) {
            return failed("unknown option '" + arg + "'");
        } else {
            return failed("unknown command '" + arg + "'");
        }
    }
    return line;
}

std::string usageText(std::string_view program) {
    const std::string p(program);
    return "Usage: " + p + " [OPTION]\n"
           "  or:  " + p + " capture [OPTION]... TEXT...\n"
           "Quick capture from anywhere: a tray icon, a capture window on a hotkey, and Flow Mode\n"
           "dictation into any text field.\n"
           "\n"
           "With no option, starts Jotwing; when it is already running, asks it to show the\n"
           "capture window.\n"
           "\n"
           "  capture TEXT...       save TEXT as a note or a reminder, as the capture window\n"
           "                        would, without any window; '-' reads it from standard input\n"
           "                        ('" + p + " capture --help' tells more)\n"
           "  --toggle              show the capture window of the running Jotwing, or hide it\n"
           "  --flow                switch Flow Mode of the running Jotwing on or off\n"
           "  --autostart on|off    start Jotwing when you log in, or stop doing so\n"
           "  -h, --help            show this help and exit\n"
           "      --version         show the version and exit\n"
           "\n"
           "--toggle and --flow suit a keyboard shortcut of the desktop (they also work on\n"
           "Wayland). Exit status: 0 on success, 1 when the request failed (for example, Jotwing\n"
           "is not running, or nothing was saved), 2 on a wrong command line.\n";
}

std::string versionText(std::string_view shortVersion, std::string_view buildVersion) {
    std::string text = "Jotwing " + std::string(shortVersion);
    // An empty build version leaves out the whole parenthesis.
    if (!buildVersion.empty()) text += " (build " + std::string(buildVersion) + ")";
    return text + "\n";
}

} // namespace jotwing
