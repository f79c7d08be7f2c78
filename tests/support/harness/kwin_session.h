#pragma once

#include "support/fixtures/temp_dir.h"
#include "support/harness/child_process.h"
#include "support/harness/private_dbus_session.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jotwing::test {

// A headless KWin Wayland session for one test: a private D-Bus session bus, KWin on a
// virtual output with a Wayland socket of its own in a private XDG_RUNTIME_DIR, and a
// temporary home for KWin's configuration. Up when the constructor returns: the socket accepts
// connections and org.kde.KWin and org.kde.kglobalaccel (which KWin 5.27 hosts itself) own their
// names on the bus. Programs started with start() run inside the session; they, KWin and the bus
// end with the session (also when a test fails), and die with the test process when it is killed.
class KWinSession {
public:
    struct Options {
        int width = 1280;
        int height = 800;
        std::chrono::milliseconds startTimeout = std::chrono::seconds(30);
    };
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

    KWinSession() : KWinSession(Options{}) {}
    explicit KWinSession(Options options);
    ~KWinSession();
    KWinSession(const KWinSession&) = delete;
    KWinSession& operator=(const KWinSession&) = delete;

    bool started() const { return error_.empty(); }
    const std::string& error() const { return error_; } // why it did not start, with KWin's log
    static bool available();                            // kwin_wayland and dbus-daemon are installed

    const std::string& waylandDisplay() const { return socket_; } // the WAYLAND_DISPLAY name
    const std::string& runtimeDir() const { return runtimeDir_; }  // XDG_RUNTIME_DIR
    const std::string& busAddress() const { return bus_ ? bus_->address() : empty_; }
    PrivateDbusSession& bus() { return *bus_; }

    // What a program inside the session sees: WAYLAND_DISPLAY, XDG_RUNTIME_DIR, the bus, a KDE
    // Wayland desktop, Qt on Wayland, no X display.
    Environment environment() const;
    // Starts a program inside the session; `environment` adds to (or, with no value, removes
    // from) environment(). The session owns it and ends it before KWin.
    ChildProcess& start(std::vector<std::string> argv, const Environment& environment = {});

    std::string log() const; // what KWin printed so far

private:
    bool socketAccepts() const;
    bool ownsName(const std::string& name) const;

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<PrivateDbusSession> bus_;
    std::unique_ptr<ChildProcess> kwin_;
    std::vector<std::unique_ptr<ChildProcess>> programs_;
    std::string socket_;
    std::string runtimeDir_;
    std::string logFile_;
    std::string error_;
    std::string empty_;
};

} // namespace jotwing::test
