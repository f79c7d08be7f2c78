/*
 * Runs real file operations under a temporary directory, checking for a scripted fault before
 * handing each change to the POSIX base class. The fault is read as a copy under the mutex, so no
 * lock is held during file work.
 */
#include "support/fakes/temp_file_system.h"

namespace jotwing::test {

namespace {
PosixFileSystem::Roots makeRoots(const std::filesystem::path& root) {
    PosixFileSystem::Roots roots{root / "data", root / "config", root / "home"};
    std::filesystem::create_directories(roots.data);
    std::filesystem::create_directories(roots.config);
    std::filesystem::create_directories(roots.home);
    return roots;
}
} // namespace

// The base is made before dir_ exists, so the roots are set once it does.
TempFileSystem::TempFileSystem() : PosixFileSystem(Roots{}) { setRoots(makeRoots(dir_.path())); }

FsStatus TempFileSystem::createDirectories(const std::filesystem::path& dir) {
    // A directory that already exists needs no write, so it goes through to the base even while
    // the fault is set.
    if (auto f = fault(); f && !isDirectory(dir)) return FsStatus::failure(*f);
    return PosixFileSystem::createDirectories(dir);
}

FsStatus TempFileSystem::writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    if (auto f = fault()) return FsStatus::failure(*f);
    return PosixFileSystem::writeFileAtomically(path, bytes);
}

std::uint64_t TempFileSystem::nextTemporaryNumber() {
    {
        // Scripted numbers are used up front to back: with 7, 7 queued, two calls both get 7, then
        // the base chooses again.
        std::lock_guard lock(mutex_);
        if (!temporaryNumbers_.empty()) {
            const std::uint64_t n = temporaryNumbers_.front();
            temporaryNumbers_.pop_front();
            return n;
        }
    }
    return PosixFileSystem::nextTemporaryNumber();
}

FsStatus TempFileSystem::copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto f = fault()) return FsStatus::failure(*f);
    return PosixFileSystem::copyFile(from, to);
}

} // namespace jotwing::test
