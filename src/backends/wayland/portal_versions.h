#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jotwing {

// The versions of desktop portal interfaces the session's portal service offers, read from the
// `version` property of each on org.freedesktop.portal.Desktop. Main thread; needs a
// QCoreApplication.
struct PortalVersion {
    enum class State {
        offered,    // `version` holds the interface's version
        absent,     // no portal service, or it does not offer the interface
        noAnswer,   // the portal service did not answer within the bound
    };
    std::string interface;
    State state = State::absent;
    std::uint32_t version = 0;
};

// Asks for all of `interfaces` at once and waits at most `bound` in all; what has not answered
// by then is `noAnswer`. Starts the portal service when the bus can start it on demand.
std::vector<PortalVersion> readPortalVersions(const std::vector<std::string>& interfaces, std::chrono::milliseconds bound);

} // namespace jotwing
