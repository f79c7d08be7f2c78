#pragma once

#include "backends/wayland/gdbus_link.h"

#include <chrono>
#include <string>

namespace jotwing {

// One call of a desktop portal that answers through a Request object: the Response signal is
// awaited, for a bounded time, on the request path the portal announces for the caller's
// handle token (subscribed before the call, so an early answer is not missed). A request not
// answered in time is closed, which withdraws its dialog.
struct PortalAnswer {
    enum class Outcome {
        success,   // response 0
        cancelled, // response 1: the user cancelled
        ended,     // response 2 or any other: the interaction ended otherwise
        timedOut,
        failed, // the call itself failed
    };
    Outcome outcome = Outcome::failed;
    GVariantRef results; // a{sv}, on success
    std::string error;
};

class PortalRequest {
public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* objectPath = "/org/freedesktop/portal/desktop";

    explicit PortalRequest(GdbusLink& link) : link_(link) {}

    // A token unique within this process, for `handle_token` and `session_handle_token`.
    std::string newToken();

    // Calls `method` of `interface` with `arguments` (consumed), whose options must carry
    // `handle_token` = `token`, and waits for the answer until `answerWait` has passed.
    PortalAnswer call(const std::string& interface, const std::string& method, GVariant* arguments, const std::string& token,
                      std::chrono::milliseconds answerWait);

    std::chrono::milliseconds callTimeout{10000};

private:
    std::string requestPath(const std::string& token) const;
    GdbusLink& link_;
};

} // namespace jotwing
