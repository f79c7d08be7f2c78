/*
 * Reads typed values out of accessibility results and probes whether the interface answers.
 */
#include "platform/accessibility_api.h"

namespace jotwing {

namespace {
template <class T>
std::optional<T> get(const AXValue& value) {
    // Only the exact type held matches: a `long` is not converted to a range or a string.
    if (const auto* v = std::get_if<T>(&value)) return *v;
    return std::nullopt;
}
} // namespace

std::optional<AXPoint> axValueGetPoint(const AXValue& value) { return get<AXPoint>(value); }
std::optional<AXRect> axValueGetRect(const AXValue& value) { return get<AXRect>(value); }
std::optional<AXRange> axValueGetRange(const AXValue& value) { return get<AXRange>(value); }
std::optional<std::string> axValueGetString(const AXValue& value) { return get<std::string>(value); }

bool accessibilityProbeWorks(AccessibilityAPI& api) {
    const auto result = api.copyAttributeValue(api.createSystemWide(), AXAttribute::focusedApplication);
    // `noValue` counts as working because the interface did answer; `apiDisabled` and
    // `cannotComplete` do not.
    return result.error == AXError::success || result.error == AXError::noValue;
}

} // namespace jotwing
