#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace jotwing::test {

// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) that records each request. In `answer`
// mode it replies 200 with the body "1" and closes; in `hold` mode it reads the request and
// never answers while it lives, like a server that hangs.
class LoopbackHttpServer {
public:
    enum class Mode { answer, hold };

    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::optional<std::string> header(std::string_view name) const; // case-insensitive
    };

    explicit LoopbackHttpServer(Mode mode = Mode::answer);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool listening() const { return listenFd_ >= 0; }
    std::uint16_t port() const { return port_; }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

    // Waits (bounded) until `count` requests have arrived; returns them all so far.
    std::vector<Request> waitForRequests(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(30));
    std::vector<Request> requests() const;

    // A port on 127.0.0.1 where nothing listens (bound, then released).
    static std::uint16_t unusedPort();

private:
    void run();
    void serve(int fd);

    Mode mode_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> held_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Request> requests_;
    std::thread thread_;
};

} // namespace jotwing::test
