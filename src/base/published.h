#pragma once

#include "base/observer_list.h"
#include "base/subscription.h"

#include <functional>
#include <memory>
#include <utility>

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
        auto state = state_; // keeps the value alive if a handler destroys the owner
        state->observers.notify(value);
        state->value = std::move(value);
    }
    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    [[nodiscard]] Subscription subscribe(Handler handler) {
        auto sub = state_->observers.add(handler);
        handler(state_->value);
        return sub;
    }
    [[nodiscard]] Subscription subscribeChanges(Handler handler) { return state_->observers.add(std::move(handler)); }

private:
    struct State {
        T value{};
        ObserverList<T> observers;
    };
    std::shared_ptr<State> state_;
};

} // namespace jotwing
