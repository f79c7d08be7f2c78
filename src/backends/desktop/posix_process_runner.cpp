#include "backends/desktop/posix_process_runner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace jotwing {

namespace {

using Clock = std::chrono::steady_clock;

// After the kill, how long to wait for the program to be gone before leaving it to a reaper.
constexpr std::chrono::milliseconds kKillGrace{2000};

enum class Wait { ended, lost, running };

// Waits until `pid` ends or `deadline` passes. A pidfd wakes the wait the moment the child ends;
// without one (kernels before 5.3) the child is polled every 10 ms.
Wait waitUntil(pid_t pid, int& status, Clock::time_point deadline) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    Wait outcome = Wait::running;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            outcome = Wait::ended;
            break;
        }
        if (r < 0 && errno != EINTR) {
            outcome = Wait::lost;
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return outcome;
}

ProcessResult ended(int status, bool timedOut) {
    if (WIFEXITED(status)) return ProcessResult{true, {}, WEXITSTATUS(status), timedOut};
    if (WIFSIGNALED(status)) return ProcessResult{true, {}, 128 + WTERMSIG(status), timedOut};
    return ProcessResult{true, {}, 128, timedOut};
}

} // namespace

ProcessResult PosixProcessRunner::run(const std::string& program, const std::vector<std::string>& arguments,
                                      std::optional<std::chrono::milliseconds> timeLimit) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    // glibc reports a program that cannot be executed here, not as an exit status of 127.
    const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (rc != 0) return ProcessResult{false, program + ": " + std::strerror(rc), 0};

    int status = 0;
    if (!timeLimit) {
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return ProcessResult{true, {}, -1}; // the status is lost
        }
        return ended(status, false);
    }

    switch (waitUntil(pid, status, Clock::now() + *timeLimit)) {
    case Wait::ended: return ended(status, false);
    case Wait::lost: return ProcessResult{true, {}, -1};
    case Wait::running: break;
    }
    ::kill(-pid, SIGKILL);
    switch (waitUntil(pid, status, Clock::now() + kKillGrace)) {
    case Wait::ended: return ended(status, true);
    case Wait::lost: return ProcessResult{true, {}, -1, true};
    case Wait::running: break;
    }
    // WORKAROUND: a process stuck in the kernel (a dead network mount, say) dies only when the
    // kernel lets it; reap it whenever that is rather than blocking the caller.
    std::thread([pid] {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return ProcessResult{true, {}, -1, true};
}

} // namespace jotwing
