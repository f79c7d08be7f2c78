/*
 * Answers HTTP on a free loopback port from one thread, and keeps each complete request for the
 * test to look at. Connections are served one after another; a request is stored under the mutex
 * and announced before any reply goes out. Depending on the mode, the client gets a fixed 200
 * reply or an open connection that stays silent. A pipe wakes the thread when the server is
 * destroyed.
 */
#include "support/harness/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace jotwing::test {

namespace {

// The unsigned char parameter matters: tolower is undefined for negative values, which a plain
// char above 127 can have.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Port 0 lets the system choose a free one, and getsockname tells which. `port` is written only on
// success.
int bindLoopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

// Names are compared without regard to case, and the first match wins when a header is repeated.
std::optional<std::string> LoopbackHttpServer::Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(name)) return v;
    return std::nullopt;
}

// The socket listens before the thread starts, so clients can connect as soon as this returns. If
// a step fails, no thread is started.
LoopbackHttpServer::LoopbackHttpServer(Mode mode) : mode_(mode) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    listenFd_ = bindLoopback(port_);
    if (listenFd_ >= 0 && ::listen(listenFd_, 16) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    if (listenFd_ >= 0) thread_ = std::thread([this] { run(); });
}

// The byte is never read, so the pipe stays readable: serve gives up its connection, then run sees
// it as well and returns. After the join, no other thread uses the descriptors closed here.
LoopbackHttpServer::~LoopbackHttpServer() {
    if (wakeWrite_ >= 0) {
        const char byte = 'x';
        [[maybe_unused]] auto n = ::write(wakeWrite_, &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : held_) ::close(fd);
    for (int fd : {listenFd_, wakeRead_, wakeWrite_})
        if (fd >= 0) ::close(fd);
}

// The socket is closed without ever listening. The result is 0 if no port could be bound.
std::uint16_t LoopbackHttpServer::unusedPort() {
    std::uint16_t port = 0;
    const int fd = bindLoopback(port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Requests that came before the call count too. After the limit it returns what there is, which
// may be fewer than `count`.
std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::waitForRequests(std::size_t count, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
    return requests_;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Looked at before the listening socket, so ending wins over a waiting connection.
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) serve(fd);
        }
    }
}

void LoopbackHttpServer::serve(int fd) {
    std::string data;
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    Request request;
    for (;;) {
        // The 4 is the blank line's "\r\n\r\n". With headerEnd at 60 and a Content-Length of 5,
        // the request is complete at 69 bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // The 30 s limit starts again with each piece received. A connection that times out,
        // closes early or is cut by the wake-up leaves no request behind.
        if (::poll(fds, 2, 30'000) <= 0 || fds[1].revents) {
            ::close(fd);
            return;
        }
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        // The whole buffer is searched, so an end of header split over two reads is still found.
        // The parsing below runs once.
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::size_t lineStart = 0;
            bool first = true;
            while (lineStart < headerEnd) {
                // For the last header line this finds headerEnd itself, and lineStart then lies
                // past it, which ends the loop.
                std::size_t lineEnd = data.find("\r\n", lineStart);
                const std::string line = data.substr(lineStart, lineEnd - lineStart);
                lineStart = lineEnd + 2;
                if (first) {
                    first = false;
                    // For "POST /v1/x HTTP/1.1" the spaces are at 4 and 10, so the target is the 5
                    // characters from 5 on: /v1/x.
                    const auto sp1 = line.find(' ');
                    const auto sp2 = line.find(' ', sp1 + 1);
                    request.method = line.substr(0, sp1);
                    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
                    continue;
                }
                const auto colon = line.find(':');
                if (colon == std::string::npos) continue;
                std::string value = line.substr(colon + 1);
                // A value of spaces only becomes empty, as npos erases all of it.
                value.erase(0, value.find_first_not_of(' '));
                request.headers.emplace_back(line.substr(0, colon), value);
            }
            // Without this header contentLength stays 0, and the request ends with its blank line.
            if (auto length = request.header("Content-Length")) contentLength = std::stoul(*length);
        }
    }
    request.body = data.substr(headerEnd + 4, contentLength);
    {
        // The lock is released before the notification, so a woken waiter can take it straight
        // away.
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    arrived_.notify_all();
    // The descriptor is kept so that the client goes on waiting; the destructor closes it.
    if (mode_ == Mode::hold) {
        held_.push_back(fd);
        return;
    }
    // Content-Length must match the body, here the single character 1.
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1\r\nConnection: close\r\n\r\n1";
    [[maybe_unused]] auto n = ::write(fd, reply.data(), reply.size());
    ::close(fd);
}

} // namespace jotwing::test
