/*
 * Prepares a home folder and settings for the application inside a sway session, starts it there
 * and binds a key to its toggle command. The constructor does all this without stopping at a
 * failure; the results stay in seeded_, bound_ and app_, which ready() and problem() examine later
 * in the same order. The note store is then read from outside, by polling the path worked out from
 * the same home folder.
 */
#include "support/harness/sway_jotwing.h"

#include "platform/file_system.h"
#include "stores/notes_engine.h"
#include "support/fixtures/stored_notes.h"

#include <cstdlib>
#include <thread>

namespace jotwing::test {

namespace fs = std::filesystem;

fs::path SwayJotwing::buildTree() {
    const char* build = std::getenv("JOTWING_BINARY_DIR");
    return build ? fs::path(build) : fs::current_path();
}

SwayJotwing::SwayJotwing(SwaySession& sway, const SwaySession::Environment& extraEnvironment, const fs::path& programs)
    : sway_(sway) {
    // Copies when the build tree is out of the user's reach; `jotwing` finds `jotwing-app` beside it.
    jotwing_ = sway_.reachable(programs / "jotwing");
    sway_.reachable(programs / "jotwing-app");
    home_ = sway_.makeUserFolder("home");
    // The settings file has to exist before the application starts further down. The home path is
    // passed as the shell's $1 instead of being pasted into the script, so spaces in it do no
    // harm.
    seeded_ = sway_.run({"sh", "-c", "mkdir -p \"$1\" && printf '[General]\\nhasCompletedOnboarding=true\\n' > \"$1/Jotwing.conf\"",
                         "sh", (home_ / "config" / "Jotwing").string()});
    SwaySession::Environment environment{{"HOME", home_.string()},
                                         {"XDG_CONFIG_HOME", (home_ / "config").string()},
                                         {"XDG_DATA_HOME", (home_ / "data").string()},
                                         {"XDG_CACHE_HOME", (home_ / "cache").string()},
                                         {"PULSE_SERVER", "unix:" + (home_ / "no-audio-server").string()}};
    // Appended last because env applies assignments in order: a caller's HOME would win over the
    // one above.
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    app_ = sway_.start({jotwing_.string()}, environment);
    bound_ = sway_.swaymsg({"bindsym", "Mod1+x", "exec", jotwing_.string() + " --toggle"});
}

bool SwayJotwing::ready(std::chrono::milliseconds timeout) {
    return seeded_.exitCode == 0 && bound_.exitCode == 0 && app_->started() &&
           app_->waitForLineContaining("✨ Jotwing is running", timeout);
}

std::string SwayJotwing::problem() {
    if (seeded_.exitCode != 0) return "no settings file: " + seeded_.describe();
    if (bound_.exitCode != 0) return "no binding: " + bound_.describe();
    if (!app_->started()) return "not started: " + app_->error();
    return "application output:\n" + app_->transcript();
}

fs::path SwayJotwing::noteStorePath() const {
    PosixFileSystem files({home_ / "data", home_ / "config", home_});
    return NotesEngine::storePath(files);
}

bool SwayJotwing::waitForStoredNote(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto store = noteStorePath();
    // The store is looked at before the clock, so even a zero timeout gets one check.
    while (!noteStoreHolds(store, text)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace jotwing::test
