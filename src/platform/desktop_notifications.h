#pragma once

#include "base/subscription.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// This application's handle of a notification; never 0.
using NotificationId = std::uint64_t;

struct NotificationAction {
    std::string key;   // what the action handler receives
    std::string label; // what the user sees
    bool operator==(const NotificationAction&) const = default;
};

// Plain texts; the implementation escapes whatever the desktop would read as markup.
struct NotificationRequest {
    std::string title;
    std::string body;
    std::string icon; // an icon name of the desktop's icon theme
    std::vector<NotificationAction> actions;
    bool operator==(const NotificationRequest&) const = default;
};

enum class NotificationCloseReason { expired, dismissed, closedByCall, undefined };

// The desktop's notification pop-ups. Main thread only; every handler runs on the main thread,
// never before the call that caused it has returned.
class DesktopNotifications {
public:
    // The action key of a click on the notification itself.
    static constexpr std::string_view defaultAction = "default";

    // Called once per notification: whether the desktop took it.
    using DeliveryHandler = std::function<void(bool shown)>;
    using ActionHandler = std::function<void(NotificationId id, const std::string& actionKey)>;
    using ClosedHandler = std::function<void(NotificationId id, NotificationCloseReason reason)>;
    using AvailabilityHandler = std::function<void(bool available)>;

    virtual ~DesktopNotifications() = default;

    // Whether a notification service is there (running, or started on demand).
    virtual bool isAvailable() const = 0;
    // Asks the desktop to show a notification. Without a service the delivery reports false; the
    // implementation logs that once, until a service has taken a notification again.
    virtual NotificationId notify(const NotificationRequest& request, DeliveryHandler delivered) = 0;
    // Takes a shown notification away; unknown or closed ones are ignored.
    virtual void close(NotificationId id) = 0;

    // Only for notifications of this object, and only from the service that showed them.
    [[nodiscard]] virtual Subscription observeActions(ActionHandler handler) = 0;
    [[nodiscard]] virtual Subscription observeClosed(ClosedHandler handler) = 0;
    // A service came or went.
    [[nodiscard]] virtual Subscription observeAvailability(AvailabilityHandler handler) = 0;
};

} // namespace jotwing
