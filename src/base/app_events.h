#pragma once

#include "base/observer_list.h"
#include "base/subscription.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace jotwing {

// In-process broadcast by name. Posting happens on the main thread and calls every observer of
// the name synchronously, in registration order; a post without observers is harmless.
// Observers may add or remove observers while being called.
class AppEvents {
public:
    [[nodiscard]] Subscription addObserver(std::string_view name, std::function<void()> handler) {
        auto it = observers_.find(name);
        if (it == observers_.end()) it = observers_.emplace(std::string(name), ObserverList<>()).first;
        return it->second.add(std::move(handler));
    }

    void post(std::string_view name) const {
        const auto it = observers_.find(name);
        if (it == observers_.end()) return;
        const ObserverList<> observers = it->second; // shares the list; the map may change meanwhile
        observers.notify();
    }

private:
    std::map<std::string, ObserverList<>, std::less<>> observers_;
};

} // namespace jotwing
