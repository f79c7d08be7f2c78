/*
 * Runs parseCommandLine over tables of argument lists, each row holding the expected command or
 * the exact error text, and then checks the usage and version strings. The parser gets the
 * arguments without the program name, and its result carries validity, error, command, autostart
 * flag and capture arguments side by side. The tables pin down one request per command line, with
 * help overriding mistakes and capture taking whatever follows it.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace jotwing {
namespace {

using Command = CommandLine::Command;

TEST(CommandLine, RequestsAndTheirSpellings) {
    struct Case {
        std::vector<std::string> args;
        Command command;
        // Rows that leave this out expect false, so the comparison below also checks that requests
        // other than autostart leave the flag off.
        bool autostart = false;
    } cases[] = {
        {{}, Command::run},
        {{"--toggle"}, Command::toggle},
        {{"--flow"}, Command::flow},
        {{"--autostart", "on"}, Command::autostart, true},
        {{"--autostart", "off"}, Command::autostart, false},
        {{"--autostart=on"}, Command::autostart, true},
        {{"--autostart=off"}, Command::autostart, false},
        {{"--version"}, Command::version},
        {{"--help"}, Command::help},
        {{"-h"}, Command::help},
        // Help wins wherever it stands, even beside a mistake.
        {{"--toggle", "--help"}, Command::help},
        {{"--bogus", "-h"}, Command::help},
    };
    for (const auto& c : cases) {
        const auto line = parseCommandLine(c.args);
        // front() on an empty vector is undefined, and the first row has no arguments.
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_TRUE(line.valid()) << shown << ": " << line.error;
        EXPECT_EQ(line.command, c.command) << shown;
        EXPECT_EQ(line.autostartEnabled, c.autostart) << shown;
    }
}

TEST(CommandLine, MistakesAreExplained) {
    struct Case {
        std::vector<std::string> args;
        // The whole message is compared, so new wording in the parser has to be copied here. A
        // missing value and an empty one differ: --autostart gets no "not" part, while
        // --autostart= ends in "not ''".
        std::string error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"stuff"}, "unknown command 'stuff'"},
        {{"--autostart"}, "'--autostart' needs 'on' or 'off'"},
        {{"--autostart", "yes"}, "'--autostart' needs 'on' or 'off', not 'yes'"},
        {{"--autostart="}, "'--autostart' needs 'on' or 'off', not ''"},
        {{"--toggle", "--flow"}, "'--flow' cannot be combined with another request"},
        {{"--flow", "--autostart", "on"}, "'--autostart' cannot be combined with another request"},
        {{"--toggle", "capture", "x"}, "'capture' cannot be combined with another request"},
        {{"--version", "--version"}, "'--version' cannot be combined with another request"},
    };
    for (const auto& c : cases) {
        const auto line = parseCommandLine(c.args);
        EXPECT_FALSE(line.valid()) << c.args.front();
        EXPECT_EQ(line.error, c.error) << c.args.front();
    }
}

TEST(CommandLine, CaptureKeepsItsOwnArguments) {
    const auto line = parseCommandLine({"capture", "--dry-run", "remind me", "-"});
    ASSERT_TRUE(line.valid()) << line.error;
    EXPECT_EQ(line.command, Command::capture);
    // Words after capture are handed over unparsed and in order: --dry-run is no unknown option
    // here, and "remind me" stays one element.
    EXPECT_EQ(line.captureArguments, (std::vector<std::string>{"--dry-run", "remind me", "-"}));
    // Its help is its own.
    const auto help = parseCommandLine({"capture", "--help"});
    EXPECT_EQ(help.command, Command::capture);
    EXPECT_EQ(help.captureArguments, (std::vector<std::string>{"--help"}));
}

TEST(CommandLine, HelpAndVersionTexts) {
    const std::string usage = usageText("jotwing");
    for (const char* option : {"--toggle", "--flow", "--autostart on|off", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_TRUE(usage.starts_with("Usage: jotwing "));
    EXPECT_EQ(versionText("0.1.0", "7"), "Jotwing 0.1.0 (build 7)\n");
    // An empty build number drops the whole parenthesis, not just the digits.
    EXPECT_EQ(versionText("0.1.0", ""), "Jotwing 0.1.0\n");
}

} // namespace
} // namespace jotwing
