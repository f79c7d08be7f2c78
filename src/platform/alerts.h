#pragma once

#include <string>
#include <vector>

namespace jotwing {

enum class AlertStyle { informational, warning, critical };

struct AlertRequest {
    std::string message;
    std::string informativeText;
    AlertStyle style = AlertStyle::informational;
    std::vector<std::string> buttons; // in order; the first is the default
};

// Modal alerts. Main thread only. `runModal` blocks until the user answers and returns
// `firstButton` + the index of the chosen button.
class Alerts {
public:
    static constexpr int firstButton = 1000;
    virtual ~Alerts() = default;
    virtual int runModal(const AlertRequest& alert) = 0;
};

} // namespace jotwing
