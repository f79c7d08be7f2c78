#include "backends/wayland/portal_remote_desktop.h"

#include <gio/gio.h>

namespace jotwing {

namespace {

GVariant* options(const std::string& handleToken) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(handleToken.c_str()));
    return g_variant_builder_end(&b);
}

std::optional<std::string> stringResult(GVariant* results, const char* key) {
    if (!results) return std::nullopt;
    GVariantRef value(g_variant_lookup_value(results, key, nullptr));
    if (!value) return std::nullopt;
    // Portals answer the session handle as a string or, some of them, as an object path.
    if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH))
        return std::string(g_variant_get_string(value.get(), nullptr));
    return std::nullopt;
}

RemoteDesktopStart::Outcome outcomeOf(PortalAnswer::Outcome outcome) {
    switch (outcome) {
    case PortalAnswer::Outcome::cancelled:
    case PortalAnswer::Outcome::ended: return RemoteDesktopStart::Outcome::refused;
    case PortalAnswer::Outcome::timedOut: return RemoteDesktopStart::Outcome::timedOut;
    case PortalAnswer::Outcome::success:
    case PortalAnswer::Outcome::failed: break;
    }
    return RemoteDesktopStart::Outcome::failed;
}

} // namespace

PortalRemoteDesktop::PortalRemoteDesktop(Log& log, Options options)
    : log_(log), options_(options), link_(log), requests_(link_) {
    requests_.callTimeout = options_.callTimeout;
    if (!link_.connected()) return;
    const auto version = link_.property(PortalRequest::service, PortalRequest::objectPath, interface, "version", options_.callTimeout);
    const auto devices =
        link_.property(PortalRequest::service, PortalRequest::objectPath, interface, "AvailableDeviceTypes", options_.callTimeout);
    if (version && g_variant_is_of_type(version.get(), G_VARIANT_TYPE_UINT32)) version_ = g_variant_get_uint32(version.get());
    if (devices && g_variant_is_of_type(devices.get(), G_VARIANT_TYPE_UINT32)) devices_ = g_variant_get_uint32(devices.get());
}

PortalRemoteDesktop::~PortalRemoteDesktop() { close(); }

RemoteDesktopStart PortalRemoteDesktop::fail(RemoteDesktopStart::Outcome outcome, std::string detail) {
    close();
    RemoteDesktopStart result;
    result.outcome = outcome;
    result.detail = std::move(detail);
    return result;
}

RemoteDesktopStart PortalRemoteDesktop::start(const std::optional<std::string>& restoreToken) {
    close();
    if (!offered()) return fail(RemoteDesktopStart::Outcome::failed, "the portal offers no remote-desktop keyboard");

    // CreateSession
    const std::string sessionToken = requests_.newToken();
    std::string token = requests_.newToken();
    GVariantBuilder create;
    g_variant_builder_init(&create, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&create, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&create, "{sv}", "session_handle_token", g_variant_new_string(sessionToken.c_str()));
    PortalAnswer answer = requests_.call(interface, "CreateSession", g_variant_new("(a{sv})", &create), token, options_.otherAnswer);
    if (answer.outcome != PortalAnswer::Outcome::success) return fail(outcomeOf(answer.outcome), answer.error);
    const auto session = stringResult(answer.results.get(), "session_handle");
    if (!session || !g_variant_is_object_path(session->c_str()))
        return fail(RemoteDesktopStart::Outcome::failed, "CreateSession: no session handle in the answer");
    session_ = *session;
    closed_ = false;
    closedSubscription_ = link_.subscribe(PortalRequest::service, "org.freedesktop.portal.Session", "Closed", session_,
                                          [this](GVariant*) { closed_ = true; });

    // SelectDevices
    token = requests_.newToken();
    GVariantBuilder select;
    g_variant_builder_init(&select, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&select, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&select, "{sv}", "types", g_variant_new_uint32(keyboardDevice));
    if (restoresGrants()) {
        g_variant_builder_add(&select, "{sv}", "persist_mode", g_variant_new_uint32(persistUntilRevoked));
        if (restoreToken) g_variant_builder_add(&select, "{sv}", "restore_token", g_variant_new_string(restoreToken->c_str()));
    }
    answer = requests_.call(interface, "SelectDevices", g_variant_new("(oa{sv})", session_.c_str(), &select), token,
                            options_.otherAnswer);
    if (answer.outcome != PortalAnswer::Outcome::success) return fail(outcomeOf(answer.outcome), answer.error);

    // Start: where the desktop may ask the user.
    token = requests_.newToken();
    answer = requests_.call(interface, "Start", g_variant_new("(os@a{sv})", session_.c_str(), "", options(token)), token,
                            options_.startAnswer);
    if (answer.outcome != PortalAnswer::Outcome::success) return fail(outcomeOf(answer.outcome), answer.error);
    guint32 devices = 0;
    if (!answer.results || !g_variant_lookup(answer.results.get(), "devices", "u", &devices) || !(devices & keyboardDevice))
        return fail(RemoteDesktopStart::Outcome::failed, "Start: the answer grants no keyboard");
    if (closed()) return fail(RemoteDesktopStart::Outcome::failed, "the portal closed the session at its start");

    RemoteDesktopStart result;
    result.outcome = RemoteDesktopStart::Outcome::started;
    result.restoreToken = stringResult(answer.results.get(), "restore_token");
    if (result.restoreToken && result.restoreToken->empty()) result.restoreToken.reset();
    return result;
}

bool PortalRemoteDesktop::notifyKeysym(std::uint32_t keysym, bool pressed) {
    if (session_.empty() || closed()) return false;
    GVariantBuilder none;
    g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
    std::string error;
    const auto reply = link_.call(PortalRequest::service, PortalRequest::objectPath, interface, "NotifyKeyboardKeysym",
                                  g_variant_new("(oa{sv}iu)", session_.c_str(), &none, static_cast<gint32>(keysym),
                                                static_cast<guint32>(pressed ? 1 : 0)),
                                  nullptr, options_.callTimeout, &error);
    if (!reply) {
        log_.warning("⚠️ The portal refused a key: " + error);
        closed_ = true;
        return false;
    }
    return true;
}

bool PortalRemoteDesktop::closed() {
    link_.pump();
    return closed_;
}

void PortalRemoteDesktop::close() {
    if (session_.empty()) return;
    if (closedSubscription_) link_.unsubscribe(closedSubscription_);
    closedSubscription_ = 0;
    if (!closed_)
        link_.call(PortalRequest::service, session_, "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                   options_.callTimeout);
    session_.clear();
}

} // namespace jotwing
