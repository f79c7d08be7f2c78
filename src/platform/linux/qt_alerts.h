#pragma once

#include "platform/alerts.h"

namespace jotwing {

// QMessageBox, modal, with the buttons in the order given.
class QtAlerts final : public Alerts {
public:
    int runModal(const AlertRequest& alert) override;
};

} // namespace jotwing
