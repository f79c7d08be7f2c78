#pragma once

#include "platform/desktop.h"

#include <filesystem>
#include <string>

namespace jotwing {

// What the user can do by hand for `panel` on any Linux desktop: a paragraph for an alert.
// `remindersStore` is the file named for reminders.
std::string desktopSettingsInstructions(SettingsPane panel, const std::filesystem::path& remindersStore);

} // namespace jotwing
