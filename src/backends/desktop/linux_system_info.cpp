/*
 * Describes the running system as text, joining the distribution's name with the kernel release
 * and leaving out whichever cannot be read.
 */
#include "backends/desktop/linux_system_info.h"

#include <sys/utsname.h>

#include <fstream>

namespace jotwing {

namespace {

std::string prettyName() {
    // The second path is tried when the first cannot be opened or has no PRETTY_NAME line; the
    // first such line found ends the search, even with an empty value.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            constexpr std::string_view key = "PRETTY_NAME=";
            if (!line.starts_with(key)) continue;
            std::string value = line.substr(key.size());
            // Strips one matching pair of quotes: "Debian" in quotes gives Debian. The size check
            // keeps a lone quote from counting as both ends.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

} // namespace

SystemInfo currentSystemInfo() {
    SystemInfo info;
    info.osName = "Linux";
    std::string kernel;
    if (utsname u{}; uname(&u) == 0) kernel = u.release;
    const std::string distribution = prettyName();
    if (!distribution.empty() && !kernel.empty()) info.osVersionText = distribution + ", kernel " + kernel;
    else if (!kernel.empty()) info.osVersionText = "kernel " + kernel;
    else info.osVersionText = distribution.empty() ? "unknown" : distribution;
    return info;
}

} // namespace jotwing
