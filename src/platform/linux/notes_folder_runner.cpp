/*
 * Saves notes, and files attached to them, as Markdown in a folder. A command enters through run,
 * which resolves the folder once, creates it, locks it and hands it to createNote or
 * appendToDailyNote; both build the whole text in memory and replace the file in one write. attach
 * copies a file in beside the note and returns the Markdown link to it. Text that becomes a file
 * name goes through safeName first. The helpers rely on the lock run holds and must not take it
 * themselves: a second FolderLock opens the directory anew, so flock would wait for the first one
 * without end.
 */
#include "platform/linux/notes_folder_runner.h"

#include "platform/utf8.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace jotwing {

namespace fs = std::filesystem;

namespace {

// Covers the C0 controls, DEL, the C1 range and the Unicode line and paragraph separators, which
// could otherwise break a file name across lines.
bool isControl(UChar32 cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// Link targets: everything but the unreserved characters is percent-encoded.
std::string percentEncode(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : s) {
        // On platforms where char is signed, a byte above 0x7F would be negative and index outside
        // hex. As unsigned, 0xC3 gives 12 and 3, so "é" (C3 A9) becomes "%C3%A9".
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

// A bare bracket could end the link text early, and a bare backslash could escape what follows it:
// "a[1].png" becomes "a\[1\].png".
std::string escapeAltText(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == '\\' || c == '[' || c == ']') out += '\\';
        out += c;
    }
    return out;
}

// Empty text stays empty, so createNote can still tell that there is nothing to separate from an
// attachment link.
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
            // A signal may interrupt the wait for another holder; only that case is retried. Any
            // other failure leaves the loop without the lock.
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

// With a base folder, each command's folder name selects a subfolder of it.
NotesFolderRunner::NotesFolderRunner(FileSystem& files, fs::path baseFolder)
    : files_(files), baseFolder_(std::move(baseFolder)) {}

// With a callback, the folder is asked for again on each call, and the command's folder name plays
// no part.
NotesFolderRunner::NotesFolderRunner(FileSystem& files, std::function<fs::path()> folder)
    : files_(files), folder_(std::move(folder)) {}

// Turns the first line of text into one path component of at most maxBytes bytes: "../a/b" becomes
// "..-a-b" and then "-a-b". The fallback is returned exactly as given, neither cleaned nor
// shortened, so callers must pass one that already fits. Text that starts with a line break has an
// empty first line and gets the fallback.
std::string NotesFolderRunner::safeName(std::string_view text, std::string_view fallback, std::size_t maxBytes) {
    const std::size_t lineEnd = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, lineEnd);

    const icu::UnicodeString in = fromUtf8(line); // invalid bytes become U+FFFD
    icu::UnicodeString mapped;
    for (int32_t i = 0; i < in.length();) {
        UChar32 cp = in.char32At(i);
        // Characters outside the BMP take two UTF-16 units, so the step depends on the code point.
        i += U16_LENGTH(cp);
        if (cp == '/' || cp == '\\') cp = '-';
        else if (isControl(cp)) cp = ' ';
        mapped.append(cp);
    }
    std::string cleaned = toUtf8(mapped);

    // No leading dot (hidden files, "." and ".."), no surrounding white space.
    std::size_t start = 0;
    while (start < cleaned.size() && (cleaned[start] == '.' || cleaned[start] == ' ')) ++start;
    cleaned.erase(0, start);

    if (cleaned.size() > maxBytes) {
        // The limit counts bytes, so the cut may fall inside a character. Stepping back over
        // continuation bytes (10xxxxxx) drops that character whole: with maxBytes 16 and a
        // three-byte character at 15 to 17, cut goes from 16 to 15. Trailing spaces are trimmed
        // afterwards because the cut can expose one.
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(cleaned[cut]) & 0xC0) == 0x80) --cut;
        cleaned.resize(cut);
    }
    while (!cleaned.empty() && cleaned.back() == ' ') cleaned.pop_back();
    if (cleaned.empty()) return std::string(fallback);
    return cleaned;
}

// Tries "Note.md", then "Note 2.md", "Note 3.md" and so on up to "Note 100000.md", and gives up if
// that is taken too. The answer holds only while the folder lock keeps other writers out.
std::optional<fs::path> NotesFolderRunner::uniquePath(const fs::path& folder, const std::string& stem,
                                                      const std::string& extension) const {
    fs::path candidate = folder / (stem + extension);
    for (int n = 2; files_.exists(candidate); ++n) {
        if (n > 100000) return std::nullopt;
        candidate = folder / (stem + " " + std::to_string(n) + extension);
    }
    return candidate;
}

