/*
 * Carries out file operations with POSIX calls and std::filesystem and returns failures as values.
 * Writes go to a temporary file beside the target, which is flushed and then renamed over it, so a
 * reader finds either the old content or the new. The functions that build temporary names and
 * those that recognise them share one tag and must change together, because the cleanup deletes
 * whatever they recognise once it is old enough. Reads of regular files and of file starts share
 * one guarded open and one read loop.
 */
#include "platform/file_system.h"

#include "base/bundle_info.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace jotwing {

namespace fs = std::filesystem;

namespace {

// Callers pass `err` explicitly, because building the strings here could change errno.
std::string errnoText(const std::string& what, const fs::path& path, int err) {
    return what + " " + path.string() + ": " + std::strerror(err);
}

// An unset, empty or relative variable gives the fallback.
fs::path envDir(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    // The XDG rules ignore relative paths.
    if (value && *value && fs::path(value).is_absolute()) return fs::path(value);
    return fallback;
}

// A single write may take only part of the bytes, so the loop advances by what was accepted until
// nothing is left. An interrupted call is repeated; empty input succeeds without a write.
FsStatus writeAll(int fd, std::string_view bytes, const fs::path& path) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FsStatus::failure(errnoText("cannot write", path, errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

// Reads an open file to its end.
std::optional<std::string> readAll(int fd, const fs::path& path, std::size_t maxBytes, std::string* error) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < maxBytes) {
        // Never asks for more than the limit still allows: with `maxBytes` 100000 and a first read
        // of 65536, the second asks for at most 34464. A limit of 0 gives an empty string without
        // reading.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errnoText("cannot read", path, errno);
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// A regular file opened for reading, never through a symbolic link; -1 and the reason otherwise.
// O_NONBLOCK: a FIFO in the file's place must not hang the open.
int openRegularFile(const fs::path& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno == ELOOP ? "cannot read " + path.string() + ": it is a symbolic link"
                                           : errnoText("cannot read", path, errno);
        return -1;
    }
    struct stat st {};
    // Checks the open descriptor, not the path, so the file examined is the very one that will be
    // read, even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = "cannot read " + path.string() + ": not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Older than the leftover age, by its modification time.
bool isOld(const struct stat& st) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds, compared strictly: an age of 300 is not yet old, 301 is. A modification time
    // in the future gives a negative age and counts as new.
    const auto age = std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec);
    return age > PosixFileSystem::leftoverAge;
}

} // namespace

PosixFileSystem::Roots PosixFileSystem::rootsFromEnvironment() {
    const char* homeEnv = std::getenv("HOME");
    // Without a usable HOME the fallbacks hang off the root, for example "/.local/share".
    const fs::path home = (homeEnv && *homeEnv) ? fs::path(homeEnv) : fs::path("/");
    return Roots{envDir("XDG_DATA_HOME", home / ".local" / "share"), envDir("XDG_CONFIG_HOME", home / ".config"), home};
}

FsStatus PosixFileSystem::createDirectories(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return FsStatus::failure("cannot create " + dir.string() + ": " + ec.message());
    // A directory that already exists is no error above. This check follows links, so a symbolic
    // link to a directory passes.
    if (!fs::is_directory(dir, ec)) return FsStatus::failure("not a directory: " + dir.string());
    return {};
}

