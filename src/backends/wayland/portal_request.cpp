/*
 * Calls a portal method and turns the Response signal that follows it into a PortalAnswer. The
 * caller takes a token from newToken, places it in the options of its arguments and hands the same
 * token to call, which derives the expected request path from it. The method reply only names the
 * request; the outcome comes from the signal, or from the wait running out. The signal handler
 * writes into a local of call, so both subscriptions must end before call returns.
 */
#include "backends/wayland/portal_request.h"

#include <gio/gio.h>

#include <atomic>
#include <optional>
#include <unistd.h>

namespace jotwing {

std::string PortalRequest::newToken() {
    static std::atomic<unsigned> counter{0};
    return "jotwing_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// For a unique name ":1.42" and the token "jotwing_7_1" the path ends in
// "/request/1_42/jotwing_7_1".
std::string PortalRequest::requestPath(const std::string& token) const {
    std::string sender = link_.uniqueName();
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(objectPath) + "/request/" + sender + "/" + token;
}

PortalAnswer PortalRequest::call(const std::string& interface, const std::string& method, GVariant* arguments,
                                 const std::string& token, std::chrono::milliseconds answerWait) {
    PortalAnswer answer;
    struct Response {
        std::optional<std::uint32_t> code;
        GVariantRef results;
    };
    Response response;
    const auto onResponse = [&response](GVariant* parameters) {
        // The first well-formed response counts: with two subscriptions on this handler, a later
        // one is dropped.
        if (response.code || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        guint32 code = 2;
        GVariant* results = nullptr;
        // "@a{sv}" yields a reference of our own, which response.results takes over.
        g_variant_get(parameters, "(u@a{sv})", &code, &results);
        response.code = code;
        response.results.reset(results);
    };
    const std::string expected = requestPath(token);
    const unsigned subscription = link_.subscribe(service, "org.freedesktop.portal.Request", "Response", expected, onResponse);
    std::string error;
    const auto reply = link_.call(service, objectPath, interface, method, arguments, "(o)", callTimeout, &error);
    if (!reply) {
        link_.unsubscribe(subscription);
        // The outcome stays at its default, failed.
        answer.error = method + ": " + error;
        return answer;
    }
    const gchar* handle = nullptr;
    // "&o" borrows the string from reply, so handle is valid only while reply lives, which the
    // Close call below relies on.
    g_variant_get(reply.get(), "(&o)", &handle);
    unsigned other = 0;
    if (expected != handle) // a portal older than predictable request paths
        other = link_.subscribe(service, "org.freedesktop.portal.Request", "Response", handle, onResponse);
    const bool answered = link_.waitUntil([&] { return response.code.has_value(); },
                                          GdbusLink::Clock::now() + answerWait);
    link_.unsubscribe(subscription);
    if (other) link_.unsubscribe(other);
    if (!answered) {
        // The result of Close is ignored: the answer is timedOut either way.
        link_.call(service, handle, "org.freedesktop.portal.Request", "Close", nullptr, nullptr, callTimeout);
        answer.outcome = PortalAnswer::Outcome::timedOut;
        answer.error = method + ": no answer within " + std::to_string(answerWait.count()) + " ms";
        return answer;
    }
    switch (*response.code) {
    case 0:
        answer.outcome = PortalAnswer::Outcome::success;
        answer.results = std::move(response.results);
        break;
    case 1:
        answer.outcome = PortalAnswer::Outcome::cancelled;
        answer.error = method + ": cancelled";
        break;
    default:
        answer.outcome = PortalAnswer::Outcome::ended;
        answer.error = method + ": ended (response " + std::to_string(*response.code) + ")";
        break;
    }
    return answer;
}

} // namespace jotwing
