#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace jotwing::test {

// A D-Bus session bus of the test's own (dbus-daemon --session), so nothing the test runs
// reaches the user's session. DBUS_SESSION_BUS_ADDRESS names it while it lives; the daemon is
// ended and the variable restored at the end.
class PrivateDbusSession {
public:
    PrivateDbusSession();
    ~PrivateDbusSession();
    PrivateDbusSession(const PrivateDbusSession&) = delete;
    PrivateDbusSession& operator=(const PrivateDbusSession&) = delete;

    bool started() const { return !address_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& address() const { return address_; }
    static bool available();

private:
    void stop();
    pid_t pid_ = -1;
    std::string address_;
    std::string error_;
    std::optional<std::string> previousAddress_;
};

} // namespace jotwing::test
