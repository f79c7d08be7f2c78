#pragma once

#include "support/harness/child_process.h"
#include "support/harness/command_run.h"
#include "support/harness/sway_session.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace jotwing::test {

// The real application as a native Wayland client in a sway session: the programs made reachable
// for the session's user, a home of its own past the first start's tutorial (whose window would
// share the capture window's app_id), and the user's own capture binding
// (`bindsym Mod1+x exec jotwing --toggle`). Started by the constructor; `ready` says whether all
// of it worked, `problem` why not.
class SwayJotwing {
public:
    static constexpr char appId[] = "app.jotwing.Jotwing";

    // `extraEnvironment` is added to the application's (for example JOTWING_LOG_LEVEL).
    // `programs`: the folder of `jotwing` and `jotwing-app`; by default the build tree
    // (JOTWING_BINARY_DIR, else the current folder).
    explicit SwayJotwing(SwaySession& sway, const SwaySession::Environment& extraEnvironment = {},
                         const std::filesystem::path& programs = buildTree());
    static std::filesystem::path buildTree();

    // Waits at most `timeout` for the application's start-up line and the binding.
    bool ready(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::string problem();

    ChildProcess& process() { return *app_; }
    const std::filesystem::path& program() const { return jotwing_; }
    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path noteStorePath() const;
    // Waits at most `timeout` until the note store holds a note with this text.
    bool waitForStoredNote(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The user's keys, through the session's virtual keyboard.
    bool pressHotkey() const { return sway_.run({"wtype", "-M", "alt", "x", "-m", "alt"}).exitCode == 0; }
    bool type(const std::string& text) const { return sway_.run({"wtype", text}).exitCode == 0; }
    bool press(const std::string& key) const { return sway_.run({"wtype", "-k", key}).exitCode == 0; }

private:
    SwaySession& sway_;
    std::filesystem::path jotwing_;
    std::filesystem::path home_;
    CommandRun seeded_;
    CommandRun bound_;
    std::unique_ptr<ChildProcess> app_;
};

} // namespace jotwing::test
