#pragma once

#include "platform/main_queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace jotwing {

// Passes a value on only after `interval` seconds without a newer one, on the main queue.
// Main thread only. Destroying the debouncer drops what is pending.
template <typename T>
class Debouncer {
public:
    Debouncer(MainQueue& queue, double intervalSeconds, std::function<void(const T&)> deliver)
        : queue_(queue), interval_(intervalSeconds), state_(std::make_shared<State>()) {
        state_->deliver = std::move(deliver);
    }
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    void push(T value) {
        const auto generation = ++state_->generation;
        state_->pending = value;
        std::weak_ptr<State> weak = state_;
        queue_.postAfter(interval_, [weak, generation, value = std::move(value)] {
            auto state = weak.lock();
            if (!state || state->generation != generation) return;
            state->pending.reset();
            state->deliver(value);
        });
    }

    // Passes on the value still waiting, now instead of when its interval ends; nothing without one.
    void flush() {
        if (!state_->pending) return;
        ++state_->generation;
        T value = std::move(*state_->pending);
        state_->pending.reset();
        state_->deliver(value);
    }

private:
    struct State {
        std::uint64_t generation = 0;
        std::optional<T> pending;
        std::function<void(const T&)> deliver;
    };
    MainQueue& queue_;
    double interval_;
    std::shared_ptr<State> state_;
};

} // namespace jotwing
