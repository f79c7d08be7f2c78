#include "backends/desktop/notes_folder_writer.h"

#include "base/utf8.h"
#include "base/visible_text.h"
#include "stores/daily_log_entry.h"

#include <unicode/uchar.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace jotwing {

namespace fs = std::filesystem;

namespace {

bool isControl(UChar32 cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// Characters that show nothing of their own: direction marks and overrides, zero-width spaces and
// joiners, soft hyphens, fillers, variation selectors (Default_Ignorable_Code_Point).
bool isInvisible(UChar32 cp) { return u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT); }

// A zero-width joiner or a variation selector, which shape the visible character before them
// (an emoji sequence); they stay where they follow one.
bool shapesThePrevious(UChar32 cp) {
    return cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// Link targets: everything but the unreserved characters is percent-encoded.
std::string percentEncode(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string escapeAltText(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == '\\' || c == '[' || c == ']') out += '\\';
        out += c;
    }
    return out;
}

void endWithNewline(std::string& s) {
    if (!s.empty() && s.back() != '\n') s += '\n';
}

// Every writer of ours (the application, `jotwing capture`) holds the folder's lock while it
// picks a free name or reads the daily note and replaces it, so that none overwrites another's
// note or entry. An advisory lock on the directory itself: no file of ours in the user's folder.
// Where the folder cannot be locked (a file system without locks) the write goes ahead unlocked.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        int rc;
        do {
            rc = ::flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

NotesFolderWriter::NotesFolderWriter(FileSystem& files, Log& log, fs::path baseFolder)
    : files_(files), log_(log), baseFolder_(std::move(baseFolder)) {}

NotesFolderWriter::NotesFolderWriter(FileSystem& files, Log& log, std::function<fs::path()> folder)
    : files_(files), log_(log), folder_(std::move(folder)) {}

std::string NotesFolderWriter::safeName(std::string_view text, std::string_view fallback, std::size_t maxBytes) {
    const std::size_t lineEnd = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, lineEnd);

    const icu::UnicodeString in = fromUtf8(line); // invalid bytes become U+FFFD
    icu::UnicodeString mapped;
    bool afterVisible = false;
    for (int32_t i = 0; i < in.length();) {
        UChar32 cp = in.char32At(i);
        i += U16_LENGTH(cp);
        if (cp == '/' || cp == '\\') cp = '-';
        else if (isControl(cp)) cp = ' ';
        if (isInvisible(cp)) {
            if (afterVisible && shapesThePrevious(cp)) mapped.append(cp);
            continue;
        }
        // No leading dot (hidden files, "." and ".."), no leading white space.
        if (mapped.isEmpty() && (cp == '.' || u_isUWhiteSpace(cp))) continue;
        afterVisible = !u_isUWhiteSpace(cp);
        mapped.append(cp);
    }
    std::string cleaned = toUtf8(mapped);

    if (cleaned.size() > maxBytes) {
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(cleaned[cut]) & 0xC0) == 0x80) --cut;
        cleaned.resize(cut);
    }
    // No trailing white space (nor a joiner left behind by the cut).
    icu::UnicodeString trimmed = fromUtf8(cleaned);
    while (!trimmed.isEmpty()) {
        const UChar32 last = trimmed.char32At(trimmed.length() - 1);
        if (!u_isUWhiteSpace(last) && last != 0x200D) break;
        trimmed.truncate(trimmed.length() - U16_LENGTH(last));
    }
    if (trimmed.isEmpty()) return std::string(fallback);
    return toUtf8(trimmed);
}

std::optional<fs::path> NotesFolderWriter::uniquePath(const fs::path& folder, const std::string& stem,
                                                      const std::string& extension) const {
    // A symbolic link takes its name too, dangling or not: a write never replaces it.
    auto taken = [&](const fs::path& p) { return files_.exists(p) || files_.isSymbolicLink(p); };
    fs::path candidate = folder / (stem + extension);
    for (int n = 2; taken(candidate); ++n) {
        if (n > 100000) return std::nullopt;
        candidate = folder / (stem + " " + std::to_string(n) + extension);
    }
    return candidate;
}

fs::path NotesFolderWriter::folderFor(std::string_view folderName) const {
    return folder_ ? folder_() : baseFolder_ / safeName(folderName, "Jotwing");
}

std::size_t NotesFolderWriter::removeLeftoverTemporaryFiles(std::string_view folderName) {
    const fs::path folder = folderFor(folderName);
    // Not the file another process is writing at this moment.
    FolderLock lock(folder);
    return files_.removeLeftoverTemporaryFiles(folder);
}

