/*
 * Turns app events into JSON and posts them to a tracking address. The constructor decides once
 * whether anything is sent, settles the installation id and fixes the version texts; after that
 * track adds the standard properties to an event and send writes the request body and starts it.
 * Without a token or a usable address the calls still work, but send returns before it builds
 * anything.
 */
#include "app/analytics_engine.h"

#include "base/uuid.h"
#include "capture/preference_keys.h"

#include <algorithm>
#include <chrono>

namespace jotwing {

namespace {

// A host name, an IPv4 or bracketed IPv6 literal, each with an optional port.
bool formsURLHost(std::string_view host) {
    // An empty host would pass all_of, so it is turned down first. "localhost:8080" passes; a '/',
    // '@', '?' or space fails, so the host cannot bring its own path or user part.
    if (host.empty()) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == ':' || c == '[' || c == ']';
    });
}

} // namespace

AnalyticsConfig AnalyticsConfig::compiledIn() {
    AnalyticsConfig config;
    config.token = JOTWING_ANALYTICS_TOKEN;
    config.host = JOTWING_ANALYTICS_HOST;
    return config;
}

AnalyticsEngine::AnalyticsEngine(AnalyticsConfig config, Preferences& preferences, HttpClient& session,
                                 const Clock& clock, const BundleInfo& bundle, SystemInfo system)
    : token_(std::move(config.token)), session_(session), preferences_(preferences), clock_(clock),
      system_(std::move(system)) {
    // Only the token was moved out of `config` above, so scheme and host can still be read.
    // trackURL_ stays empty when either is refused, and sends_, needed for the id below, follows
    // from that.
    const bool validScheme = config.scheme == "https" || config.scheme == "http";
    if (validScheme && formsURLHost(config.host)) trackURL_ = config.scheme + "://" + config.host + "/track";
    sends_ = !token_.empty() && !trackURL_.empty();

    AppPreferences prefs(preferences_);
    if (auto stored = prefs.readString(PreferenceKey::anonymousId)) {
        distinctID_ = std::move(*stored);
    } else {
        distinctID_ = newUUIDString();
        // Kept only where events go out: with analytics off no id is left in the settings.
        if (sends_) prefs.writeString(PreferenceKey::anonymousId, distinctID_);
    }

    appVersion_ = bundle.shortVersion.empty() ? "unknown" : bundle.shortVersion;
    appBuild_ = bundle.buildVersion.value_or("unknown");
}

void AnalyticsEngine::trackAppLaunch() {
    AppPreferences prefs(preferences_);
    // The flag is stored even when nothing is sent, so "First Launch" belongs to the first start
    // alone.
    if (!prefs.readBool(PreferenceKey::hasLaunched)) {
        prefs.writeBool(PreferenceKey::hasLaunched, true);
        track("First Launch");
    }
    track("App Launched");
}

void AnalyticsEngine::track(std::string_view event, const JsonObject& properties) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
    JsonObject merged = {
        {"token", token_},
        {"distinct_id", distinctID_},
        {"time", static_cast<std::int64_t>(seconds)},
        {"$os", system_.osName},
        {"$os_version", system_.osVersionText},
        {"app_version", appVersion_},
        {"app_build", appBuild_},
    };
    // Written after the standard properties, so a caller's value wins for the same key.
    for (const auto& [key, value] : properties) merged.insert_or_assign(key, value);
    send({AnalyticsEvent{std::string(event), std::move(merged)}});
}

void AnalyticsEngine::send(const std::vector<AnalyticsEvent>& events) {
    if (!sends_) return;
    std::string body = "[";
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i) body.push_back(',');
        body += "{\"event\":";
        // A text that cannot be written as JSON drops the whole batch, so no half-built body goes
        // out.
        if (!appendJsonString(body, events[i].event)) return;
        body += ",\"properties\":";
        if (!appendJsonObject(body, events[i].properties)) return;
        body.push_back('}');
    }
    body.push_back(']');

    HttpRequest request;
    request.method = "POST";
    request.url = trackURL_;
    request.timeoutSeconds = 60;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "text/plain"}};
    request.body = std::move(body);
    // The callback ignores the response and captures nothing, so it does not depend on this object
    // still being there.
    session_.start(std::move(request), [](const HttpResponse&) {});
}

} // namespace jotwing
