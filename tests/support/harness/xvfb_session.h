#pragma once

#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace jotwing::test {

// A private X server for one test: Xvfb on a display number it finds free itself
// (-displayfd), without TCP, ready to accept connections when the constructor returns. DISPLAY
// is set for this process and its children while the session lives; the server is ended and
// DISPLAY restored at the end. The server dies with the test process, also when that is killed.
class XvfbSession {
public:
    // `extraArguments` go to Xvfb as they are (for example "-extension", "XTEST").
    explicit XvfbSession(const std::string& screen = "1280x800x24", const std::vector<std::string>& extraArguments = {});
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    bool started() const { return pid_ > 0 && error_.empty(); }
    const std::string& error() const { return error_; } // why it did not start
    const std::string& display() const { return display_; } // ":N"
    static bool available();                                   // Xvfb is installed

private:
    void stop();
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
    std::optional<std::string> previousDisplay_;
};

} // namespace jotwing::test
