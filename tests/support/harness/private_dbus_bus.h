#pragma once

#include "support/fixtures/temp_dir.h"

#include <sys/types.h>

#include <string>

namespace jotwing::test {

// A D-Bus message bus of the test's own (dbus-daemon with a session configuration in a temp
// directory, nothing activatable), up when the constructor returns. Connect to `address()`; the
// bus is stopped at the end, also when the test failed. With `everyUser`, programs run as other
// users (a throw-away user's compositor and applications) may connect too.
class PrivateDbusBus {
public:
    explicit PrivateDbusBus(bool everyUser = false);
    ~PrivateDbusBus();
    PrivateDbusBus(const PrivateDbusBus&) = delete;
    PrivateDbusBus& operator=(const PrivateDbusBus&) = delete;

    // Empty when the bus is up, else why it is not.
    const std::string& failure() const { return failure_; }
    const std::string& address() const { return address_; }

    static bool available();

private:
    void stop();

    TempDir dir_;
    std::string address_;
    std::string failure_;
    pid_t pid_ = -1;
};

} // namespace jotwing::test
