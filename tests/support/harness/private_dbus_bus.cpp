/*
 * Starts a dbus-daemon child that listens on a socket in a temp directory and learns its address
 * through a pipe. The constructor writes the configuration, forks, then reads the pipe until a
 * whole line has come, the daemon has ended or the time is up. A failure on the way leaves its
 * reason in failure_ and no address. The destructor and a failed wait both end the child through
 * stop().
 */
#include "support/harness/end_child.h"
#include "support/harness/private_dbus_bus.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jotwing::test {

namespace {
constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
// The failure text in the constructor spells out the 30 s, so the two change together.
constexpr auto kStartTimeout = std::chrono::seconds(30);
} // namespace

bool PrivateDbusBus::available() { return ::access(kDaemon, X_OK) == 0; }

PrivateDbusBus::PrivateDbusBus(bool everyUser) {
    if (!available()) {
        failure_ = std::string(kDaemon) + " is not installed";
        return;
    }
    if (everyUser) ::chmod(dir_.path().c_str(), 0755); // the socket inside must be reachable
    const auto config = dir_.path() / "bus.conf";
    {
        // The block closes the stream, so the whole text is on disk before the daemon reads it.
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path="
            << (dir_.path() / "bus").string()
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
            << (everyUser ? "    <allow user=\"*\"/>\n" : "")
            << "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }
    int fds[2];
    // Both ends close on exec, so no other program started meanwhile keeps a copy; the child
    // clears the flag on its write end alone.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::vector<std::string> args = {kDaemon, "--nofork", "--config-file=" + config.string(),
                                     "--print-address=" + std::to_string(fds[1])};
    // The pointers refer into args, which must stay unchanged until the exec.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    pid_ = ::fork();
    if (pid_ == 0) {
        ::fcntl(fds[1], F_SETFD, 0);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO); // its notes on resource limits; a failed start shows as no address
        }
        ::setpgid(0, 0);
        ::execv(kDaemon, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // With the write end closed here, the daemon's exit shows as end of file in the loop below.
    if (devNull >= 0) ::close(devNull);
    if (pid_ < 0) {
        failure_ = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        return;
    }

    // The daemon prints its address once it accepts connections.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    std::string line;
    while (line.empty() || line.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            failure_ = "dbus-daemon did not print its address within 30 s";
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        // A timeout or an interrupted poll goes back to the deadline check, which decides whether
        // to give up.
        if (ready <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure_ = "dbus-daemon ended before it printed its address";
            break;
        }
        // The address may come in pieces, so they are joined until the newline arrives.
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (!failure_.empty()) {
        stop();
        return;
    }
    line.pop_back();
    address_ = line;
}

PrivateDbusBus::~PrivateDbusBus() { stop(); }

// Setting pid_ to -1 keeps the destructor from naming an ended process again after a failed start.
void PrivateDbusBus::stop() {
    endChild(pid_);
    pid_ = -1;
}

} // namespace jotwing::test
