#pragma once

#include <chrono>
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
    bool targetExists = false; // failed because the name asked for is taken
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
    // Whether `path` itself is a symbolic link (dangling or not).
    virtual bool isSymbolicLink(const std::filesystem::path& path) const = 0;
    virtual std::optional<std::string> readFile(const std::filesystem::path& path, std::string* error = nullptr) const = 0;
    // The content of a regular file, never read through a symbolic link: a link, a directory or a
    // device in its place is an error.
    virtual std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::string* error) const = 0;
    // At most the first `maxBytes` bytes of a regular file (not through a symbolic link); nothing
    // when it cannot be read.
    virtual std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t maxBytes) const = 0;
    // Writes a temporary file beside `path`, flushes it to disk and renames it over `path`. A file
    // it replaces keeps its permissions.
    virtual FsStatus writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) = 0;
    // Removes the temporary files and directories that this application's writes into `dir` left
    // behind when a process ended in the middle of one, once they are a few minutes old; gives
    // how many went. Only names that carry the application's id and a random token are touched,
    // so a user's own files never are.
    virtual std::size_t removeLeftoverTemporaryFiles(const std::filesystem::path& dir) = 0;
    virtual FsStatus copyFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual FsStatus removeFile(const std::filesystem::path& path) = 0;

    // A new directory inside `parent` that only this user can enter, under a temporary name of
    // this application; nothing when it cannot be made.
    virtual std::optional<std::filesystem::path> makePrivateDirectory(const std::filesystem::path& parent,
                                                                      std::string* error) = 0;
    // Moves `from` to `to` within one file system, never replacing anything at `to` (a file, a
    // directory or a symbolic link): then it fails with `targetExists`.
    virtual FsStatus moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Removes a directory of ours and the files directly inside it.
    virtual FsStatus removePrivateDirectory(const std::filesystem::path& dir) = 0;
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
    bool isSymbolicLink(const std::filesystem::path& path) const override;
    std::optional<std::string> readFile(const std::filesystem::path& path, std::string* error = nullptr) const override;
    std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::string* error) const override;
    std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t maxBytes) const override;
    FsStatus writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) override;
    std::size_t removeLeftoverTemporaryFiles(const std::filesystem::path& dir) override;
    FsStatus copyFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
    FsStatus removeFile(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> makePrivateDirectory(const std::filesystem::path& parent,
                                                              std::string* error) override;
    FsStatus moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) override;
    FsStatus removePrivateDirectory(const std::filesystem::path& dir) override;

    // What marks a temporary name as ours: the application's id.
    static std::string temporaryTag();
    // The name of a temporary file of `writeFileAtomically` for `target`, with its random token:
    // ".<target name>.<application id>-<16 hex digits>.tmp".
    static std::string temporaryName(const std::filesystem::path& target, std::uint64_t token);
    static bool isTemporaryName(std::string_view fileName);
    // A directory of `makePrivateDirectory`: ".<application id>-" and six random letters or digits.
    static bool isTemporaryDirectoryName(std::string_view fileName);
    // How old a temporary file must be before `removeLeftoverTemporaryFiles` takes it for a
    // leftover: no write of ours takes that long.
    static constexpr std::chrono::minutes leftoverAge{5};

protected:
    void setRoots(Roots roots) { roots_ = std::move(roots); }
    // The token in the next temporary file's name (random).
    virtual std::uint64_t nextTemporaryNumber();

private:
    Roots roots_;
};

} // namespace jotwing
