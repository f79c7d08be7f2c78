#pragma once

#include "base/subscription.h"

#include <functional>

namespace jotwing {

// The desktop's own alarm service, which shows the alarms of the reminders in the desktop's task
// lists while it runs (on GNOME, Evolution Data Server's alarm notifier). Main thread only; the
// handler runs on the main thread when the service starts or ends.
class DesktopAlarmService {
public:
    virtual ~DesktopAlarmService() = default;
    virtual bool isRunning() const = 0;
    [[nodiscard]] virtual Subscription observeRunning(std::function<void(bool running)> handler) = 0;
};

} // namespace jotwing
