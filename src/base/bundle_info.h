#pragma once

#include <optional>
#include <string>

namespace jotwing {

// Version strings and identifier of the running build.
struct BundleInfo {
    std::string identifier;
    std::string shortVersion;
    std::optional<std::string> buildVersion; // absent when the build has none

    static BundleInfo compiledIn();
};

} // namespace jotwing
