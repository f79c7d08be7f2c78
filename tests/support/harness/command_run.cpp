/*
 * Starts a program with its three standard streams on pipes, feeds it the given input and collects
 * both outputs until it ends or its time runs out. The constructor only spawns, so several
 * commands can run side by side; finish moves the data, reaps the child and fills the result. The
 * time-out counts from construction, so time spent before finish is called uses it up. Failures
 * land in the result's error text.
 */
#include "support/harness/argv_pointers.h"
#include "support/harness/command_run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace jotwing::test {

// Standard output is given whole, standard error only up to its first 4000 bytes.
std::string CommandRun::describe() const {
    return "exit " + std::to_string(exitCode) + (error.empty() ? "" : " (" + error + ")") + "\n--- stdout\n" + out +
           "--- stderr\n" + err.substr(0, 4000);
}

namespace {

// Inherited entries that the options name are left out first, then the named ones with a value are
// appended. With A=1 inherited, {A, "2"} gives A=2, and {A, nothing} leaves no A at all.
std::vector<std::string> environmentWith(const CommandOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const auto& [key, value] : options.environment) changed = changed || key == name;
        if (!changed) env.push_back(entry);
    }
    for (const auto& [key, value] : options.environment)
        if (value) env.push_back(key + "=" + *value);
    return env;
}

} // namespace

StartedCommand::StartedCommand(const std::vector<std::string>& argv, const CommandOptions& options)
    : options_(options), started_(std::chrono::steady_clock::now()) {
    // A child that ends before it has read its input must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    // Close-on-exec keeps these ends out of other children started meanwhile; a stray copy of
    // in[1] would keep this child from seeing end of file. The dup2 actions below make copies
    // without the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        result_.error = std::string("pipe: ") + std::strerror(errno);
        finished_ = true;
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environmentWith(options_);
    auto argp = argvPointers(args);
    auto envp = argvPointers(env);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    // The child's ends are closed here too: while this process held out[1] or err[1], reading in
    // finish could not reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    // posix_spawnp returns the error number instead of setting errno. With finished_ set, finish
    // and the destructor do not wait for a child that does not exist.
    if (rc != 0) {
        result_.error = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        finished_ = true;
        return;
    }
    pid_ = pid;
    ::fcntl(in_, F_SETFL, O_NONBLOCK);
    // With nothing to send, the child gets end of file at once.
    if (options_.input.empty()) {
        ::close(in_);
        in_ = -1;
    }
}

// Without an earlier finish, this waits for the child, up to the time-out, and reaps it.
StartedCommand::~StartedCommand() {
    if (!finished_) finish();
    for (int fd : {in_, out_, err_})
        if (fd >= 0) ::close(fd);
}

// A second call returns the stored result. Started at 0 s with a 30 s time-out and called at 10 s,
// it has 20 s left.
CommandRun StartedCommand::finish() {
    if (finished_) return result_;
    finished_ = true;
    std::size_t written = 0;
    const auto deadline = started_ + options_.timeout;
    // Runs until both outputs reach end of file, not until the child exits. Both are polled
    // together, so a child filling one pipe is not stuck while the other is read.
    while (out_ >= 0 || err_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[3];
        int n = 0;
        for (int fd : {out_, err_}) {
            if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
        }
        if (in_ >= 0) fds[n++] = {in_, POLLOUT, 0};
        // An interrupted poll leaves revents at 0, so the pass handles nothing and the time left
        // is worked out again.
        if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_) {
                const ssize_t w = ::write(in_, options_.input.data() + written, options_.input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // The pipe is non-blocking, so a write may take only part: after 65536 of 200000
                // bytes the next starts at offset 65536. EAGAIN means try later; another error,
                // such as a closed reader, drops the rest.
                if ((w < 0 && errno != EAGAIN) || written == options_.input.size()) {
                    ::close(in_);
                    in_ = -1;
                }
                continue;
            }
            char buffer[65536];
            const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            std::string& into = fds[i].fd == out_ ? result_.out : result_.err;
            if (r > 0) {
                into.append(buffer, static_cast<std::size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                (fds[i].fd == out_ ? out_ : err_) = -1;
            }
        }
    }
    // Closed before the wait, so that a child still reading its input sees end of file and can
    // end.
    if (in_ >= 0) {
        ::close(in_);
        in_ = -1;
    }
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0) {
        // Wait for the exit itself, bounded by what is left of the time-out.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A pidfd becomes readable when the process ends, which gives the bounded wait that
        // waitpid lacks. The time is clamped to 0 because poll takes a negative one as forever.
        if (pidfd >= 0) {
            pollfd exited{pidfd, POLLIN, 0};
            ::poll(&exited, 1, static_cast<int>(std::max<long long>(0, left.count())));
            ::close(pidfd);
        }
        done = ::waitpid(pid_, &status, WNOHANG);
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            result_.error = "did not end within the time-out; killed";
            return result_;
        }
    }
    // An exit status of 3 gives exitCode 3; after a signal exitCode keeps its initial -1.
    if (done == pid_ && WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
    else result_.error = "ended by a signal";
    return result_;
}

CommandRun runCommand(const std::vector<std::string>& argv, const CommandOptions& options) {
    StartedCommand command(argv, options);
    return command.finish();
}

} // namespace jotwing::test
