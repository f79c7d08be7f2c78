/*
 * Brings up a private KWin: a temporary directory tree, a copy of the binary, a D-Bus session,
 * then the compositor, and waits until it can be used. Each step needs the ones before it, and the
 * first that fails leaves its reason in error_ and ends the constructor; started only looks at
 * that text. Programs started later get the session's socket, runtime directory and bus through
 * their environment.
 */
#include "support/harness/kwin_session.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace jotwing::test {

namespace {

constexpr const char* kKWin = "/usr/bin/kwin_wayland";

// The process id separates test processes, the counter sessions within one: jotwing-kwin-4321-0,
// then jotwing-kwin-4321-1. The counter is atomic, so threads cannot draw the same number.
std::string uniqueSocketName() {
    static std::atomic<int> counter{0};
    return "jotwing-kwin-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

} // namespace

bool KWinSession::available() { return ::access(kKWin, X_OK) == 0 && PrivateDbusSession::available(); }

KWinSession::KWinSession(Options options) {
    namespace fs = std::filesystem;
    if (!available()) {
        error_ = std::string(kKWin) + " or dbus-daemon is not installed (package kwin-wayland, dbus)";
        return;
    }
    dir_ = std::make_unique<TempDir>();
    // KWin gets a home and a runtime directory below root. The runtime one is made 0700, as XDG
    // asks for access by its owner alone.
    const fs::path root = dir_->path();
    std::error_code ec;
    for (const char* sub : {"bin", "runtime", "home/.config", "home/.local/share", "home/.cache"})
        fs::create_directories(root / sub, ec);
    ::chmod((root / "runtime").c_str(), 0700);
    runtimeDir_ = (root / "runtime").string();
    // WORKAROUND: the packaged binary carries a file capability (cap_sys_resource) that a
    // container refuses to exec (EPERM); a plain copy runs. KWin finds its plugins by its own
    // name, so the copy keeps it.
    const fs::path binary = root / "bin" / "kwin_wayland";
    fs::copy_file(kKWin, binary, ec);
    if (ec) {
        error_ = "cannot copy " + std::string(kKWin) + ": " + ec.message();
        return;
    }
    fs::permissions(binary, fs::perms::owner_all, fs::perm_options::replace, ec);

    // The bus comes before KWin, whose environment needs its address.
    bus_ = std::make_unique<PrivateDbusSession>();
    if (!bus_->started()) {
        error_ = "private D-Bus session: " + bus_->error();
        return;
    }
    // KWin receives this name as --socket and creates the socket in XDG_RUNTIME_DIR; socketAccepts
    // joins the same two parts.
    socket_ = uniqueSocketName();
    logFile_ = (root / "kwin.log").string();
    // In the command below, sh takes the binary's path as $0 and KWin's options as $@, so none of
    // them needs quoting. The log's path travels in the environment for the same reason.
    const std::string home = (root / "home").string();
    // KWin's output goes to a file: nobody reads a pipe while the test runs, and a full pipe
    // would stall the compositor. exec keeps the death signal the child process set.
    kwin_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$JOTWING_KWIN_LOG\" 2>&1", binary.string(), "--virtual", "--width",
         std::to_string(options.width), "--height", std::to_string(options.height), "--no-lockscreen", "--socket",
         socket_},
        {{"JOTWING_KWIN_LOG", logFile_},
         {"XDG_RUNTIME_DIR", runtimeDir_},
         {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
         {"HOME", home},
         {"XDG_CONFIG_HOME", home + "/.config"},
         {"XDG_DATA_HOME", home + "/.local/share"},
         {"XDG_CACHE_HOME", home + "/.cache"},
         {"XDG_SESSION_TYPE", "wayland"},
         {"XDG_CURRENT_DESKTOP", "KDE"},
         {"WAYLAND_DISPLAY", std::nullopt},
         {"DISPLAY", std::nullopt},
         {"QT_QPA_PLATFORM", std::nullopt},
         {"KDE_FULL_SESSION", "true"}},
        true});
    // This covers only the start of the shell. If its exec fails, the shell ends and the loop
    // below reports that.
    if (!kwin_->started()) {
        error_ = "kwin_wayland did not start: " + kwin_->error();
        return;
    }
    // Bounded wait on the session coming up: KWin takes a second or two with llvmpipe.
    const auto deadline = std::chrono::steady_clock::now() + options.startTimeout;
    for (;;) {
        // Checked first, so that a KWin that crashes is reported at once with its log instead of
        // after the whole time-out.
        if (!kwin_->running()) {
            error_ = "kwin_wayland ended while starting: " + log();
            return;
        }
        // All three are needed, since the socket may accept connections before the names are on
        // the bus. They are tried before the deadline is looked at, so even a zero time-out gets
        // one attempt.
        if (socketAccepts() && ownsName("org.kde.KWin") && ownsName("org.kde.kglobalaccel")) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            error_ = "KWin did not offer its Wayland socket, org.kde.KWin and org.kde.kglobalaccel within " +
                     std::to_string(options.startTimeout.count()) + " ms: " + log();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Programs end while their display and bus still exist, then KWin, then the bus it uses. The
// temporary directory goes last, with the members, after the processes writing into it.
KWinSession::~KWinSession() {
    programs_.clear();
    kwin_.reset();
    bus_.reset();
}

// A real connection is tried because a socket file alone does not show that anyone is listening.
bool KWinSession::socketAccepts() const {
    const std::string path = runtimeDir_ + "/" + socket_;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address is zeroed and its last byte is left alone, so the path stays null-terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

bool KWinSession::ownsName(const std::string& name) const { return bus_->ownerOf(name).has_value(); }

// Goes through busAddress, which copes with a missing bus, so it can be called even after a start
// that stopped early.
KWinSession::Environment KWinSession::environment() const {
    return {{"WAYLAND_DISPLAY", socket_},
            {"XDG_RUNTIME_DIR", runtimeDir_},
            {"DBUS_SESSION_BUS_ADDRESS", busAddress()},
            {"XDG_SESSION_TYPE", "wayland"},
            {"XDG_CURRENT_DESKTOP", "KDE"},
            {"KDE_FULL_SESSION", "true"},
            {"QT_QPA_PLATFORM", "wayland"},
            {"DISPLAY", std::nullopt}};
}

// The returned reference stays valid while more programs are started: the vector may move its
// pointers, not the processes they own. It ends with the session.
ChildProcess& KWinSession::start(std::vector<std::string> argv, const Environment& extra) {
    auto env = environment();
    env.insert(env.end(), extra.begin(), extra.end()); // later entries win
    programs_.push_back(std::make_unique<ChildProcess>(ChildProcess::Options{std::move(argv), std::move(env), true}));
    return *programs_.back();
}

// Reads the file anew on each call, so it also works while KWin is still writing.
std::string KWinSession::log() const {
    std::ifstream in(logFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace jotwing::test
