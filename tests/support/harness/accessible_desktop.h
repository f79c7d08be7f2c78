#pragma once

#include "support/fixtures/temp_dir.h"
#include "support/harness/process_group.h"
#include "support/harness/xvfb_session.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jotwing::test {

// A desktop of the test's own: Xvfb, a private D-Bus session bus and the AT-SPI bus on it, with
// accessibility switched on (unless asked not to), and home and XDG directories in a temp
// directory so that nothing of the user's is read or written. DISPLAY and
// DBUS_SESSION_BUS_ADDRESS point at it while it lives. Everything it started is ended at the end.
class AccessibleDesktop {
public:
    explicit AccessibleDesktop(bool enableAccessibility = true);
    ~AccessibleDesktop();
    AccessibleDesktop(const AccessibleDesktop&) = delete;
    AccessibleDesktop& operator=(const AccessibleDesktop&) = delete;

    // Empty when everything is up, else why not.
    const std::string& failure() const { return failure_; }
    static bool available(); // the programs it needs are installed

    // Starts an application on this desktop, with the environment that makes GTK and Qt expose
    // themselves over AT-SPI.
    std::unique_ptr<ProcessGroup> launch(std::vector<std::string> argv) const;
    // The visible X window titled exactly `title`, once it is mapped (at most `timeout`).
    std::optional<unsigned long> waitForWindow(const std::string& title,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Gives `window` the keyboard focus and waits until it has it.
    bool focusWindow(unsigned long window) const;
    // Sets the keyboard layout ("us", "de").
    bool setLayout(const std::string& layout) const;
    // Switches accessibility on, as the prompting trust call does.
    bool enableAccessibility() const;

    std::vector<std::string> environment() const;

    // The Qt application the tests type into (built beside the tests).
    static std::string textTargetProgram();

private:
    std::unique_ptr<XvfbSession> xvfb_;
    TempDir home_;
    std::string busAddress_;
    std::unique_ptr<ProcessGroup> sessionBus_;
    std::unique_ptr<ProcessGroup> accessibilityBus_;
    std::optional<std::string> previousAddress_;
    std::string failure_;
};

} // namespace jotwing::test
