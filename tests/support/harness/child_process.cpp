/*
 * Runs a program with pipes on its standard input and output and collects what it prints as lines.
 * The constructor forks, execs and waits to learn whether the exec worked; on failure `pid_` is -1
 * and `error_` says why. There is no reader thread: output moves from the pipe into `lines_` when
 * a method that waits or looks at lines calls `readAvailable`. `waitForExit` reaps the child and
 * stores its code in `status_`, after which no more signals are sent to that pid.
 */
#include "support/harness/argv_pointers.h"
#include "support/harness/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace jotwing::test {

namespace {

// Follows the shell's convention: a child that exits with 3 gives 3, one killed by SIGKILL (9)
// gives 128 + 9 = 137.
int statusCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

ChildProcess::ChildProcess(Options options) {
    // Keyed by name so that an option replaces the inherited value instead of adding a second
    // entry; an option without a value removes the variable.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : options.environment) {
        if (value) env[name] = *value;
        else env.erase(name);
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);

    // Close-on-exec keeps these ends out of other programs the test starts, where a stray copy
    // would hold back end of file. The `dup2` copies in the child do not carry the flag.
    int outPipe[2];
    int inPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(inPipe, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    // Built before the fork because allocating memory in the child could deadlock if another
    // thread held the allocator's lock.
    auto argv = argvPointers(options.argv);
    auto envp = argvPointers(envStrings);
    const pid_t parent = ::getpid();
    int failure[2]; // carries errno from a failed exec; closed by a successful one
    if (::pipe2(failure, O_CLOEXEC) != 0) failure[0] = failure[1] = -1;

    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        // It dies with the test, also when the test is killed (a timeout), so that it never
        // outlives it holding the test's output.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before `prctl` took effect, its death signal would not come; the
        // changed parent pid reveals that case.
        if (::getppid() != parent) ::_exit(127);
        // Its own process group, so that its children can be ended with it.
        ::setpgid(0, 0);
        ::dup2(inPipe[0], STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        if (options.mergeStandardError) ::dup2(outPipe[1], STDERR_FILENO);
        // A blocked signal mask and ignored signals survive exec, so they are reset here;
        // otherwise the program might not react to the SIGTERM that `stop` sends.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
        ::execvpe(argv[0], argv.data(), envp.data());
        const int error = errno;
        if (failure[1] >= 0) (void)!::write(failure[1], &error, sizeof error);
        ::_exit(127);
    }
    // Saved at once, since the calls to `close` below may change errno.
    const int forkError = errno;
    ::close(outPipe[1]);
    ::close(inPipe[0]);
    // The parent's own write end has to go first, or the read below would not see end of file
    // after a successful exec.
    if (failure[1] >= 0) ::close(failure[1]);
    int execError = pid_ < 0 ? forkError : 0;
    // Blocks until the exec has been decided: success closes the write end and the read returns 0
    // bytes, failure delivers a whole int with the errno.
    if (pid_ > 0 && failure[0] >= 0) {
        ssize_t n;
        do n = ::read(failure[0], &execError, sizeof execError);
        while (n < 0 && errno == EINTR);
        if (n != sizeof execError) execError = 0;
    }
    if (failure[0] >= 0) ::close(failure[0]);
    if (execError != 0) {
        // The child is exiting with 127 at this point; waiting for it avoids a zombie.
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        error_ = options.argv.front() + ": " + std::strerror(execError);
        ::close(outPipe[0]);
        ::close(inPipe[1]);
        return;
    }
    // Reading is made non-blocking because `readAvailable` reads until the pipe is empty and would
    // otherwise hang on its last read.
    out_ = outPipe[0];
    in_ = inPipe[1];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    stop();
    if (out_ >= 0) ::close(out_);
    if (in_ >= 0) ::close(in_);
}

void ChildProcess::stop() {
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGTERM);
    // SIGTERM goes to the child alone and leaves it five seconds to end in order; after that
    // SIGKILL goes to its whole process group.
    if (!waitForExit(std::chrono::seconds(5))) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        waitForExit(std::chrono::seconds(5));
    }
}

// Waits at most `timeoutMs` for output, then takes everything that is there. True means that bytes
// arrived, not that a line was completed.
bool ChildProcess::readAvailable(int timeoutMs) {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0) return false;
    bool any = false;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            partial_.append(buffer, static_cast<std::size_t>(n));
            // Text after the last newline waits in `partial_` for the next read: with "ab" kept
            // and "c\nd" arriving, "abc" becomes a line and "d" stays.
            std::size_t newline;
            while ((newline = partial_.find('\n')) != std::string::npos) {
                lines_.push_back(partial_.substr(0, newline));
                partial_.erase(0, newline + 1);
            }
            continue;
        }
        if (n == 0) {
            // The other end closed: keep a last unterminated line.
            if (!partial_.empty()) lines_.push_back(std::exchange(partial_, {}));
            ::close(out_);
            out_ = -1;
        }
        break;
    }
    return any;
}

// The returned index lets a caller pass index + 1 as `from` to wait for a later match. `checked`
// moves forward only, so a line is tested once per call.
std::optional<std::pair<std::size_t, std::string>> ChildProcess::waitForLine(
    const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout, std::size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t checked = from;
    while (true) {
        for (; checked < lines_.size(); ++checked)
            if (match(lines_[checked])) return std::make_pair(checked, lines_[checked]);
        // The lines already collected are tested before time or end of output is considered, so a
        // match among them is found even with a zero timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        if (out_ < 0) return std::nullopt; // no more output will come
        readAvailable(static_cast<int>(std::min<long long>(left.count(), 200)));
    }
}

// Searches from the first line, so output from before the call counts, and repeating the call
// returns the same line.
std::optional<std::string> ChildProcess::waitForLineContaining(std::string_view text, std::chrono::milliseconds timeout) {
    auto found = waitForLine([&](const std::string& line) { return line.find(text) != std::string::npos; }, timeout);
    if (!found) return std::nullopt;
    return found->second;
}

// The reference is to the live vector: later reads append to it and can invalidate iterators and
// references to its elements.
const std::vector<std::string>& ChildProcess::lines() {
    while (readAvailable(0)) {
    }
    return lines_;
}

bool ChildProcess::hasLineContaining(std::string_view text) {
    for (const auto& line : lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string ChildProcess::transcript() {
    std::string all;
    for (const auto& line : lines()) all += line + "\n";
    return all;
}

bool ChildProcess::writeLine(const std::string& line) {
    if (in_ < 0) return false;
    const std::string data = line + "\n";
    std::size_t written = 0;
    // A pipe may accept just part of the data, so the rest is written from where the last write
    // ended.
    while (written < data.size()) {
        const ssize_t n = ::write(in_, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The child sees end of file on its standard input once no write end remains open; `writeLine`
// returns false from then on.
void ChildProcess::closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

void ChildProcess::signal(int number) const {
    if (pid_ > 0 && !status_) ::kill(pid_, number);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // Stored because a child can be reaped only once; later calls answer from here.
            status_ = statusCode(status);
            lines(); // keep what it wrote last
            return status_;
        }
        if (r < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // Drain its output meanwhile, so that a full pipe cannot keep it from exiting.
        if (!readAvailable(10)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A zero timeout makes a single check, which also reaps a child that has ended. What is tested is
// whether there is a code, so an exit code of 0 counts as ended too.
bool ChildProcess::running() {
    if (status_ || pid_ <= 0) return false;
    return !waitForExit(std::chrono::milliseconds(0));
}

} // namespace jotwing::test
