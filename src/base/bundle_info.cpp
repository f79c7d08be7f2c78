/*
 * Builds the BundleInfo from build-time macros, leaving buildVersion unset when the build number
 * is empty.
 */
#include "base/bundle_info.h"

namespace jotwing {

BundleInfo BundleInfo::compiledIn() {
    BundleInfo info;
    info.identifier = JOTWING_BUNDLE_ID;
    info.shortVersion = JOTWING_VERSION;
    std::string build = JOTWING_BUILD_NUMBER;
    if (!build.empty()) info.buildVersion = build;
    return info;
}

} // namespace jotwing
