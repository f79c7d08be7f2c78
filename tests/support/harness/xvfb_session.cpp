/*
 * Runs an Xvfb process and points DISPLAY at it for as long as the object lives. The constructor
 * forks the server, reads the display number from a pipe, then tries the display's socket until it
 * connects; one deadline covers both waits. A failed step leaves its reason in error_ and display_
 * empty, and the destructor checks display_ before it touches DISPLAY. DISPLAY belongs to the
 * whole process, so overlapping sessions must end in reverse order of their start for the first
 * value to come back.
 */
#include "support/harness/end_child.h"
#include "support/harness/xvfb_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace jotwing::test {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr auto kStartTimeout = std::chrono::seconds(30);

bool acceptsConnections(const std::string& number) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zeroed struct and the limit of one byte less than the array keep the path
    // null-terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool XvfbSession::available() { return ::access(kXvfb, X_OK) == 0; }

XvfbSession::XvfbSession(const std::string& screen, const std::vector<std::string>& extraArguments) {
    if (!available()) {
        error_ = std::string(kXvfb) + " is not installed";
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    const std::string fdText = std::to_string(fds[1]);
    // -noreset: by default the server resets whenever its last client leaves, and refuses
    // connections meanwhile; tests open and close clients all the time.
    std::vector<std::string> args = {kXvfb, "-displayfd", fdText, "-nolisten", "tcp", "-noreset", "-screen", "0", screen};
    args.insert(args.end(), extraArguments.begin(), extraArguments.end());
    // argv points into the strings of args, so args must not change from here until exec. Both are
    // built before the fork because the child may not allocate memory.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        // It dies with the test, also when the test is killed (a timeout).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come, so a changed
        // parent ends the child here.
        if (::getppid() != parent) ::_exit(127);
        ::fcntl(fds[1], F_SETFD, 0);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::setpgid(0, 0);
        ::execv(kXvfb, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (devNull >= 0) ::close(devNull);
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        return;
    }

    // Xvfb writes its display number once it accepts connections.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    std::string number;
    bool done = false;
    while (!done) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Stopping at zero also keeps a negative timeout away from poll, which would wait without
        // limit.
        if (left.count() <= 0) {
            error_ = "Xvfb did not report a display within 30 s";
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 means the write end is closed everywhere: the parent closed its copy after
        // the fork, so the server's is gone too.
        if (n <= 0) {
            error_ = "Xvfb ended before it reported a display";
            break;
        }
        // The number may arrive in pieces: "9" and then "9\n" give 99. Only the newline ends the
        // loop.
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') done = true;
            else if (buf[i] >= '0' && buf[i] <= '9') number += buf[i];
        }
    }
    ::close(fds[0]);
    if (error_.empty() && number.empty()) error_ = "Xvfb reported no display number";
    // For number 99 this tries /tmp/.X11-unix/X99 every 20 ms, within what is left of the same
    // deadline.
    while (error_.empty() && !acceptsConnections(number)) {
        if (std::chrono::steady_clock::now() > deadline) error_ = "Xvfb :" + number + " does not accept connections";
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!error_.empty()) {
        stop();
        return;
    }
    display_ = ":" + number;
    // The old value is copied before setenv replaces it. An unset DISPLAY leaves the optional
    // empty, so the destructor unsets it again.
    if (const char* old = std::getenv("DISPLAY")) previousDisplay_ = old;
    ::setenv("DISPLAY", display_.c_str(), 1);
}

XvfbSession::~XvfbSession() {
    if (!display_.empty()) {
        if (previousDisplay_) ::setenv("DISPLAY", previousDisplay_->c_str(), 1);
        else ::unsetenv("DISPLAY");
    }
    stop();
}

// Runs twice when the start fails after the fork: from the constructor and again from the
// destructor, by then with pid_ at -1.
void XvfbSession::stop() {
    endChild(pid_);
    pid_ = -1;
}

} // namespace jotwing::test
