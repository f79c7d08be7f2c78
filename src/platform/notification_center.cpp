/*
 * Calls the observers of a name synchronously, in registration order; subscriptions hold the
 * shared state weakly, so they may outlive the center.
 */
#include "platform/notification_center.h"

#include <algorithm>

namespace jotwing {

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

Subscription NotificationCenter::addObserver(std::string_view name, std::function<void()> handler) {
    const auto id = state_->nextId++;
    state_->entries.push_back({id, std::string(name), std::make_shared<std::function<void()>>(std::move(handler))});
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
        if (auto state = weak.lock()) {
            std::erase_if(state->entries, [id](const Entry& e) { return e.id == id; });
        }
    });
}

void NotificationCenter::post(std::string_view name) {
    // Snapshot first: handlers may register or cancel observers.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> targets;
    for (const auto& e : state_->entries) {
        // Sharing the handler keeps it alive while it runs, even if it cancels its own
        // subscription.
        if (e.name == name) targets.emplace_back(e.id, e.handler);
    }
    std::weak_ptr<State> weak = state_;
    for (auto& [id, handler] : targets) {
        auto state = weak.lock();
        // An earlier handler may have destroyed the center; the remaining targets are then
        // dropped.
        if (!state) return;
        // Skips a target cancelled since the snapshot; an observer added meanwhile is first called
        // by the next post.
        const bool stillRegistered = std::any_of(state->entries.begin(), state->entries.end(),
                                                 [id = id](const Entry& e) { return e.id == id; });
        if (stillRegistered) (*handler)();
    }
}

} // namespace jotwing
