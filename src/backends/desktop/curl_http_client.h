#pragma once

#include "platform/http_client.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace jotwing {

// libcurl on a thread of its own (one multi handle), both from the first request on. No cookie
// engine, cache, HSTS or alt-svc file is set, so nothing reaches the disk. Redirects are not
// followed; only http and https. `start` is called on one thread at a time.
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();
    // Wakes the thread, abandons what is still running and joins: never waits for a time-out.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void start(HttpRequest request, Completion completion) override;

private:
    struct Transfer;
    void run();
    void begin(std::unique_ptr<Transfer> transfer);
    void finishDone();

    void* multi_ = nullptr; // CURLM*
    bool startFailed_ = false;
    std::mutex mutex_;
    std::deque<std::unique_ptr<Transfer>> incoming_;
    bool stopping_ = false;
    std::map<void*, std::unique_ptr<Transfer>> running_; // by CURL*; worker thread only
    std::thread thread_;
};

} // namespace jotwing
