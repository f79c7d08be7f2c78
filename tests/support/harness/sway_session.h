#pragma once

#include "support/fixtures/temp_dir.h"
#include "support/harness/child_process.h"
#include "support/harness/command_run.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jotwing::test {

// A headless sway for one test, run as a throw-away user (sway refuses root) inside a D-Bus
// session of its own (`runuser -u USER -- dbus-run-session -- sway`), with a private
// XDG_RUNTIME_DIR and a virtual keyboard kept on the seat (without one no window gets focus).
// Up, its Wayland socket and IPC answering, when the constructor returns. Programs started
// through `start` and `run` run as that user in that session. Everything ends at destruction,
// also when the test fails; when the test process is killed, sway and the keyboard see their
// standard input close and end.
class SwaySession {
public:
    struct Options {
        std::string user = "jwtest-sway";
        // Lines added to the generated configuration, for example "bindsym Mod1+x exec …".
        std::vector<std::string> configLines;
        int width = 1280;
        int height = 800;
        std::chrono::milliseconds startTimeout{20'000};
    };
    using Environment = std::vector<std::pair<std::string, std::string>>;

    SwaySession() : SwaySession(Options{}) {}
    explicit SwaySession(Options options);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    bool started() const { return error_.empty(); }
    const std::string& error() const { return error_; } // why it did not start
    static bool available();                             // sway, swaymsg, wtype, runuser, dbus-run-session
    static std::string missingTools();                   // for failure messages

    const std::string& user() const { return options_.user; }
    const std::string& waylandDisplay() const { return waylandDisplay_; } // "wayland-1"
    const std::filesystem::path& runtimeDir() const { return runtimeDir_; }
    const std::string& swaySocket() const { return swaySocket_; }
    const std::string& busAddress() const { return busAddress_; }
    // The environment a program needs to join the session (besides the user).
    Environment sessionEnvironment() const;

    // A fresh folder owned by the user, inside the session's scratch folder (for HOME and the
    // XDG folders of a program under test). Removed with the session.
    std::filesystem::path makeUserFolder(const std::string& name) const;
    // `program` when the user may execute it; else a copy the user may execute, in a folder of
    // the session's (copies of the same folder's programs land beside each other, so that
    // `jotwing` still finds `jotwing-app`). A clean clone under /root is out of the user's reach.
    std::filesystem::path reachable(const std::filesystem::path& program) const;

    // `argv` as the user in the session, `extraEnvironment` added. `start` keeps it running
    // (ended with the session at the latest), `run` waits for its end.
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv, const Environment& extraEnvironment = {}) const;
    CommandRun run(const std::vector<std::string>& argv, const Environment& extraEnvironment = {},
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // swaymsg with these arguments; its output (JSON for the get_ queries).
    CommandRun swaymsg(const std::vector<std::string>& arguments) const;

    // The app_id of the focused window (the X11 class for XWayland windows), none when no window
    // has focus.
    std::optional<std::string> focusedWindowAppId() const;
    // Waits at most `timeout` until a window with this app_id has focus.
    bool waitForFocusedAppId(const std::string& appId, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    // Waits at most `timeout` until no window with this app_id is left in the tree.
    bool waitForNoWindow(const std::string& appId, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;

    // sway's own output so far, for failure messages.
    std::string transcript() const;

private:
    bool prepare();
    bool waitUntilUp();
    std::vector<std::string> asUser(const std::vector<std::string>& argv, const Environment& extraEnvironment) const;
    void stop();

    Options options_;
    std::unique_ptr<TempDir> scratch_;
    std::filesystem::path runtimeDir_;
    std::filesystem::path configPath_;
    std::string waylandDisplay_;
    std::string swaySocket_;
    std::string busAddress_;
    std::unique_ptr<ChildProcess> sway_;
    std::unique_ptr<ChildProcess> keyboard_;
    std::string error_;
};

} // namespace jotwing::test
