#pragma once

#include "platform/window_origins.h"

namespace jotwing {

// Window-relative positions in a session whose compositor does not say where windows are: no
// origin, so no caret position (never a guessed one).
class UnknownWindowOrigins final : public WindowOrigins {
public:
    std::optional<AXPoint> focusedWindowOrigin() override { return std::nullopt; }
};

} // namespace jotwing
