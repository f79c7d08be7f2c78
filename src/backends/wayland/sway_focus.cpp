/*
 * Turns each focus question into one request on the owned connection and hands the JSON answer to
 * its parser. A failed request and an answer without a focus both come back as none.
 */
#include "backends/wayland/sway_focus.h"

namespace jotwing {

std::unique_ptr<SwayFocus> SwayFocus::connect(const char* socketPath) {
    auto requests = SwayIpc::connect(socketPath);
    if (!requests) return nullptr;
    return std::unique_ptr<SwayFocus>(new SwayFocus(std::move(*requests)));
}

std::optional<std::int64_t> SwayFocus::focusedId() {
    const auto seats = requests_.request(SwayIpc::Message::getSeats);
    if (!seats) return std::nullopt;
    return parseSeatFocus(*seats);
}

std::optional<SwayFocusedNode> SwayFocus::focused() {
    const auto tree = requests_.request(SwayIpc::Message::getTree);
    if (!tree) return std::nullopt;
    return parseFocusedNode(*tree);
}

} // namespace jotwing
