#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jotwing {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers; // sent in this order
    std::string body;
    double timeoutSeconds = 60; // for the whole exchange
};

struct HttpResponse {
    int statusCode = 0;                 // 0 when no answer arrived
    std::string body;
    std::optional<std::string> error;   // transport failure (refused, timed out, bad URL ...)
};

// An ephemeral HTTP client: nothing of it (cookies, cache, credentials) is written to disk.
// `start` may be called from any thread and never waits for the network: the exchange runs on
// the client's own thread, where `completion` (which may be empty) runs once when it ends.
// Exchanges still running when the client is destroyed are abandoned without their completion;
// destruction does not wait for them to time out.
class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse& response)>;
    virtual ~HttpClient() = default;
    virtual void start(HttpRequest request, Completion completion) = 0;
};

} // namespace jotwing
