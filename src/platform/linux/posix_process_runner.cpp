/*
 * Starts a program, blocks until it ends and folds the outcome into one exit code.
 */
#include "platform/linux/posix_process_runner.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace jotwing {

ProcessResult PosixProcessRunner::run(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // Room for the program name and the closing null. The pointers borrow from the parameters,
    // which outlive the call.
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // glibc reports a program that cannot be executed here, not as an exit status of 127.
    const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) return ProcessResult{false, program + ": " + std::strerror(rc), 0};

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return ProcessResult{true, {}, -1}; // the status is lost
    }
    if (WIFEXITED(status)) return ProcessResult{true, {}, WEXITSTATUS(status)};
    // Follows the shell convention: a program killed by SIGKILL (9) yields 137.
    if (WIFSIGNALED(status)) return ProcessResult{true, {}, 128 + WTERMSIG(status)};
    return ProcessResult{true, {}, 128};
}

} // namespace jotwing
