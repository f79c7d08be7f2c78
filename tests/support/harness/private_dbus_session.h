#pragma once

#include "support/fixtures/temp_dir.h"
#include "support/harness/child_process.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace jotwing::test {

// A D-Bus session bus of the test's own (dbus-daemon with a session configuration of its own,
// which starts on demand only the services of `serviceDirs`), up when the constructor returns. DBUS_SESSION_BUS_ADDRESS names it for this process and its children while it lives;
// the daemon is ended and the variable restored at the end.
class PrivateDbusSession {
public:
    struct Options {
        // Lets processes of other users connect (a session bus admits only its own user), for
        // tests of what a service does with such a caller.
        bool admitOtherUsers = false;
        // Folders of D-Bus service files whose services the bus starts on demand, with this
        // process's environment as it is when the bus is made. The services it started are ended
        // with it.
        std::vector<std::string> serviceDirs;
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

    // The process that owns `name` on this bus, if any.
    std::optional<pid_t> ownerOf(const std::string& name) const;
    // Every process connected to this bus but this one.
    std::vector<pid_t> connectedProcesses() const;

private:
    std::unique_ptr<TempDir> configDir_;
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
    std::string error_;
    std::optional<std::string> previous_;
    bool serviceDirs_ = false;
};

} // namespace jotwing::test
