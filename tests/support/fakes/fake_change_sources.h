#pragma once

#include "base/observer_list.h"
#include "platform/clock_changes.h"
#include "platform/store_changes.h"

#include <utility>

namespace jotwing::test {

// Store changes that the test announces.
class FakeStoreChanges final : public StoreChanges {
public:
    Subscription observeChanges(std::function<void()> handler) override { return observers_.add(std::move(handler)); }
    void announce() const { observers_.notify(); }

private:
    ObserverList<> observers_;
};

// Clock changes that the test announces (after moving the virtual clock with `setNow`).
class FakeClockChanges final : public ClockChanges {
public:
    Subscription observeClockChanges(std::function<void(ClockChange)> handler) override {
        return observers_.add(std::move(handler));
    }
    void announce(ClockChange change) const { observers_.notify(change); }

private:
    ObserverList<ClockChange> observers_;
};

} // namespace jotwing::test
