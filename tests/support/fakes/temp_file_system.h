#pragma once

#include "platform/file_system.h"
#include "support/fixtures/temp_dir.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace jotwing::test {

// The real file operations, rooted in a fresh temp directory (data/, config/, home/), with an
// optional fault: while `failWrites` is set, every write, copy and directory creation fails
// with that description (a full disk, for instance).
class TempFileSystem final : public PosixFileSystem {
public:
    TempFileSystem();

    const std::filesystem::path& root() const { return dir_.path(); }
    void failWrites(std::optional<std::string> error) {
        std::lock_guard lock(mutex_);
        fault_ = std::move(error);
    }

    // The numbers the next temporary file names take, before random ones again.
    void scriptTemporaryNumbers(std::deque<std::uint64_t> numbers) {
        std::lock_guard lock(mutex_);
        temporaryNumbers_ = std::move(numbers);
    }

    FsStatus createDirectories(const std::filesystem::path& dir) override;
    FsStatus writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) override;
    FsStatus copyFile(const std::filesystem::path& from, const std::filesystem::path& to) override;

private:
    std::uint64_t nextTemporaryNumber() override;

    std::optional<std::string> fault() const {
        std::lock_guard lock(mutex_);
        return fault_;
    }
    TempDir dir_;
    mutable std::mutex mutex_;
    std::optional<std::string> fault_;
    std::deque<std::uint64_t> temporaryNumbers_;
};

} // namespace jotwing::test
