#include "platform/file_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace jotwing {

namespace fs = std::filesystem;

namespace {

std::string errnoText(const std::string& what, const fs::path& path, int err) {
    return what + " " + path.string() + ": " + std::strerror(err);
}

fs::path envDir(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    // The XDG rules ignore relative paths.
    if (value && *value && fs::path(value).is_absolute()) return fs::path(value);
    return fallback;
}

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

} // namespace

PosixFileSystem::Roots PosixFileSystem::rootsFromEnvironment() {
    const char* homeEnv = std::getenv("HOME");
    const fs::path home = (homeEnv && *homeEnv) ? fs::path(homeEnv) : fs::path("/");
    return Roots{envDir("XDG_DATA_HOME", home / ".local" / "share"), envDir("XDG_CONFIG_HOME", home / ".config"), home};
}

FsStatus PosixFileSystem::createDirectories(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return FsStatus::failure("cannot create " + dir.string() + ": " + ec.message());
    if (!fs::is_directory(dir, ec)) return FsStatus::failure("not a directory: " + dir.string());
    return {};
}

bool PosixFileSystem::exists(const fs::path& path) const {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool PosixFileSystem::isDirectory(const fs::path& path) const {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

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
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(maxBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string PosixFileSystem::temporaryName(const fs::path& target, std::uint64_t number) {
    return "." + target.filename().string() + "." + std::to_string(number) + ".tmp";
}

bool PosixFileSystem::isTemporaryName(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < 1 + suffix.size() || name.front() != '.' || !name.ends_with(suffix)) return false;
    name = name.substr(1, name.size() - 1 - suffix.size());
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view digits = name.substr(dot + 1);
    if (digits.empty() || digits.size() > 20) return false;
    for (const char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

std::uint64_t PosixFileSystem::nextTemporaryNumber() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return rng() % 1000000;
}

FsStatus PosixFileSystem::writeFileAtomically(const fs::path& path, std::string_view bytes) {
    // A name can clash with a file left by a crash (or with a concurrent writer): try others.
    constexpr int kAttempts = 100;
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
        temp = path.parent_path() / temporaryName(path, nextTemporaryNumber());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return FsStatus::failure(errnoText("cannot create", temp, errno));
    }
    if (fd < 0) return FsStatus::failure(errnoText("cannot create", temp, EEXIST));
    FsStatus status = writeAll(fd, bytes, temp);
    if (status && ::fsync(fd) != 0) status = FsStatus::failure(errnoText("cannot flush", temp, errno));
    if (::close(fd) != 0 && status) status = FsStatus::failure(errnoText("cannot close", temp, errno));
    if (status && ::rename(temp.c_str(), path.c_str()) != 0) status = FsStatus::failure(errnoText("cannot rename", temp, errno));
    if (!status) {
        ::unlink(temp.c_str());
        return status;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (!isTemporaryName(p.filename().string())) continue;
        std::error_code statError;
        if (it->symlink_status(statError).type() != fs::file_type::regular || statError) continue;
        std::error_code removeError;
        if (fs::remove(p, removeError)) ++removed;
    }
    return removed;
}

FsStatus PosixFileSystem::copyFile(const fs::path& from, const fs::path& to) {
    std::string error;
    auto bytes = readFile(from, &error);
    if (!bytes) return FsStatus::failure(error);
    return writeFileAtomically(to, *bytes);
}

FsStatus PosixFileSystem::removeFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::remove(path, ec) && ec) return FsStatus::failure("cannot remove " + path.string() + ": " + ec.message());
    return {};
}

} // namespace jotwing
