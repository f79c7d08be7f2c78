#pragma once

#include "app/json_writer.h"
#include "base/bundle_info.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "platform/system_info.h"

#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// Where events go. An empty token, or a host that does not form a URL, turns analytics off:
// nothing is sent at all.
struct AnalyticsConfig {
    std::string token;
    std::string host;              // "api.mixpanel.com", or "host:port"
    std::string scheme = "https";  // plain "http" only for a local endpoint

    // The build's settings (JOTWING_ANALYTICS_TOKEN, JOTWING_ANALYTICS_HOST).
    static AnalyticsConfig compiledIn();
};

struct AnalyticsEvent {
    std::string event;
    JsonObject properties;
};

// Anonymous usage events, one fire-and-forget request each. Events carry an installation id,
// never user text. Built once by the composition root; `track` and `trackAppLaunch` are called
// on the main thread, return at once and never fail towards the caller.
class AnalyticsEngine {
public:
    AnalyticsEngine(AnalyticsConfig config, Preferences& preferences, HttpClient& session, const Clock& clock,
                    const BundleInfo& bundle, SystemInfo system);
    AnalyticsEngine(const AnalyticsEngine&) = delete;
    AnalyticsEngine& operator=(const AnalyticsEngine&) = delete;

    // Caller properties replace standard ones of the same key.
    void track(std::string_view event, const JsonObject& properties = {});
    // Once per process start: "First Launch" on an installation's first start, then "App Launched".
    void trackAppLaunch();

    const std::string& token() const { return token_; }
    const std::string& trackURL() const { return trackURL_; }
    const std::string& distinctID() const { return distinctID_; }
    bool sends() const { return sends_; }

private:
    void send(const std::vector<AnalyticsEvent>& events);

    std::string token_;
    std::string trackURL_;
    HttpClient& session_;
    Preferences& preferences_;
    std::string distinctID_;
    const Clock& clock_;
    std::string appVersion_;
    std::string appBuild_;
    SystemInfo system_;
    bool sends_ = false;
};

} // namespace jotwing
