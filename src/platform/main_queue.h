#pragma once

#include <functional>
#include <memory>

namespace jotwing {

// A repeating timer; stops when the handle is destroyed or `cancel` is called.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    TimerHandle(TimerHandle&& other) noexcept : cancel_(std::move(other.cancel_)) { other.cancel_ = nullptr; }
    TimerHandle& operator=(TimerHandle&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::move(other.cancel_);
            other.cancel_ = nullptr;
        }
        return *this;
    }
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() { cancel(); }

    void cancel() {
        if (cancel_) {
            auto c = std::move(cancel_);
            cancel_ = nullptr;
            c();
        }
    }
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// The main thread's queue. `post` and `postAfter` may be called from any thread; the job
// always runs on the main thread, in posting order for equal due times.
// `scheduleRepeating` is called on the main thread only.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> job) = 0;
    virtual void postAfter(double seconds, std::function<void()> job) = 0;
    virtual TimerHandle scheduleRepeating(double intervalSeconds, std::function<void()> tick) = 0;
};

} // namespace jotwing
