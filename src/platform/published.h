#pragma once

#include "platform/subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace jotwing {

// An observable value, main thread only. Every assignment notifies the subscribers with the
// new value before it is stored, so a subscriber that reads `get()` sees the previous value.
// `subscribe` delivers the current value at once, then every later assignment;
// `subscribeChanges` only the later ones.
template <typename T>
class Published {
public:
    using Handler = std::function<void(const T&)>;

    explicit Published(T initial = T{}) : state_(std::make_shared<State>()) { state_->value = std::move(initial); }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return state_->value; }
    operator const T&() const { return state_->value; }

    void set(T value) {
        auto state = state_; // keeps the state alive if a handler destroys the owner
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> targets;
        targets.reserve(state->handlers.size());
        for (const auto& h : state->handlers) targets.push_back(h);
        for (auto& [id, handler] : targets) {
            if (state->contains(id)) (*handler)(value);
        }
        state->value = std::move(value);
    }
    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    [[nodiscard]] Subscription subscribe(Handler handler) {
        auto shared = std::make_shared<Handler>(std::move(handler));
        auto sub = add(shared);
        (*shared)(state_->value);
        return sub;
    }
    [[nodiscard]] Subscription subscribeChanges(Handler handler) {
        return add(std::make_shared<Handler>(std::move(handler)));
    }

private:
    struct State {
        T value{};
        std::uint64_t nextId = 1;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> handlers;
        bool contains(std::uint64_t id) const {
            for (const auto& h : handlers)
                if (h.first == id) return true;
            return false;
        }
    };

    Subscription add(std::shared_ptr<Handler> handler) {
        const auto id = state_->nextId++;
        state_->handlers.emplace_back(id, std::move(handler));
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto state = weak.lock()) {
                std::erase_if(state->handlers, [id](const auto& h) { return h.first == id; });
            }
        });
    }

    std::shared_ptr<State> state_;
};

} // namespace jotwing
