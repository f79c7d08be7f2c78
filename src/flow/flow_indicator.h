#pragma once

#include "platform/accessibility_api.h"

#include <optional>

namespace jotwing {

// What the Flow Mode controller asks of its floating indicator. Main thread only.
class FlowIndicator {
public:
    virtual ~FlowIndicator() = default;
    // Shows the indicator beside the caret point (screen space of the accessibility interface),
    // or at its own fallback place without one.
    virtual void show(std::optional<AXPoint> at) = 0;
    virtual void hide() = 0;
    virtual void updatePosition(AXPoint at) = 0;
};

} // namespace jotwing
