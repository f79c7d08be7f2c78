#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jotwing::test {

// Runs `body` in a forked child and gives its exit status (-1 if it did not exit normally).
inline int inChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Permissions do not stop root, so a child that must meet them gives up root first, taking
// `tree` with it. Call only in a forked child.
inline bool becomeUnprivileged(const std::filesystem::path& tree) {
    if (::geteuid() != 0) return true;
    constexpr uid_t nobody = 65534;
    for (auto it = std::filesystem::recursive_directory_iterator(tree); it != std::filesystem::recursive_directory_iterator();
         ++it)
        if (::lchown(it->path().c_str(), nobody, nobody) != 0) return false;
    if (::lchown(tree.c_str(), nobody, nobody) != 0) return false;
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

} // namespace jotwing::test
