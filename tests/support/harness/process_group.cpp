/*
 * Starts a program as the leader of a new process group and ends the whole group in stop(), which
 * the destructor calls. wait() polls for the exit and keeps the result in status_, since a child
 * can be reaped only once; running() and stop() rely on it. The static run() joins start, wait and
 * end into one call.
 */
#include "support/harness/argv_pointers.h"
#include "support/harness/process_group.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace jotwing::test {

namespace {

// Entries are keyed by the text before the first "=", so an extra "PATH=/x" replaces the inherited
// PATH instead of standing beside it. Among extras with the same name the last one wins.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::map<std::string, std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        entries[entry.substr(0, entry.find('='))] = entry;
    }
    for (const auto& entry : extra) entries[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> out;
    for (auto& [name, entry] : entries) out.push_back(entry);
    return out;
}

} // namespace

ProcessGroup::ProcessGroup(std::vector<std::string> argv, std::vector<std::string> environment, bool quiet) {
    auto env = mergedEnvironment(environment);
    auto args = argvPointers(argv);
    auto envp = argvPointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 stands for a new group numbered like the child's own pid, which lets stop() signal
    // the group as -pid_.
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
}

ProcessGroup::~ProcessGroup() { stop(); }

// Returns -1 when no program was started or a signal ended it. The child is checked before the
// deadline, so a timeout of 0 still makes one check.
std::optional<int> ProcessGroup::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// This check also reaps a program that has ended, and status_ keeps its result for a later wait().
bool ProcessGroup::running() { return pid_ > 0 && !wait(std::chrono::milliseconds(0)); }

void ProcessGroup::stop() {
    // pid_ stays set when the program ends by itself, so stop() still reaches processes it left in
    // the group.
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    if (!wait(std::chrono::seconds(5))) {
        ::kill(-pid_, SIGKILL);
        wait(std::chrono::seconds(5));
    }
    // Whatever the program left behind in its group goes too.
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
}

int ProcessGroup::run(std::vector<std::string> argv, std::vector<std::string> environment,
                      std::chrono::milliseconds timeout) {
    // The child ends with this scope, so a program that overruns the timeout is stopped before -1
    // is returned.
    ProcessGroup child(std::move(argv), std::move(environment));
    if (!child.started()) return -1;
    const auto status = child.wait(timeout);
    return status ? *status : -1;
}

} // namespace jotwing::test