// safeName turns separators into dashes, so the folder name stays a single component directly
// under baseFolder_.
fs::path NotesFolderRunner::folderFor(std::string_view folderName) const {
    return folder_ ? folder_() : baseFolder_ / safeName(folderName, "Jotwing");
}

std::size_t NotesFolderRunner::removeLeftoverTemporaryFiles(std::string_view folderName) {
    const fs::path folder = folderFor(folderName);
    // Not the file another process is writing at this moment.
    FolderLock lock(folder);
    return files_.removeLeftoverTemporaryFiles(folder);
}

ScriptResult NotesFolderRunner::run(std::string_view /*script*/, const NotesCommand& command) {
    const fs::path folder = folderFor(command.folderName);
    // The lambda lets each early return pass through the line that sets destination, so failures
    // name the folder too. It also ends the lock's scope.
    ScriptResult result = [&] {
        // The folder must exist before FolderLock opens it; otherwise the first write to a new
        // folder would run unlocked.
        if (const FsStatus made = files_.createDirectories(folder); !made) return ScriptResult::failure(made.error);
        FolderLock lock(folder);
        switch (command.kind) {
        case NotesCommand::Kind::createNote: return createNote(folder, command);
        case NotesCommand::Kind::appendToDailyNote: return appendToDailyNote(folder, command);
        }
        return ScriptResult::failure("unknown notes command");
    }();
    result.destination = folder.string();
    return result;
}

std::optional<std::string> NotesFolderRunner::attach(const fs::path& folder, const std::string& source,
                                                     std::string& error) {
    const fs::path from(source);
    const std::string stem = safeName(from.stem().string(), "attachment");
    std::string extension = from.extension().string();
    // The dot is taken off before cleaning, since safeName strips leading dots, and put back
    // after. A source named "file." leaves just ".", which is cleared below.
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
    // The link holds the bare file name because note and attachment share a folder: "a b.png"
    // gives "![a b.png](a%20b.png)". The name comes from the target, so it includes any number
    // uniquePath added.
    const std::string name = target->filename().string();
    return "![" + escapeAltText(name) + "](" + percentEncode(name) + ")\n";
}

ScriptResult NotesFolderRunner::createNote(const fs::path& folder, const NotesCommand& command) {
    const auto path = uniquePath(folder, safeName(command.text, "New Note"), ".md");
    if (!path) return ScriptResult::failure("no free file name for the note in " + folder.string());

    std::string content = command.text;
    endWithNewline(content);
    // Non-empty text here is what marks a failed attachment further down, so attach has to fill it
    // whenever it returns nothing.
    std::string attachError;
    if (command.attachmentPath) {
        if (auto link = attach(folder, *command.attachmentPath, attachError)) {
            if (!content.empty()) content += '\n';
            content += *link;
        }
    }
    if (const FsStatus written = files_.writeFileAtomically(*path, content); !written)
        return ScriptResult::failure(written.error);
    // The text is kept even when its attachment could not be copied; the run still failed.
    if (!attachError.empty()) return ScriptResult::failure(attachError);
    return {};
}

ScriptResult NotesFolderRunner::appendToDailyNote(const fs::path& folder, const NotesCommand& command) {
    const std::string title = "Daily Log - " + command.date;
    // Only the file name is cleaned; the heading inside the note keeps the date as given.
    const fs::path path = folder / (safeName(title, "Daily Log") + ".md");
    const std::string entry = "\u2022 " + command.text;

    std::string content;
    if (files_.exists(path)) {
        std::string error;
        auto existing = files_.readFile(path, &error);
        // Stopping here keeps an unreadable note from being replaced by one that holds just the
        // new entry.
        if (!existing) return ScriptResult::failure(error);
        content = std::move(*existing);
        endWithNewline(content);
        // The leading newline leaves a blank line between entries, making each a paragraph of its
        // own. The heading is written only when the note is first created.
        content += "\n" + entry + "\n";
    } else {
        content = "**" + title + "**\n\n" + entry + "\n";
    }
    std::string attachError;
    if (command.attachmentPath) {
        if (auto link = attach(folder, *command.attachmentPath, attachError)) content += "\n" + *link;
    }
    if (const FsStatus written = files_.writeFileAtomically(path, content); !written)
        return ScriptResult::failure(written.error);
    if (!attachError.empty()) return ScriptResult::failure(attachError);
    return {};
}

} // namespace jotwing
