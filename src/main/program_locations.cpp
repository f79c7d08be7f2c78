/*
 * Finds each of the two programs from the folder of the other, so that an autostart entry written
 * by the tray application can name the command.
 */
#include "main/program_locations.h"

#include <cstdlib>
#include <system_error>

namespace jotwing {

namespace fs = std::filesystem;

namespace {

constexpr char kApplicationName[] = "jotwing-app";
constexpr char kCommandName[] = "jotwing";

// The error_code overload makes a missing or unreadable path false instead of throwing.
bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

} // namespace

// If the link cannot be read, the /proc path itself comes back; its parent is then no program
// folder.
fs::path thisProgram() {
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path("/proc/self/exe") : path;
}

// The second path is not checked, so the result may name a file that does not exist.
fs::path applicationProgram(const fs::path& command) {
    const fs::path folder = command.parent_path();
    if (const fs::path beside = folder / kApplicationName; isFile(beside)) return beside;
    return (folder / JOTWING_APP_FROM_COMMAND).lexically_normal();
}

// Without a command in either place the program itself is returned, so the result is never empty
// for a named program.
fs::path commandProgram(const fs::path& program) {
    if (program.filename() != kApplicationName) return program;
    const fs::path folder = program.parent_path();
    if (const fs::path beside = folder / kCommandName; isFile(beside)) return beside;
    const fs::path command = (folder / JOTWING_COMMAND_FROM_APP).lexically_normal();
    return isFile(command) ? command : program;
}

// An unset PATH counts as empty, and a missing exec command becomes an empty string.
XdgAutostart::Places autostartPlaces(const FileSystem& files) {
    const char* path = std::getenv("PATH");
    const auto exec = XdgAutostart::execCommandFor(commandProgram(thisProgram()), path ? path : "");
    return {files.configDirectory(), XdgAutostart::systemConfigDirsFromEnvironment(), exec.value_or("")};
}

} // namespace jotwing
