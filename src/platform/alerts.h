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

// Modal alerts. Main thread only. `runModal` blocks until the user answers and returns the index
// of the chosen button (0 = the first); an alert closed without a choice gives the last one's.
class Alerts {
public:
    virtual ~Alerts() = default;
    virtual int runModal(const AlertRequest& alert) = 0;
};

} // namespace jotwing
