#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jotwing {

// The globals a Wayland compositor offers (interface name and version), read once over a
// connection of its own. Any thread.
struct WaylandGlobal {
    std::string interface;
    std::uint32_t version = 0;
};

class WaylandGlobals {
public:
    WaylandGlobals() = default;
    explicit WaylandGlobals(std::vector<WaylandGlobal> globals) : globals_(std::move(globals)) {}
    // None when no compositor answers at `display` (null: $WAYLAND_DISPLAY).
    static std::optional<WaylandGlobals> read(const char* display = nullptr);

    const std::vector<WaylandGlobal>& all() const { return globals_; }
    // The version offered of `interface`; none when it is not offered.
    std::optional<std::uint32_t> version(std::string_view interface) const;

private:
    std::vector<WaylandGlobal> globals_;
};

} // namespace jotwing
