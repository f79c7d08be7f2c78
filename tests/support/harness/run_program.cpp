/*
 * Starts a program found through PATH, discards its output and polls every 2 ms for its end,
 * giving its exit status, or -1 if it cannot start, is ended by a signal or overruns the limit.
 */
#include "support/harness/run_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace jotwing::test {

int runProgram(const std::vector<std::string>& argvIn, int timeoutSeconds) {
    std::vector<std::string> args = argvIn;
    // These pointers refer into the copy in args, which has to live until the spawn call returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (true) {
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child) break;
        // An interrupted wait is tried again; other errors would only repeat, so they end the
        // call.
        if (r < 0 && errno != EINTR) return -1;
        // After the kill, the blocking wait reaps the child so that no zombie stays behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace jotwing::test
