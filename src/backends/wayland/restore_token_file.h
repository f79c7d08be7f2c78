#pragma once

#include "backends/wayland/restore_token_store.h"
#include "base/log.h"
#include "platform/file_system.h"

#include <filesystem>
#include <optional>
#include <string>

namespace jotwing {

// The restore token in a file only its user can read (mode 0600), replaced atomically and never
// read through a symbolic link. A token is printable ASCII; anything else in the file is ignored,
// with a log line. The token itself is never logged. One thread at a time.
class RestoreTokenFile final : public RestoreTokenStore {
public:
    static constexpr std::size_t maxLength = 1024;

    RestoreTokenFile(FileSystem& files, std::filesystem::path path, Log& log)
        : files_(files), path_(std::move(path)), log_(log) {}
    // $XDG_DATA_HOME/Jotwing/remote-desktop-token
    static std::filesystem::path defaultPath(const FileSystem& files);

    std::optional<std::string> read() override;
    bool write(const std::string& token) override;
    void remove() override;

    const std::filesystem::path& path() const { return path_; }

private:
    FileSystem& files_;
    const std::filesystem::path path_;
    Log& log_;
};

} // namespace jotwing
