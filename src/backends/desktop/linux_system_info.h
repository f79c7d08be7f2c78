#pragma once

#include "platform/system_info.h"

namespace jotwing {

// "Linux", and the distribution's name from /etc/os-release with the kernel release.
SystemInfo currentSystemInfo();

} // namespace jotwing
