/*
 * Keeps one token in one file and applies the same character check in both directions, so a token
 * that write() refuses is also ignored by read(). write() adds a newline that read() strips again.
 * Failures come back as an empty result or false, with the reason in the log.
 */
#include "backends/wayland/restore_token_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jotwing {

namespace {

// The space is shut out too. Bytes from 0x80 up fail whichever sign char has: 0xC3 is -61 or 195,
// and both lie outside 0x21 to 0x7e.
bool printable(const std::string& token) {
    if (token.empty() || token.size() > RestoreTokenFile::maxLength) return false;
    for (const char c : token)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

} // namespace

std::filesystem::path RestoreTokenFile::defaultPath(const FileSystem& files) {
    return files.applicationSupportDirectory() / "Jotwing" / "remote-desktop-token";
}

std::optional<std::string> RestoreTokenFile::read() {
    // A missing file is the normal state before the first write and is not logged. A symbolic link
    // goes on to the read, even when exists() denies it.
    if (!files_.exists(path_) && !files_.isSymbolicLink(path_)) return std::nullopt;
    std::string error;
    auto bytes = files_.readRegularFile(path_, &error);
    if (!bytes) {
        log_.error("❌ Cannot read the saved typing permission: " + error);
        return std::nullopt;
    }
    while (!bytes->empty() && (bytes->back() == '\n' || bytes->back() == '\r')) bytes->pop_back();
    if (bytes->empty()) return std::nullopt;
    if (!printable(*bytes)) {
        log_.error("❌ The saved typing permission in " + path_.string() + " is not a token; ignored");
        return std::nullopt;
    }
    return bytes;
}

bool RestoreTokenFile::write(const std::string& token) {
    if (!printable(token)) {
        log_.error("❌ The desktop gave a typing permission that is not a token; not saved");
        return false;
    }
    if (const auto made = files_.createDirectories(path_.parent_path()); !made) {
        log_.error("❌ Cannot save the typing permission: " + made.error);
        return false;
    }
    // The atomic write keeps the mode of the file it replaces: the file is made private first.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open() counts only when it creates the file; fchmod covers one that was
    // there before.
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        // Taken before close(), which may overwrite errno.
        const int e = errno;
        if (fd >= 0) ::close(fd);
        log_.error("❌ Cannot save the typing permission in " + path_.string() + ": " + std::strerror(e));
        return false;
    }
    ::close(fd);
    if (const auto written = files_.writeFileAtomically(path_, token + "\n"); !written) {
        log_.error("❌ Cannot save the typing permission: " + written.error);
        return false;
    }
    return true;
}

void RestoreTokenFile::remove() {
    if (!files_.exists(path_) && !files_.isSymbolicLink(path_)) return;
    if (const auto removed = files_.removeFile(path_); !removed)
        log_.error("❌ Cannot drop the saved typing permission: " + removed.error);
}

} // namespace jotwing
