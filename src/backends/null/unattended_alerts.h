#pragma once

#include "base/log.h"
#include "platform/alerts.h"

namespace jotwing {

// Alerts in a process that shows no windows (a command run from a shell or a script): nobody is
// there to answer, so each alert is written to the log and dismissed with its last button, which
// is the one that does nothing ("Cancel").
class UnattendedAlerts final : public Alerts {
public:
    explicit UnattendedAlerts(Log& log) : log_(log) {}
    int runModal(const AlertRequest& alert) override;

private:
    Log& log_;
};

} // namespace jotwing
