#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

struct FsStatus {
    bool ok = true;
    std::string error; // a readable description when !ok
    explicit operator bool() const { return ok; }
    static FsStatus failure(std::string why) { return {false, std::move(why)}; }
};

// Directories and the few file operations the system needs. Failures come back as values.
// Callable from any thread.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual std::filesystem::path applicationSupportDirectory() const = 0; // $XDG_DATA_HOME
    virtual std::filesystem::path configDirectory() const = 0;             // $XDG_CONFIG_HOME
    virtual std::filesystem::path homeDirectory() const = 0;

    virtual FsStatus createDirectories(const std::filesystem::path& dir) = 0;
    virtual bool exists(const std::filesystem::path& path) const = 0;
    virtual bool isDirectory(const std::filesystem::path& path) const = 0;
    virtual std::optional<std::string> readFile(const std::filesystem::path& path, std::string* error = nullptr) const = 0;
    // At most the first `maxBytes` bytes of a file; nothing when it cannot be read.
    virtual std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t maxBytes) const = 0;
    // Writes a temporary file beside `path`, flushes it to disk and renames it over `path`.
    virtual FsStatus writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) = 0;
    // Removes the temporary files that writes into `dir` left behind when the process ended in the
    // middle of one; gives how many went. Only files named the way `writeFileAtomically` names
    // its temporary files are touched.
    virtual std::size_t removeLeftoverTemporaryFiles(const std::filesystem::path& dir) = 0;
    virtual FsStatus copyFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual FsStatus removeFile(const std::filesystem::path& path) = 0;
};

// The real file system, with roots taken from the XDG base directory variables
// (or given explicitly, as the tests do).
class PosixFileSystem : public FileSystem {
public:
    struct Roots {
        std::filesystem::path data;
        std::filesystem::path config;
        std::filesystem::path home;
    };
    explicit PosixFileSystem(Roots roots) : roots_(std::move(roots)) {}
    static Roots rootsFromEnvironment();

    std::filesystem::path applicationSupportDirectory() const override { return roots_.data; }
    std::filesystem::path configDirectory() const override { return roots_.config; }
    std::filesystem::path homeDirectory() const override { return roots_.home; }

    FsStatus createDirectories(const std::filesystem::path& dir) override;
    bool exists(const std::filesystem::path& path) const override;
    bool isDirectory(const std::filesystem::path& path) const override;
    std::optional<std::string> readFile(const std::filesystem::path& path, std::string* error = nullptr) const override;
    std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t maxBytes) const override;
    FsStatus writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) override;
    std::size_t removeLeftoverTemporaryFiles(const std::filesystem::path& dir) override;

    // The name of a temporary file of `writeFileAtomically` for `target`, with its number.
    static std::string temporaryName(const std::filesystem::path& target, std::uint64_t number);
    static bool isTemporaryName(std::string_view fileName);
    FsStatus copyFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
    FsStatus removeFile(const std::filesystem::path& path) override;

protected:
    void setRoots(Roots roots) { roots_ = std::move(roots); }
    // The number in the next temporary file's name (random).
    virtual std::uint64_t nextTemporaryNumber();

private:
    Roots roots_;
};

} // namespace jotwing