NoteWriteResult NotesFolderWriter::write(const NoteCommand& command) {
    const fs::path folder = folderFor(command.folderName);
    NoteWriteResult result = [&] {
        if (const FsStatus made = files_.createDirectories(folder); !made) return NoteWriteResult::failure(made.error);
        FolderLock lock(folder);
        switch (command.kind) {
        case NoteCommand::Kind::createNote: return createNote(folder, command);
        case NoteCommand::Kind::appendToDailyNote: return appendToDailyNote(folder, command);
        }
        return NoteWriteResult::failure("unknown notes command");
    }();
    result.destination = folder.string();
    return result;
}

std::optional<std::string> NotesFolderWriter::attach(const fs::path& folder, const std::string& source,
                                                     std::string& error) {
    const fs::path from(source);
    const std::string stem = safeName(from.stem().string(), "attachment");
    std::string extension = from.extension().string();
    if (!extension.empty()) extension = "." + safeName(extension.substr(1), "", 16);
    if (extension == ".") extension.clear();
    const auto target = uniquePath(folder, stem, extension);
    if (!target) {
        error = "no free file name for " + stem + extension + " in " + folder.string();
        return std::nullopt;
    }
    if (const FsStatus copied = files_.copyFile(from, *target); !copied) {
        error = copied.error;
        return std::nullopt;
    }
    const std::string name = target->filename().string();
    return "![" + escapeAltText(name) + "](" + percentEncode(name) + ")\n";
}

NoteWriteResult NotesFolderWriter::createNote(const fs::path& folder, const NoteCommand& command) {
    const auto path = uniquePath(folder, safeName(command.text, "New Note"), ".md");
    if (!path) return NoteWriteResult::failure("no free file name for the note in " + folder.string());

    std::string content = withVisibleControls(command.text);
    endWithNewline(content);
    std::string attachError;
    if (command.attachmentPath) {
        if (auto link = attach(folder, *command.attachmentPath, attachError)) {
            if (!content.empty()) content += '\n';
            content += *link;
        }
    }
    // The note's file is named after its text, which the log must not carry: the folder and the
    // cause only (the cause ends the file system's description).
    if (const FsStatus written = files_.writeFileAtomically(*path, content); !written) {
        const std::size_t colon = written.error.rfind(": ");
        return NoteWriteResult::failure("cannot write a new note into " + folder.string() + ": " +
                                     (colon == std::string::npos ? written.error : written.error.substr(colon + 2)));
    }
    // The text is kept even when its attachment could not be copied; the write still failed.
    if (!attachError.empty()) return NoteWriteResult::failure(attachError);
    return {};
}

std::optional<fs::path> NotesFolderWriter::dailyNotePath(const fs::path& folder, const std::string& title) {
    const std::string stem = safeName(title, "Daily Log");
    const fs::path usual = folder / (stem + ".md");
    for (int n = 1; n <= 100; ++n) {
        const fs::path candidate = n == 1 ? usual : folder / (stem + " " + std::to_string(n) + ".md");
        if (!files_.isSymbolicLink(candidate)) {
            if (n > 1)
                log_.warning("⚠️ " + usual.string() + " is a symbolic link: it is left as it is, and the day's entries go to " +
                          candidate.filename().string() + " beside it");
            return candidate;
        }
    }
    return std::nullopt;
}

NoteWriteResult NotesFolderWriter::appendToDailyNote(const fs::path& folder, const NoteCommand& command) {
    const std::string title = "Daily Log - " + command.date;
    const auto found = dailyNotePath(folder, title);
    if (!found) return NoteWriteResult::failure("no daily note for " + command.date + " in " + folder.string() +
                                             " that is not a symbolic link");
    const fs::path& path = *found;
    const std::string entry = dailyLogEntry(withVisibleControls(command.text));

    std::string content;
    if (files_.exists(path)) {
        std::string error;
        auto existing = files_.readRegularFile(path, &error);
        if (!existing) return NoteWriteResult::failure(error);
        content = std::move(*existing);
        endWithNewline(content);
        content += "\n" + entry + "\n";
    } else {
        content = "**" + title + "**\n\n" + entry + "\n";
    }
    std::string attachError;
    if (command.attachmentPath) {
        if (auto link = attach(folder, *command.attachmentPath, attachError)) content += "\n" + *link;
    }
    if (const FsStatus written = files_.writeFileAtomically(path, content); !written)
        return NoteWriteResult::failure(written.error);
    if (!attachError.empty()) return NoteWriteResult::failure(attachError);
    return {};
}

} // namespace jotwing
