#pragma once

#include "platform/http_client.h"

#include <mutex>
#include <vector>

namespace jotwing::test {

// Keeps every request; completions are held until the test answers them (or never run).
class RecordingHttpClient final : public HttpClient {
public:
    void start(HttpRequest request, Completion completion) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
        completions_.push_back(std::move(completion));
    }
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Answers every held request with `response`.
    void answerAll(const HttpResponse& response) {
        std::vector<Completion> pending;
        {
            std::lock_guard lock(mutex_);
            pending.swap(completions_);
        }
        for (auto& c : pending)
            if (c) c(response);
    }

private:
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    std::vector<Completion> completions_;
};

} // namespace jotwing::test
