/*
 * Speaks sway's IPC over a Unix socket and picks the focus out of its JSON answers. request()
 * sends a header and a payload, then takes messages from read() until one is not an event; the
 * parsers work on plain text and need no connection. The object owns its socket. A send error, a
 * bad header, an excessive length or an incomplete read closes it for good: fd_ becomes -1, later
 * requests return none, and a new connect() is needed.
 */
#include "backends/wayland/sway_ipc.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace jotwing {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// Six magic bytes, then the payload length and the message type with 4 bytes each: 14 in all.
constexpr std::size_t kHeader = sizeof kMagic + 8;

// A missing or non-numeric member reads as 0, so an absent rectangle becomes all zeros, not an
// error.
SwayRect rectOf(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    return SwayRect{o.value(QStringLiteral("x")).toDouble(), o.value(QStringLiteral("y")).toDouble(),
                    o.value(QStringLiteral("width")).toDouble(), o.value(QStringLiteral("height")).toDouble()};
}

// Searches depth first, tiled children before floating ones, and returns the first node marked
// focused. The root has depth 0; nodes below depth 64 are not looked at, which bounds the
// recursion.
std::optional<QJsonObject> findFocused(const QJsonObject& node, int depth) {
    if (depth > 64) return std::nullopt;
    if (node.value(QStringLiteral("focused")).toBool()) return node;
    for (const auto* key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(key)).toArray()) {
            if (auto found = findFocused(child.toObject(), depth + 1)) return found;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<SwayFocusedNode> parseFocusedNode(std::string_view treeJson) {
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(treeJson.data(), static_cast<qsizetype>(treeJson.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const auto focused = findFocused(doc.object(), 0);
    if (!focused) return std::nullopt;
    const QJsonObject& n = *focused;
    // The id is the one member that must be a number. Missing strings become empty, and a missing
    // pid stays none.
    if (!n.value(QStringLiteral("id")).isDouble()) return std::nullopt;
    SwayFocusedNode node;
    // JSON numbers arrive as doubles, which hold whole ids exactly up to 2^53.
    node.id = static_cast<std::int64_t>(n.value(QStringLiteral("id")).toDouble());
    node.type = n.value(QStringLiteral("type")).toString().toStdString();
    node.name = n.value(QStringLiteral("name")).toString().toStdString();
    if (n.value(QStringLiteral("pid")).isDouble()) node.pid = static_cast<std::int64_t>(n.value(QStringLiteral("pid")).toDouble());
    node.rect = rectOf(n.value(QStringLiteral("rect")));
    node.windowRect = rectOf(n.value(QStringLiteral("window_rect")));
    node.geometry = rectOf(n.value(QStringLiteral("geometry")));
    return node;
}

std::optional<std::int64_t> parseSeatFocus(std::string_view seatsJson) {
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(seatsJson.data(), static_cast<qsizetype>(seatsJson.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().isEmpty()) return std::nullopt;
    const QJsonValue focus = doc.array().first().toObject().value(QStringLiteral("focus"));
    if (!focus.isDouble()) return std::nullopt;
    return static_cast<std::int64_t>(focus.toDouble());
}

std::optional<SwayIpc> SwayIpc::connect(const char* socketPath, std::chrono::milliseconds timeout) {
    if (!socketPath) socketPath = std::getenv("SWAYSOCK");
    if (!socketPath || !*socketPath) return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminating NUL, which keeps the strcpy below in bounds: in
    // Linux's 108 bytes, 107 characters are the most.
    if (std::strlen(socketPath) >= sizeof address.sun_path) return std::nullopt;
    std::strcpy(address.sun_path, socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return SwayIpc(fd, timeout);
}

// Closes its own socket before taking the other's. The other is left with -1, so one descriptor is
// never closed twice.
SwayIpc& SwayIpc::operator=(SwayIpc&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        timeout_ = other.timeout_;
    }
    return *this;
}

SwayIpc::~SwayIpc() {
    if (fd_ >= 0) ::close(fd_);
}

// One deadline covers the whole call, not each piece: with 1000 ms, bytes that come after 600 ms
// leave 400 ms for the rest. An interrupted call goes round again with the time left worked out
// anew. The end of the stream counts as a failure, even after part of the data.
bool SwayIpc::readExactly(char* out, std::size_t size) {
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd_, out, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<SwayIpc::Reply> SwayIpc::read() {
    if (fd_ < 0) return std::nullopt;
    char header[kHeader];
    if (!readExactly(header, sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        ::close(std::exchange(fd_, -1)); // out of step: nothing after it can be read
        return std::nullopt;
    }
    // The protocol sends both numbers in the host's byte order, so plain copies do.
    std::uint32_t length = 0;
    Reply reply;
    std::memcpy(&length, header + sizeof kMagic, 4);
    std::memcpy(&reply.type, header + sizeof kMagic + 4, 4);
    // Checked before the payload is allocated. The connection is closed because the unread payload
    // would otherwise be taken for the next header.
    if (length > 64u * 1024 * 1024) {
        ::close(std::exchange(fd_, -1));
        return std::nullopt;
    }
    reply.payload.resize(length);
    if (length > 0 && !readExactly(reply.payload.data(), length)) {
        ::close(std::exchange(fd_, -1));
        return std::nullopt;
    }
    return reply;
}

std::optional<std::string> SwayIpc::request(Message message, std::string_view payload) {
    if (fd_ < 0) return std::nullopt;
    std::string out(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    const auto type = static_cast<std::uint32_t>(message);
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(&type), 4);
    out.append(payload);
    // send() may take only a part, so the loop goes on from `sent`. MSG_NOSIGNAL turns a vanished
    // peer into an error instead of a SIGPIPE, which by default ends the process.
    for (std::size_t sent = 0; sent < out.size();) {
        const ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(std::exchange(fd_, -1));
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(n);
    }
    for (;;) {
        auto reply = read();
        if (!reply) return std::nullopt;
        if (!isEvent(reply->type)) return std::move(reply->payload);
    }
}

} // namespace jotwing
