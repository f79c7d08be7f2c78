#pragma once

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <memory>
#include <optional>
#include <string>

namespace jotwing::test {

// A D-Bus session bus of the test's own (dbus-daemon --session), up when the constructor
// returns. DBUS_SESSION_BUS_ADDRESS names it for this process and its children while it lives;
// the daemon is ended and the variable restored at the end.
class PrivateDbusSession {
public:
    struct Options {
        // Lets processes of other users connect (a session bus admits only its own user), for
        // tests of what a service does with such a caller.
        bool admitOtherUsers = false;
    };
    PrivateDbusSession() : PrivateDbusSession(Options{}) {}
    explicit PrivateDbusSession(Options options);
    ~PrivateDbusSession();
    PrivateDbusSession(const PrivateDbusSession&) = delete;
    PrivateDbusSession& operator=(const PrivateDbusSession&) = delete;

    bool started() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& address() const { return address_; }
    static bool available(); // dbus-daemon is installed

private:
    std::unique_ptr<TempDir> configDir_;
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
    std::string error_;
    std::optional<std::string> previous_;
};

} // namespace jotwing::test
