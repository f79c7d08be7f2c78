#pragma once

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
    // Writes a temporary file beside `path`, flushes it to disk and renames it over `path`.
    virtual FsStatus writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) = 0;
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
    FsStatus writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) override;
    FsStatus copyFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
    FsStatus removeFile(const std::filesystem::path& path) override;

protected:
    void setRoots(Roots roots) { roots_ = std::move(roots); }

private:
    Roots roots_;
};

} // namespace jotwing
