/*
 * Plays a notification service in memory for code that sends notifications and listens for what
 * becomes of them. `notify` records the request, returns a fresh id and leaves the delivery answer
 * for later, to the main queue or to `deliverHeld`. The test passes the same id to `invokeAction`
 * or `closeByUser` to reach the observers.
 */
#pragma once

#include "base/observer_list.h"
#include "platform/desktop_notifications.h"
#include "platform/main_queue.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace jotwing::test {

// Records the notifications asked for. Deliveries are answered on the main queue: shown while
// `available`, else not; with `holdDeliveries` they wait for `deliverHeld`. Tests play the user
// and the service with `invokeAction`, `closeByUser` and `setAvailable`.
class FakeDesktopNotifications final : public DesktopNotifications {
public:
    struct Sent {
        NotificationId id = 0;
        NotificationRequest request;
    };

    explicit FakeDesktopNotifications(MainQueue& queue) : queue_(queue) {}

    bool available = true;
    bool holdDeliveries = false;
    std::vector<Sent> sent;
    std::vector<NotificationId> closedByCall;

    bool isAvailable() const override { return available; }

    NotificationId notify(const NotificationRequest& request, DeliveryHandler delivered) override {
        const NotificationId id = nextId_++;
        sent.push_back(Sent{id, request});
        // `available` is copied at sending time, so a change made before the queued task runs does
        // not alter this answer.
        if (holdDeliveries) held_.push_back(std::move(delivered));
        else queue_.post([delivered = std::move(delivered), shown = available] {
            if (delivered) delivered(shown);
        });
        return id;
    }

    // Only notes the id: the closed observers hear nothing and `sent` keeps its entry.
    void close(NotificationId id) override { closedByCall.push_back(id); }

    Subscription observeActions(ActionHandler handler) override { return actions_.add(std::move(handler)); }
    Subscription observeClosed(ClosedHandler handler) override { return closed_.add(std::move(handler)); }
    Subscription observeAvailability(AvailabilityHandler handler) override {
        return availability_.add(std::move(handler));
    }

    void deliverHeld(bool shown) {
        // Empties `held_` before calling the handlers, so one that sends another held notification
        // adds to a new list, not to the one being looped over; that notification waits for the
        // next call.
        auto held = std::exchange(held_, {});
        for (auto& d : held)
            if (d) d(shown);
    }
    void invokeAction(NotificationId id, const std::string& key) { actions_.notify(id, key); }
    void closeByUser(NotificationId id) { closed_.notify(id, NotificationCloseReason::dismissed); }
    void setAvailable(bool value) {
        available = value;
        availability_.notify(value);
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& s : sent) out.push_back(s.request.title);
        return out;
    }
    // Needs at least one sent notification, since `back` on an empty vector is undefined.
    const Sent& last() const { return sent.back(); }

private:
    MainQueue& queue_;
    NotificationId nextId_ = 1;
    std::vector<DeliveryHandler> held_;
    ObserverList<NotificationId, std::string> actions_;
    ObserverList<NotificationId, NotificationCloseReason> closed_;
    ObserverList<bool> availability_;
};

} // namespace jotwing::test
