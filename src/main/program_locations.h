#pragma once

#include "backends/desktop/xdg_autostart.h"
#include "platform/file_system.h"

#include <filesystem>

namespace jotwing {

// The two programs: `jotwing`, the command that users and desktop entries run, and the tray
// application it starts, `jotwing-app`. Installed, the application lives in a private folder
// (JOTWING_APP_FROM_COMMAND from the command's folder, JOTWING_COMMAND_FROM_APP back); in the
// build tree the two sit side by side.

// This process's own program file.
std::filesystem::path thisProgram();
// The tray application that goes with the command `command`.
std::filesystem::path applicationProgram(const std::filesystem::path& command);
// The command that goes with the program `program`: the program itself unless it is the tray
// application and its command is where it belongs.
std::filesystem::path commandProgram(const std::filesystem::path& program);
// Where starting at login is switched, for an entry that runs this process's command.
XdgAutostart::Places autostartPlaces(const FileSystem& files);

} // namespace jotwing
