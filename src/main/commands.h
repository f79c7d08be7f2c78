#pragma once

#include "backends/desktop/dbus_app_activation.h"

namespace jotwing {

// The requests of the `jotwing` command other than a capture. Each gives the exit status.

// `--autostart on|off`: the user's autostart entry, written or withdrawn.
int switchAutostart(bool enabled);
// `--toggle`, `--flow`: handed to the running application over D-Bus.
int sendToRunningInstance(int argc, char** argv, DBusAppActivation::Request request);
// No request: this process becomes the tray application (the program `jotwing-app`), with the
// same arguments and environment. Returns only when it could not.
int startApplication(char** argv);

} // namespace jotwing
