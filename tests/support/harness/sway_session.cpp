/*
 * Starts sway with a headless backend as another user, finds its bus address and sockets, and runs
 * programs inside that session. prepare() makes the user, folders, configuration and process;
 * waitUntilUp() then fills in the addresses that asUser() and swaymsg() need, so neither is of use
 * before that. State queries ask sway for its JSON tree and are repeated until a condition holds
 * or time runs out. Long-lived processes hang on an open standard input, which stop() closes to
 * end them.
 */
#include "support/harness/sway_session.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace jotwing::test {

namespace fs = std::filesystem;

namespace {

// Each of these must be found for a session to start, useradd included, even when the user already
// exists.
constexpr const char* kTools[] = {"sway", "swaymsg", "wtype", "runuser", "dbus-run-session", "useradd"};

// Looks for an executable in the folders of PATH without starting a shell. Empty entries are
// skipped, not taken as the current folder.
bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    // runuser and useradd live in sbin, which a test's PATH may lack.
    folders += ":/usr/sbin:/sbin";
    std::size_t start = 0;
    // For "/bin:/usr/sbin:/sbin" the first colon is at 4, so the first folder is "/bin" and the
    // next search starts at 5. The last folder has no colon after it and ends the loop.
    while (start <= folders.size()) {
        const auto end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::string sbinPath() {
    const char* path = std::getenv("PATH");
    return std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
}

// Gives the child the same widened PATH that onPath searches, so a tool reported as present is
// also found when it is run.
CommandOptions withSbin(std::chrono::milliseconds timeout) {
    CommandOptions options;
    options.environment = {{"PATH", sbinPath()}};
    options.timeout = timeout;
    return options;
}

// The window that has focus in a sway tree: the node marked focused that is a view.
std::optional<std::string> focusedAppIdIn(const QJsonObject& node) {
    // Workspaces and other containers can be marked focused too; only views carry a pid. An
    // XWayland window has a null app_id, hence the fall back to its X11 class.
    if (node.value("focused").toBool() && node.contains("pid")) {
        if (node.value("app_id").isString()) return node.value("app_id").toString().toStdString();
        const auto properties = node.value("window_properties").toObject();
        return properties.value("class").toString().toStdString();
    }
    // Tiled and floating children are in separate arrays, so both must be walked or a floating
    // window would be missed.
    for (const char* key : {"nodes", "floating_nodes"})
        for (const auto& child : node.value(key).toArray())
            if (auto found = focusedAppIdIn(child.toObject())) return found;
    return std::nullopt;
}

// Searches the whole tree, focused or not, and compares app_id only; the X11 class plays no part
// here.
bool hasAppId(const QJsonObject& node, const QString& appId) {
    if (node.value("app_id").toString() == appId) return true;
    for (const char* key : {"nodes", "floating_nodes"})
        for (const auto& child : node.value(key).toArray())
            if (hasAppId(child.toObject(), appId)) return true;
    return false;
}

// Tests the condition before the clock, so it runs at least once even with a timeout of zero. The
// time the condition itself takes is not cut short, so a slow one can overrun the timeout.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A program that ends what it started when its standard input closes: when the test ends it,
// or when the test process dies and with it the other end of that pipe.
std::vector<std::string> endingWithInput(const std::vector<std::string>& argv) {
    // The program gets /dev/null as input, leaving the pipe to the shell's read, which returns at
    // end of input or at any line. So nothing may be written to this process while it is to live
    // on. The trailing "sh" becomes $0, and the program with its arguments becomes $@.
    std::vector<std::string> wrapped{"sh", "-c", "\"$@\" </dev/null & child=$!; read -r _; kill $child; wait $child", "sh"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

} // namespace

bool SwaySession::available() { return missingTools().empty(); }

std::string SwaySession::missingTools() {
    std::string missing;
    for (const char* tool : kTools)
        if (!onPath(tool)) missing += (missing.empty() ? "" : ", ") + std::string(tool);
    return missing;
}

// Checks what needs no cleanup first. A failure leaves its reason in error_, and no exception is
// thrown for it here, so callers must ask started().
SwaySession::SwaySession(Options options) : options_(std::move(options)) {
    if (!available()) {
        error_ = "missing tools: " + missingTools() + " (scripts/install-deps.sh installs them)";
        return;
    }
    if (::geteuid() != 0) {
        error_ = "the sway rig runs sway as a throw-away user and needs root to make and become it";
        return;
    }
    if (!prepare()) return;
    if (!waitUntilUp()) {
        // The output has to be taken before stop(), which drops the process and with it the
        // transcript.
        error_ += "\nsway's output:\n" + transcript();
        stop();
    }
}

SwaySession::~SwaySession() { stop(); }

bool SwaySession::prepare() {
    if (!::getpwnam(options_.user.c_str())) {
        const auto made = runCommand({"useradd", "-m", "-s", "/bin/sh", options_.user}, withSbin(std::chrono::seconds(30)));
        // 9: made meanwhile by a test running at the same time.
        if (made.exitCode != 0 && made.exitCode != 9) {
            error_ = "could not make the user " + options_.user + ": " + made.describe();
            return false;
        }
    }
    // Looked up again because the account may have been created just above. The ids are copied out
    // at once, as getpwnam hands back storage that a later call may overwrite.
    const passwd* account = ::getpwnam(options_.user.c_str());
    if (!account) {
        error_ = "no user " + options_.user + " after useradd";
        return false;
    }
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;

    scratch_ = std::make_unique<TempDir>();
    runtimeDir_ = scratch_->path() / "runtime";
    std::error_code ignored;
    fs::create_directories(runtimeDir_, ignored);
    // The session's user must own the runtime folder and be able to pass through the scratch
    // folder above it. Mode 0700 shuts out other ordinary users, while root, which runs the test,
    // can still write there.
    for (const auto& folder : {scratch_->path(), runtimeDir_}) {
        if (::chown(folder.c_str(), uid, gid) != 0 || ::chmod(folder.c_str(), 0700) != 0) {
            error_ = "could not hand " + folder.string() + " to " + options_.user + ": " + std::strerror(errno);
            return false;
        }
    }
    // TempDir makes its folder under the system's temp folder, which the user can reach.

    configPath_ = scratch_->path() / "sway.config";
    {
        // The block ends the stream's life, so the file is flushed and closed before sway is
        // started on it.
        std::ofstream config(configPath_);
        config << "output * resolution " << options_.width << "x" << options_.height << " position 0 0\n"
               << "output * background #202020 solid_color\n"
               << "focus_follows_mouse no\n"
               << "default_border none\n";
        // The test's lines come after the defaults, so that a later setting can replace one of
        // them.
        for (const auto& line : options_.configLines) config << line << "\n";
        if (!config) {
            error_ = "could not write " + configPath_.string();
            return false;
        }
    }
    ::chmod(configPath_.c_str(), 0644);

    ChildProcess::Options start;
    // The caller's display and bus variables are removed so that the session cannot attach to the
    // desktop the test was started from. The wlroots settings let sway run without a screen, input
    // devices or a GPU.
    start.argv = {"runuser", "-u", options_.user, "--", "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                  "-u", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR=" + runtimeDir_.string(),
                  "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                  "XDG_CURRENT_DESKTOP=sway", "XDG_SESSION_TYPE=wayland",
                  "dbus-run-session", "--"};
    // The session's bus address, for the programs the test starts in it later.
    const auto inSession = endingWithInput({"sh", "-c", "echo \"JOTWING_SWAY_BUS=$DBUS_SESSION_BUS_ADDRESS\"; exec \"$@\"",
                                            "sh", "sway", "-c", configPath_.string()});
    // The input-watching shell sits inside dbus-run-session, so its end also ends the bus. The
    // inner shell prints the address and then execs sway, which keeps the process id that the
    // outer shell will kill.
    start.argv.insert(start.argv.end(), inSession.begin(), inSession.end());
    start.environment = {{"PATH", sbinPath()}};
    sway_ = std::make_unique<ChildProcess>(std::move(start));
    if (!sway_->started()) {
        error_ = "could not start sway: " + sway_->error();
        return false;
    }
    return true;
}

// Goes through the steps in order of need: bus address, sockets, a working IPC, then the keyboard,
// which is itself a client of the Wayland socket. On failure error_ says which step was reached.
bool SwaySession::waitUntilUp() {
    // One deadline covers all steps. If the bus takes 3 of 20 seconds, the sockets get at most the
    // remaining 17; once it has passed, left() gives zero, not a negative time.
    const auto deadline = std::chrono::steady_clock::now() + options_.startTimeout;
    const auto left = [&] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    };
    const auto bus = sway_->waitForLine([](const std::string& line) { return line.starts_with("JOTWING_SWAY_BUS="); }, left());
    if (!bus) {
        error_ = "the session bus did not come up within the bound";
        return false;
    }
    // Cut by the length of the prefix, not at an equals sign, because a bus address contains such
    // signs itself.
    busAddress_ = bus->second.substr(std::strlen("JOTWING_SWAY_BUS="));

    // sway makes its Wayland socket and IPC socket in the runtime folder.
    const bool sockets = waitFor(
        [&] {
            if (!sway_->running()) return true;
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(runtimeDir_, error)) {
                const auto name = entry.path().filename().string();
                // The lock file beside the Wayland socket has the same prefix and must not be
                // taken for it. Only the name is kept, as clients look it up in XDG_RUNTIME_DIR,
                // whereas the IPC socket is stored as a full path for swaymsg.
                if (name.starts_with("wayland-") && !name.ends_with(".lock") && entry.is_socket(error))
                    waylandDisplay_ = name;
                if (name.starts_with("sway-ipc.") && entry.is_socket(error)) swaySocket_ = entry.path().string();
            }
            return !waylandDisplay_.empty() && !swaySocket_.empty();
        },
        left());
    // Asked before the sockets result, because the wait above also returns true when the process
    // is gone.
    if (!sway_->running()) {
        error_ = "sway ended while starting";
        return false;
    }
    if (!sockets) {
        error_ = "sway made no Wayland and IPC sockets within the bound";
        return false;
    }
    // A socket file can exist before sway serves it, so a real query has to succeed.
    if (!waitFor([&] { return swaymsg({"-t", "get_version"}).exitCode == 0; }, left())) {
        error_ = "sway's IPC did not answer within the bound";
        return false;
    }

    ChildProcess::Options keyboard;
    // wtype holds its virtual keyboard while it sleeps; 600000 milliseconds is ten minutes, which
    // bounds how long a test can count on it.
    keyboard.argv = asUser(endingWithInput({"wtype", "-s", "600000"}), {});
    keyboard.environment = {{"PATH", sbinPath()}};
    keyboard_ = std::make_unique<ChildProcess>(std::move(keyboard));
    if (!keyboard_->started()) {
        error_ = "could not start the virtual keyboard: " + keyboard_->error();
        return false;
    }
    // The keyboard is on the seat once sway lists it.
    if (!waitFor(
            [&] {
                const auto inputs = swaymsg({"-t", "get_inputs"});
                return inputs.exitCode == 0 && inputs.out.find("\"keyboard\"") != std::string::npos;
            },
            left())) {
        error_ = "the virtual keyboard did not reach the seat within the bound";
        return false;
    }
    return true;
}

SwaySession::Environment SwaySession::sessionEnvironment() const {
    return {{"XDG_RUNTIME_DIR", runtimeDir_.string()},
            {"WAYLAND_DISPLAY", waylandDisplay_},
            {"SWAYSOCK", swaySocket_},
            {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
            {"XDG_CURRENT_DESKTOP", "sway"},
            {"XDG_SESSION_TYPE", "wayland"}};
}

// Builds a command line that changes user first and sets variables second, through env. Later
// assignments win, so extraEnvironment can replace a session value such as XDG_SESSION_TYPE.
std::vector<std::string> SwaySession::asUser(const std::vector<std::string>& argv, const Environment& extraEnvironment) const {
    // No X display: whatever runs here is a Wayland client, or XWayland's when sway offers it.
    std::vector<std::string> out{"runuser", "-u", options_.user, "--", "env", "-u", "DISPLAY"};
    for (const auto& [name, value] : sessionEnvironment()) out.push_back(name + "=" + value);
    for (const auto& [name, value] : extraEnvironment) out.push_back(name + "=" + value);
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

// Only the last folder of the name is handed to the user, so pass a single component. The result
// is empty when the ownership cannot be changed; a folder that already exists is kept with its
// contents.
fs::path SwaySession::makeUserFolder(const std::string& name) const {
    const fs::path folder = scratch_->path() / name;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    if (const passwd* account = ::getpwnam(options_.user.c_str()))
        if (::chown(folder.c_str(), account->pw_uid, account->pw_gid) != 0) return {};
    return folder;
}

fs::path SwaySession::reachable(const fs::path& program) const {
    // The test runs as the session's user, since root would pass through folders that are closed
    // to that user.
    if (run({"test", "-x", program.string()}).exitCode == 0) return program;
    const fs::path folder = scratch_->path() / "programs";
    std::error_code error;
    fs::create_directories(folder, error);
    ::chmod(folder.c_str(), 0755);
    // Keeping the file name in one shared folder is what puts copied programs side by side. A
    // failed copy returns an empty path.
    const fs::path copy = folder / program.filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
    if (error) return {};
    ::chmod(copy.c_str(), 0755);
    return copy;
}

std::unique_ptr<ChildProcess> SwaySession::start(const std::vector<std::string>& argv, const Environment& extraEnvironment) const {
    ChildProcess::Options options;
    options.argv = asUser(argv, extraEnvironment);
    options.environment = {{"PATH", sbinPath()}};
    return std::make_unique<ChildProcess>(std::move(options));
}

CommandRun SwaySession::run(const std::vector<std::string>& argv, const Environment& extraEnvironment,
                            std::chrono::milliseconds timeout) const {
    return runCommand(asUser(argv, extraEnvironment), withSbin(timeout));
}

// The socket is named explicitly because this runs in the test's own environment, where SWAYSOCK
// is not set to this session.
CommandRun SwaySession::swaymsg(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{"swaymsg", "-s", swaySocket_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Root may talk to the user's IPC socket directly: no runuser round per query.
    return runCommand(argv, withSbin(std::chrono::seconds(10)));
}

std::optional<std::string> SwaySession::focusedWindowAppId() const {
    const auto tree = swaymsg({"-t", "get_tree"});
    if (tree.exitCode != 0) return std::nullopt;
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(tree.out));
    return focusedAppIdIn(document.object());
}

// An empty optional never equals a string, so a failed query or a moment without focus just means
// another try.
bool SwaySession::waitForFocusedAppId(const std::string& appId, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return focusedWindowAppId() == appId; }, timeout);
}

// A query that fails is not taken as the window being gone; the wait goes on.
bool SwaySession::waitForNoWindow(const std::string& appId, std::chrono::milliseconds timeout) const {
    return waitFor(
        [&] {
            const auto tree = swaymsg({"-t", "get_tree"});
            return tree.exitCode == 0 &&
                   !hasAppId(QJsonDocument::fromJson(QByteArray::fromStdString(tree.out)).object(), QString::fromStdString(appId));
        },
        timeout);
}

std::string SwaySession::transcript() const { return sway_ ? sway_->transcript() : std::string(); }

// The keyboard goes before sway because it is sway's client. Both pointers are empty afterwards,
// so the destructor can call this again after a failed start.
void SwaySession::stop() {
    // Closing their input ends the keyboard and sway, and with sway the session bus; what is
    // left of either process group goes after that.
    for (auto* child : {&keyboard_, &sway_}) {
        if (!*child) continue;
        (*child)->closeInput();
        (*child)->waitForExit(std::chrono::seconds(5));
        // Read before reset() destroys the object. The check for a positive value matters: kill
        // with 0 would hit the test's own process group, and -1 would be turned into process 1.
        const pid_t group = (*child)->pid();
        child->reset();
        if (group > 0) ::kill(-group, SIGKILL);
    }
}

} // namespace jotwing::test
