#pragma once

#include "platform/serial_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace jotwing {

// One std::thread with a job queue. Destruction runs the jobs already queued, then joins.
class ThreadSerialWorker final : public SerialWorker {
public:
    ThreadSerialWorker();
    ~ThreadSerialWorker() override;
    ThreadSerialWorker(const ThreadSerialWorker&) = delete;
    ThreadSerialWorker& operator=(const ThreadSerialWorker&) = delete;

    void submit(std::function<void()> job) override;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace jotwing