// Follows symbolic links, so a dangling one does not exist here; a path that cannot be examined
// counts as absent too.
bool PosixFileSystem::exists(const fs::path& path) const {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool PosixFileSystem::isDirectory(const fs::path& path) const {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool PosixFileSystem::isSymbolicLink(const fs::path& path) const {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> PosixFileSystem::readRegularFile(const fs::path& path, std::string* error) const {
    const int fd = openRegularFile(path, error);
    if (fd < 0) return std::nullopt;
    auto bytes = readAll(fd, path, std::string().max_size(), error);
    ::close(fd);
    return bytes;
}

// Unlike `readRegularFile`, this follows symbolic links.
std::optional<std::string> PosixFileSystem::readFile(const fs::path& path, std::string* error) const {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = errnoText("cannot read", path, errno);
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

std::optional<std::string> PosixFileSystem::readFileStart(const fs::path& path, std::size_t maxBytes) const {
    const int fd = openRegularFile(path, nullptr);
    if (fd < 0) return std::nullopt;
    auto bytes = readAll(fd, path, maxBytes, nullptr);
    ::close(fd);
    return bytes;
}

std::string PosixFileSystem::temporaryTag() {
    // Built on the first call and then reused; the language makes that initialisation safe when
    // threads race to it.
    static const std::string tag = BundleInfo::compiledIn().identifier;
    return tag;
}

std::string PosixFileSystem::temporaryName(const fs::path& target, std::uint64_t token) {
    // Sixteen digits and the terminating zero. Zero padding keeps the length fixed, as
    // `isTemporaryName` requires: token 255 becomes "00000000000000ff".
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(token));
    return "." + target.filename().string() + "." + temporaryTag() + "-" + hex + ".tmp";
}

bool PosixFileSystem::isTemporaryName(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t tokenLength = 16;
    const std::string marker = "." + temporaryTag() + "-";
    // A leading dot, at least one character of the target's name, the marker, the token, ".tmp".
    if (name.size() < 2 + marker.size() + tokenLength + suffix.size() || name.front() != '.' || !name.ends_with(suffix))
        return false;
    // The length check above keeps this subtraction from wrapping. In a name of 50 characters the
    // token starts at 50 - 4 - 16 = 30, and the marker must end right before it. Reading from the
    // end lets the target's own name contain dots or dashes.
    const std::size_t token = name.size() - suffix.size() - tokenLength;
    for (std::size_t i = token; i < token + tokenLength; ++i)
        if (!isHexDigit(name[i])) return false;
    return name.substr(token - marker.size(), marker.size()) == marker;
}

bool PosixFileSystem::isTemporaryDirectoryName(std::string_view name) {
    const std::string prefix = "." + temporaryTag() + "-";
    // The 6 matches the six X that `makePrivateDirectory` hands to mkdtemp.
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size()))
        if (!isAlnum(c)) return false;
    return true;
}

std::uint64_t PosixFileSystem::nextTemporaryNumber() {
    // One generator per thread, so concurrent writers need no lock.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return rng();
}

FsStatus PosixFileSystem::writeFileAtomically(const fs::path& path, std::string_view bytes) {
    // The file it replaces keeps its permissions (a daily note made private stays private).
    std::optional<mode_t> keptMode;
    // lstat looks at the name itself: a symbolic link there passes on no mode, and the rename
    // below replaces the link, not its destination.
    if (struct stat st {}; ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) keptMode = st.st_mode & 07777;

    // A name can clash with a file left by a crash (or with a concurrent writer): try others.
    constexpr int kAttempts = 100;
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
        temp = path.parent_path() / temporaryName(path, nextTemporaryNumber());
        // O_EXCL makes the open fail with EEXIST rather than reuse an existing file. Only that
        // error leads to another name; others end the write at once.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return FsStatus::failure(errnoText("cannot create", temp, errno));
    }
    if (fd < 0) return FsStatus::failure(errnoText("cannot create", temp, EEXIST));
    FsStatus status;
    // Done while the file is still empty, so private content is never written under wider
    // permissions. Unlike the mode given to open, fchmod is not narrowed by the umask.
    if (keptMode && ::fchmod(fd, *keptMode) != 0)
        status = FsStatus::failure(errnoText("cannot keep the permissions of", path, errno));
    if (status) status = writeAll(fd, bytes, temp);
    // Must come before the rename; otherwise a crash could leave the final name on content that
    // never reached the disk.
    if (status && ::fsync(fd) != 0) status = FsStatus::failure(errnoText("cannot flush", temp, errno));
    // The close runs even after an earlier failure, whose message is then kept.
    if (::close(fd) != 0 && status) status = FsStatus::failure(errnoText("cannot close", temp, errno));
    if (status && ::rename(temp.c_str(), path.c_str()) != 0) status = FsStatus::failure(errnoText("cannot rename", temp, errno));
    if (!status) {
        ::unlink(temp.c_str());
        return status;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place, so a directory that cannot be opened does not turn the
    // result into a failure.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

std::size_t PosixFileSystem::removeLeftoverTemporaryFiles(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    std::size_t removed = 0;
    // A directory that cannot be listed ends the loop, and the count so far is returned.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        const bool file = isTemporaryName(name);
        if (!file && !isTemporaryDirectoryName(name)) continue;
        // Another process may be writing it right now: only an old one is a leftover.
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !isOld(st)) continue;
        // The kind of entry must match the kind of name, so a directory with a temporary file's
        // name stays.
        if (file && S_ISREG(st.st_mode) && ::unlink(p.c_str()) == 0) ++removed;
        else if (!file && S_ISDIR(st.st_mode) && removePrivateDirectory(p)) ++removed;
    }
    return removed;
}

std::optional<fs::path> PosixFileSystem::makePrivateDirectory(const fs::path& parent, std::string* error) {
    // mkdtemp overwrites the six X in this string, which then holds the path actually created.
    std::string name = (parent / ("." + temporaryTag() + "-XXXXXX")).string();
    if (!::mkdtemp(name.data())) { // mode 0700
        if (error) *error = errnoText("cannot create a directory in", parent, errno);
        return std::nullopt;
    }
    return fs::path(name);
}

FsStatus PosixFileSystem::moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    auto taken = [&] {
        FsStatus status = FsStatus::failure(errnoText("cannot move into", to, EEXIST));
        status.targetExists = true;
        return status;
    };
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno == EEXIST) return taken();
    // EINVAL and ENOSYS mean the flag or the call is unsupported and lead to the fallback;
    // anything else, such as a move across file systems, is final.
    if (errno != EINVAL && errno != ENOSYS) return FsStatus::failure(errnoText("cannot move " + from.string() + " to", to, errno));
    // A file system without the no-replace rename: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return taken();
        return FsStatus::failure(errnoText("cannot move " + from.string() + " to", to, errno));
    }
    ::unlink(from.c_str());
    // Between link and unlink the file briefly has both names.
    return {};
}

FsStatus PosixFileSystem::removePrivateDirectory(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // A file already gone is fine. A subdirectory cannot be unlinked, so it stops the removal
        // with an error.
        if (::unlink(it->path().c_str()) != 0 && errno != ENOENT)
            return FsStatus::failure(errnoText("cannot remove", it->path(), errno));
    }
    if (ec) return FsStatus::failure("cannot list " + dir.string() + ": " + ec.message());
    if (::rmdir(dir.c_str()) != 0) return FsStatus::failure(errnoText("cannot remove", dir, errno));
    return {};
}

// Holds the whole content in memory. The source's permissions are not copied; an existing target
// keeps its own.
FsStatus PosixFileSystem::copyFile(const fs::path& from, const fs::path& to) {
    std::string error;
    auto bytes = readFile(from, &error);
    if (!bytes) return FsStatus::failure(error);
    return writeFileAtomically(to, *bytes);
}

FsStatus PosixFileSystem::removeFile(const fs::path& path) {
    std::error_code ec;
    // `remove` returns false without an error when nothing was there, so a missing file counts as
    // success.
    if (!fs::remove(path, ec) && ec) return FsStatus::failure("cannot remove " + path.string() + ": " + ec.message());
    return {};
}

} // namespace jotwing
