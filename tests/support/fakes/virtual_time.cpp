/*
 * Keeps jobs in a map ordered by due time and runs them on the thread that advances the clock.
 * Posting, delays and repeating timers all end in schedule, and both run methods take jobs out
 * through runNextDueBy.
 */
#include "support/fakes/virtual_time.h"

namespace jotwing::test {

VirtualTime::VirtualTime(Instant start) : now_(start) {}

Instant VirtualTime::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualTime::setNow(Instant t) {
    std::lock_guard lock(mutex_);
    now_ = t;
}

std::size_t VirtualTime::pendingCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void VirtualTime::schedule(Instant due, std::function<void()> job) {
    std::lock_guard lock(mutex_);
    // The sequence number breaks ties: jobs due at the same instant with numbers 4 and 5 run in
    // that order, and no two keys are equal.
    jobs_.emplace(Key{due, nextSeq_++}, std::move(job));
}

void VirtualTime::post(std::function<void()> job) { schedule(now(), std::move(job)); }

void VirtualTime::postAfter(double seconds, std::function<void()> job) {
    schedule(now() + jotwing::seconds(seconds < 0 ? 0 : seconds), std::move(job));
}

TimerHandle VirtualTime::scheduleRepeating(double intervalSeconds, std::function<void()> tick) {
    struct Timer {
        bool cancelled = false;
        std::function<void()> tick;
        std::function<void()> arm;
    };
    auto timer = std::make_shared<Timer>();
    timer->tick = std::move(tick);
    // arm is stored inside the Timer, so a strong pointer captured there would keep the Timer
    // alive for ever.
    std::weak_ptr<Timer> weak = timer;
    timer->arm = [this, weak, intervalSeconds] {
        postAfter(intervalSeconds, [weak] {
            auto t = weak.lock();
            if (!t || t->cancelled) return;
            t->arm(); // re-arm first, so a tick that cancels wins
            const auto running = t->tick; // a tick may cancel its own timer
            running();
        });
    };
    timer->arm();
    // The handle owns the timer; the queued jobs only hold it weakly.
    return TimerHandle([timer]() mutable {
        timer->cancelled = true;
        timer->arm = nullptr;
        timer->tick = nullptr;
        timer.reset();
    });
}

bool VirtualTime::runNextDueBy(Instant limit) {
    std::function<void()> job;
    {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return false;
        auto it = jobs_.begin();
        const Instant due = std::get<0>(it->first);
        if (due > limit) return false;
        // Moves forward only; a job already overdue after setNow runs at the current time.
        if (due > now_) now_ = due;
        job = std::move(it->second);
        jobs_.erase(it);
    }
    // The mutex is free here, so the job can post or read the clock.
    job();
    return true;
}

// With a timer repeating every second from now, advance(2.5) ticks at 1 and 2, then leaves the
// clock at 2.5.
void VirtualTime::advance(double seconds) {
    const Instant limit = now() + jotwing::seconds(seconds);
    while (runNextDueBy(limit)) {
    }
    setNow(limit);
}

void VirtualTime::runUntilIdle() {
    while (runNextDueBy(now())) {
    }
}

} // namespace jotwing::test
