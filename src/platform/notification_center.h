#pragma once

#include "platform/subscription.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// In-process broadcast by name. Posting happens on the main thread and calls every observer of
// the name synchronously, in registration order; a post without observers is harmless.
// Observers may add or remove observers while being called.
class NotificationCenter {
public:
    NotificationCenter();

    [[nodiscard]] Subscription addObserver(std::string_view name, std::function<void()> handler);
    void post(std::string_view name);

private:
    struct Entry {
        std::uint64_t id;
        std::string name;
        std::shared_ptr<std::function<void()>> handler;
    };
    struct State {
        std::uint64_t nextId = 1;
        std::vector<Entry> entries;
    };
    std::shared_ptr<State> state_;
};

} // namespace jotwing
