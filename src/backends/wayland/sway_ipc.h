#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace jotwing {

// A rectangle of sway's layout (logical pixels, origin top-left, y downward).
struct SwayRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SwayRect&) const = default;
};

// The node of sway's tree that has the keyboard focus: a window ("con" or "floating_con"), or a
// workspace when no window has it.
struct SwayFocusedNode {
    std::int64_t id = 0;
    std::string type;
    std::string name;
    std::optional<std::int64_t> pid;
    SwayRect rect;       // the container on the screen, without its title bar
    SwayRect windowRect; // the window's content, relative to `rect` (inside the borders)
    SwayRect geometry;   // the window's own geometry, relative to its surface (client-side shadows)
    bool isWindow() const { return type == "con" || type == "floating_con"; }
    // Where the window's surface starts on the screen: the container, plus the borders, less the
    // part of the surface the client keeps outside its geometry.
    double surfaceX() const { return rect.x + windowRect.x - geometry.x; }
    double surfaceY() const { return rect.y + windowRect.y - geometry.y; }
};

// The focused node of a GET_TREE answer; none when the answer is not a tree or nothing has the
// focus.
std::optional<SwayFocusedNode> parseFocusedNode(std::string_view treeJson);
// The id of the node that has the focus of the first seat, from a GET_SEATS answer (far smaller
// than the tree, for a question at every key stroke); none when there is none.
std::optional<std::int64_t> parseSeatFocus(std::string_view seatsJson);

// A client of sway's IPC (the i3 IPC protocol on the Unix socket named by SWAYSOCK): requests and
// their answers. Any thread, one at a time.
class SwayIpc {
public:
    enum class Message : std::uint32_t { runCommand = 0, getTree = 4, getSeats = 101 };
    struct Reply {
        std::uint32_t type = 0; // the message's, or an event's with its high bit set
        std::string payload;
    };

    // None when `socketPath` (null: $SWAYSOCK) names no sway that answers.
    static std::optional<SwayIpc> connect(const char* socketPath = nullptr,
                                          std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
    SwayIpc(SwayIpc&& other) noexcept : fd_(std::exchange(other.fd_, -1)), timeout_(other.timeout_) {}
    SwayIpc& operator=(SwayIpc&& other) noexcept;
    ~SwayIpc();

    // The answer to `message`, skipping events that arrive before it; none when sway does not
    // answer within the time-out or the connection broke.
    std::optional<std::string> request(Message message, std::string_view payload = {});
    // The next message, waiting at most the time-out.
    std::optional<Reply> read();

    static bool isEvent(std::uint32_t type) { return (type & 0x80000000u) != 0; }

private:
    SwayIpc(int fd, std::chrono::milliseconds timeout) : fd_(fd), timeout_(timeout) {}
    bool readExactly(char* out, std::size_t size);

    int fd_ = -1;
    std::chrono::milliseconds timeout_;
};

} // namespace jotwing
