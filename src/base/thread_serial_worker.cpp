/*
 * Runs jobs one after another on its own thread, in the order submitted. submit and the destructor
 * change the shared state under the mutex, then wake the loop in run.
 */
#include "base/thread_serial_worker.h"

namespace jotwing {

ThreadSerialWorker::ThreadSerialWorker() : thread_([this] { run(); }) {}

ThreadSerialWorker::~ThreadSerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ThreadSerialWorker::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ThreadSerialWorker::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return; // stopping, nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so a job may itself call submit without deadlock.
        job();
    }
}

} // namespace jotwing
