#pragma once

#include "base/subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace jotwing {

// Handlers called in registration order, each removed when its Subscription ends (the handle may
// outlive the list). Handlers may add or cancel handlers, or destroy the list's owner, while they
// are being called: a notification reaches those registered when it began and not cancelled since.
// Copies share one list. Main thread only.
template <typename... Args>
class ObserverList {
public:
    using Handler = std::function<void(const Args&...)>;

    [[nodiscard]] Subscription add(Handler handler) {
        const auto id = state_->nextId++;
        state_->handlers.emplace_back(id, std::make_shared<Handler>(std::move(handler)));
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto state = weak.lock()) std::erase_if(state->handlers, [id](const auto& h) { return h.first == id; });
        });
    }

    void notify(const Args&... args) const {
        const auto state = state_; // alive to the end, whatever the handlers destroy
        const auto targets = state->handlers;
        for (const auto& [id, handler] : targets) {
            if (state->contains(id)) (*handler)(args...);
        }
    }

private:
    struct State {
        std::uint64_t nextId = 1;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> handlers;
        bool contains(std::uint64_t id) const {
            for (const auto& h : handlers)
                if (h.first == id) return true;
            return false;
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace jotwing
