/*
 * Runs a dbus-daemon child and puts its address in DBUS_SESSION_BUS_ADDRESS while the object
 * lives. The constructor forks the daemon and reads one line, the address, from a pipe. Failures
 * are kept in error_ and leave address_ empty; started() and the destructor's restoring of the
 * variable both depend on that. The variable is shared by the whole process, so overlapping
 * sessions must end in reverse order of their start.
 */
#include "support/private_dbus_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace jotwing::test {

namespace {
constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
constexpr auto kStartTimeout = std::chrono::seconds(30);
} // namespace

bool PrivateDbusSession::available() { return ::access(kDaemon, X_OK) == 0; }

PrivateDbusSession::PrivateDbusSession() {
    if (!available()) {
        error_ = std::string(kDaemon) + " is not installed";
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::vector<std::string> args = {kDaemon, "--session", "--nofork", "--nopidfile",
                                     "--print-address=" + std::to_string(fds[1])};
    // These pointers refer to the strings in args, which must stay unchanged until the child has
    // called exec.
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
            ::dup2(devNull, STDERR_FILENO);
        }
        ::setpgid(0, 0);
        ::execv(kDaemon, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (devNull >= 0) ::close(devNull);
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        return;
    }

    // The daemon prints its address once it accepts connections.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    std::string line;
    // The address can come in several reads, so the pieces are joined until a newline shows that
    // it is whole.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error_ = "dbus-daemon did not report an address within 30 s";
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // A timeout or an interrupted poll goes back to the top, where the deadline is checked.
        if (ready <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // End of file comes once the daemon's write end is closed, since the parent has closed its
        // own.
        if (n <= 0) {
            error_ = "dbus-daemon ended before it reported an address";
            break;
        }
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (!error_.empty()) {
        stop();
        return;
    }
    address_ = line.substr(0, line.find('\n'));
    // Copied before setenv replaces the value; an empty optional records that the variable was not
    // set.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previousAddress_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateDbusSession::~PrivateDbusSession() {
    if (!address_.empty()) {
        if (previousAddress_) ::setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    stop();
}

// Asks the daemon to end with SIGTERM, looks every 10 ms for up to 10 s, then kills it. Both paths
// reap the child, so no zombie is left.
void PrivateDbusSession::stop() {
    // Needed before kill: a pid of -1 would signal every process the user may signal, and 0 the
    // test's own process group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (true) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        // waitpid gives 0 while the daemon still runs. An error other than an interruption means
        // there is no child left to wait for.
        if (r == pid_ || (r < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

} // namespace jotwing::test
