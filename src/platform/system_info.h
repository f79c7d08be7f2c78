#pragma once

#include <string>

namespace jotwing {

// The running operating system, as reported to usage analytics.
struct SystemInfo {
    std::string osName;        // "Linux"
    std::string osVersionText; // human-readable, e.g. "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64"
};

} // namespace jotwing
