#pragma once

#include "support/harness/child_process.h"
#include "support/harness/private_dbus_bus.h"
#include "support/harness/sway_session.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jotwing::test {

// A headless sway (a throw-away user's) whose applications show themselves over AT-SPI to this
// process: the user's own session bus refuses root, so the applications and this process share a
// bus of the test's own that every user may join, with the user's accessibility bus on it (which
// lets root in) and accessibility switched on. While it lives this process is in the session:
// XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK and DBUS_SESSION_BUS_ADDRESS point at it (restored
// afterwards). Everything it started ends with it.
class AccessibleSwayDesktop {
public:
    explicit AccessibleSwayDesktop(const std::string& user);
    ~AccessibleSwayDesktop();
    AccessibleSwayDesktop(const AccessibleSwayDesktop&) = delete;
    AccessibleSwayDesktop& operator=(const AccessibleSwayDesktop&) = delete;

    // Empty when everything is up, else why not.
    const std::string& failure() const { return failure_; }
    SwaySession& sway() { return *sway_; }
    // The environment of the session's programs for the shared bus (and settings in memory).
    SwaySession::Environment busEnvironment() const;

    // Starts `argv` as the user, exposed over AT-SPI (GTK and Qt on Wayland), and waits until
    // sway focuses a window with `appId`; false when it did not come up.
    bool open(std::vector<std::string> argv, const std::string& appId);
    std::string transcripts(); // the programs' output, for failure messages
    // Ends the programs `open` started.
    void closeAll();

private:
    std::unique_ptr<SwaySession> sway_;
    std::unique_ptr<PrivateDbusBus> bus_;
    std::unique_ptr<ChildProcess> accessibilityBus_;
    std::vector<std::unique_ptr<ChildProcess>> apps_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::string failure_;
};

} // namespace jotwing::test
