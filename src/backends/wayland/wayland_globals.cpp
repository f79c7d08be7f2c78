/*
 * Lists what a Wayland compositor advertises, by connecting, collecting the registry's
 * announcements through a listener and disconnecting again. The result is a plain copy that
 * outlives the connection, and version() searches it.
 */
#include "backends/wayland/wayland_globals.h"

#include <wayland-client.h>

namespace jotwing {

namespace {
void onGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t version) {
    static_cast<std::vector<WaylandGlobal>*>(data)->push_back({interface, version});
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kListener{onGlobal, onGlobalRemove};
} // namespace

std::optional<WaylandGlobals> WaylandGlobals::read(const char* display) {
    wl_display* connection = wl_display_connect(display);
    if (!connection) return std::nullopt;
    WaylandGlobals globals;
    wl_registry* registry = wl_display_get_registry(connection);
    wl_registry_add_listener(registry, &kListener, &globals.globals_);
    // The compositor announces its globals before it answers the round trip, so the list is
    // complete once this returns. A negative result means the connection failed, and a partial
    // list is dropped.
    const bool answered = wl_display_roundtrip(connection) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(connection);
    if (!answered) return std::nullopt;
    return globals;
}

std::optional<std::uint32_t> WaylandGlobals::version(std::string_view interface) const {
    for (const auto& g : globals_)
        if (g.interface == interface) return g.version;
    return std::nullopt;
}

} // namespace jotwing
