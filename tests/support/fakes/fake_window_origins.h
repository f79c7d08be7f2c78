#pragma once

#include "platform/window_origins.h"

namespace jotwing::test {

// The focused window's origin as the test sets it; counts the questions.
class FakeWindowOrigins final : public WindowOrigins {
public:
    std::optional<AXPoint> focusedWindowOrigin() override {
        ++asked;
        return origin;
    }
    std::optional<AXPoint> origin;
    int asked = 0;
};

} // namespace jotwing::test
