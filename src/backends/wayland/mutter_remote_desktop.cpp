#include "backends/wayland/mutter_remote_desktop.h"

#include <gio/gio.h>

namespace jotwing {

MutterRemoteDesktop::MutterRemoteDesktop(Log& log, std::chrono::milliseconds callTimeout)
    : log_(log), callTimeout_(callTimeout), link_(log) {
    if (!link_.connected()) return;
    const auto devices = link_.property(service, objectPath, service, "SupportedDeviceTypes", callTimeout_);
    offered_ = devices && g_variant_is_of_type(devices.get(), G_VARIANT_TYPE_UINT32) && (g_variant_get_uint32(devices.get()) & 1);
}

MutterRemoteDesktop::~MutterRemoteDesktop() { close(); }

RemoteDesktopStart MutterRemoteDesktop::start(const std::optional<std::string>&) {
    close();
    RemoteDesktopStart result;
    std::string error;
    const auto created = link_.call(service, objectPath, service, "CreateSession", nullptr, "(o)", callTimeout_, &error);
    if (!created) {
        result.detail = "CreateSession: " + error;
        return result;
    }
    const gchar* path = nullptr;
    g_variant_get(created.get(), "(&o)", &path);
    session_ = path;
    closed_ = false;
    // The compositor sends Closed from the owner of its well-known name.
    closedSubscription_ = link_.subscribe(service, sessionInterface, "Closed", session_, [this](GVariant*) { closed_ = true; });
    if (!link_.call(service, session_, sessionInterface, "Start", nullptr, nullptr, callTimeout_, &error)) {
        result.detail = "Start: " + error;
        close();
        return result;
    }
    result.outcome = RemoteDesktopStart::Outcome::started;
    return result;
}

bool MutterRemoteDesktop::notifyKeysym(std::uint32_t keysym, bool pressed) {
    if (session_.empty() || closed()) return false;
    std::string error;
    if (!link_.call(service, session_, sessionInterface, "NotifyKeyboardKeysym",
                    g_variant_new("(ub)", static_cast<guint32>(keysym), pressed ? TRUE : FALSE), nullptr, callTimeout_,
                    &error)) {
        log_.warning("⚠️ The compositor refused a key: " + error);
        closed_ = true;
        return false;
    }
    return true;
}

bool MutterRemoteDesktop::closed() {
    link_.pump();
    return closed_;
}

void MutterRemoteDesktop::close() {
    if (session_.empty()) return;
    if (closedSubscription_) link_.unsubscribe(closedSubscription_);
    closedSubscription_ = 0;
    if (!closed_) link_.call(service, session_, sessionInterface, "Stop", nullptr, nullptr, callTimeout_);
    session_.clear();
}

} // namespace jotwing
