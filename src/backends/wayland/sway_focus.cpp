#include "backends/wayland/sway_focus.h"

namespace jotwing {

std::unique_ptr<SwayFocus> SwayFocus::connect(const char* socketPath) {
    auto requests = SwayIpc::connect(socketPath);
    if (!requests) return nullptr;
    auto events = SwayIpc::connect(socketPath);
    if (events) {
        const auto answer = events->request(SwayIpc::Message::subscribe, R"(["window","workspace"])");
        if (!answer || answer->find("true") == std::string::npos) events.reset();
    }
    return std::unique_ptr<SwayFocus>(new SwayFocus(std::move(*requests), std::move(events)));
}

std::optional<SwayFocusedNode> SwayFocus::focused() {
    bool changed = !known_ || !events_;
    while (events_ && events_->pending()) {
        if (!events_->read()) {
            events_.reset(); // broken: ask every time from now on
            break;
        }
        changed = true;
    }
    if (!changed) return known_;
    return focusedNow();
}

std::optional<std::int64_t> SwayFocus::focusedId() {
    const auto seats = requests_.request(SwayIpc::Message::getSeats);
    if (!seats) return std::nullopt;
    return parseSeatFocus(*seats);
}

std::optional<SwayFocusedNode> SwayFocus::focusedNow() {
    known_.reset();
    if (const auto tree = requests_.request(SwayIpc::Message::getTree)) known_ = parseFocusedNode(*tree);
    return known_;
}

} // namespace jotwing
