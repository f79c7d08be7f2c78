#pragma once

#include "base/log.h"
#include "base/published.h"
#include "platform/alerts.h"
#include "platform/window_system.h"

namespace jotwing {

// QMessageBox with the buttons in the order given, above every window of the application (the
// tutorial and the capture window float above others). The call returns once it is answered; the
// application's other windows keep working meanwhile.
class QtAlerts final : public Alerts {
public:
    QtAlerts(Log& log, WindowSystem& windows) : log_(log), windows_(windows) {}
    int runModal(const AlertRequest& alert) override;

    // While `shown` is true (the capture window is open), an alert waits to come on screen: it
    // never takes the keyboard from what the user is typing. Null: alerts show at once.
    void holdWhile(Published<bool>* shown) { holdWhile_ = shown; }

private:
    // False when the wait ended for another reason (the application quits).
    bool waitUntilReleased(const AlertRequest& alert);

    Log& log_;
    WindowSystem& windows_;
    Published<bool>* holdWhile_ = nullptr;
};

} // namespace jotwing
