/*
 * Checks how captures become Markdown files: the writer is driven directly, then behind the bridge
 * and the notes engine, and last with a folder that the settings choose. Each test runs on a fake
 * foundation with its own file tree, sends create or daily commands, and compares whole files and
 * folder listings, so a stray temporary file or a changed neighbour shows up as well. The cases
 * cover name clashes, unusual text, attachments, failed writes, symbolic links, permissions and
 * several processes writing at once.
 */
#include "backends/desktop/notes_folder_writer.h"
#include "base/visible_text.h"
#include "stores/notes_engine.h"
#include "stores/notes_folder_location.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/file_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace jotwing {
namespace {

using namespace test;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Lists hidden names too, so temporary files left behind make a comparison fail. The folder must
// exist, or the iterator throws.
std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// Makes a file look as if it was last written ten minutes ago.
void makeOld(const fs::path& p) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(10));
}

// Uses symlink_status, so a link reports its own mode and not that of its target.
fs::perms modeOf(const fs::path& p) { return fs::symlink_status(p).permissions(); }

// Checks the shape of the text: a lead byte announces the length, and that many bytes must follow
// with the top bits 10. It is there to catch a name cut in the middle of a character.
bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The top bits give the length: 0xF0 shifted by 3 is 30, so 4 bytes. A stray continuation
        // byte such as 0x80 matches no case and gives 0, which is refused below.
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The second test catches a last character whose remaining bytes were cut off, and keeps
        // the loop below inside the string.
        if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) return false;
        for (int k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

// The members build on each other in this order: the base folder comes from the fake file system,
// and the writer takes both. Moving the writer up would hand it a base that is not yet built.
struct NotesFolderTest : ::testing::Test {
    FakeFoundation f;
    fs::path base = NotesFolderWriter::defaultBaseFolder(f.files);
    fs::path folder = base / "Jotwing";
    NotesFolderWriter writer{f.files, f.log, base};

    NoteWriteResult create(const std::string& text, std::optional<std::string> attachment = std::nullopt) {
        return writer.write({NoteCommand::Kind::createNote, "Jotwing", text, {}, std::move(attachment)});
    }
    // The date is fixed, so each entry goes to "Daily Log - 2025-11-18.md" whatever the clock
    // says.
    NoteWriteResult daily(const std::string& text, std::optional<std::string> attachment = std::nullopt) {
        return writer.write({NoteCommand::Kind::appendToDailyNote, "Jotwing", text, "2025-11-18", std::move(attachment)});
    }
    // Puts the picture in the root of the fake tree, outside the notes folder, so a file found
    // beside a note must be a copy. The content need not be a real image: tests compare bytes
    // only.
    fs::path screenshot(const std::string& name, const std::string& bytes = "\x89PNG fake") {
        const fs::path p = f.files.root() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

// The folder may be the user's own vault: only an old temporary file of ours goes at start, never
// a file of the user's that looks like one, nor one that another process is writing right now.
TEST_F(NotesFolderTest, TemporaryFilesOfACrashAreRemovedFromTheFolderAtStart) {
    // This first entry also creates the folder that the files below are placed in.
    ASSERT_TRUE(daily("first").ok);
    const fs::path note = folder / "Daily Log - 2025-11-18.md";
    // Both names come from the function that names real temporary files, so they fit the pattern
    // that the cleanup looks for.
    const std::string partial = PosixFileSystem::temporaryName(note, 31337);
    const std::string writing = PosixFileSystem::temporaryName(folder / "idea.md", 4242);
    // Near misses: a leading dot and a .tmp ending, one even with the daily note's name and a
    // number in it. The cleanup must tell them from its own.
    const std::vector<std::string> users = {".report.2024.tmp", ".Daily Log - 2025-11-18.md.123456.tmp", ".x.tmp"};
    std::ofstream(folder / partial) << "half a not";
    std::ofstream(folder / writing) << "being writ";
    for (const auto& name : users) std::ofstream(folder / name) << "the user's own";
    // The user's files are made old as well, so their age cannot be what saves them. Only
    // `writing` keeps a fresh time, and its age is all that sets it apart from `partial`.
    for (const auto& name : users) makeOld(folder / name);
    makeOld(folder / partial);

    NotesFolderWriter restarted(f.files, f.log, base);
    // One is `partial`; the fresh temporary file and the three lookalikes stay.
    EXPECT_EQ(restarted.removeLeftoverTemporaryFiles("Jotwing"), 1u);
    std::set<std::string> kept(users.begin(), users.end());
    kept.insert({"Daily Log - 2025-11-18.md", writing});
    EXPECT_EQ(namesIn(folder), kept);
    for (const auto& name : users) EXPECT_EQ(fileText(folder / name), "the user's own") << name;
    EXPECT_EQ(fileText(note), "**Daily Log - 2025-11-18**\n\n• first\n");
    // No folder yet (a first start) is nothing to do.
    NotesFolderWriter fresh(f.files, f.log, f.files.root() / "nowhere");
    EXPECT_EQ(fresh.removeLeftoverTemporaryFiles("Jotwing"), 0u);
}

// Several processes (the application and `jotwing capture` runs) write at once: notes that share
// a first line each get a file of their own, and every entry reaches the daily note.
TEST_F(NotesFolderTest, WritersInSeveralProcessesAtOnceLoseNothing) {
    // 4 writers with 20 rounds each give 80 notes that want the same file name and 80 entries for
    // one daily note.
    constexpr int kWriters = 4;
    constexpr int kEach = 20;
    // The pipe is a starting gate: nothing is ever written to it, and a read ends only once every
    // copy of the write end is closed.
    int startPipe[2];
    ASSERT_EQ(::pipe(startPipe), 0);
    // Output still buffered here would be copied into each child and could be printed more than
    // once.
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child closes its own copy of the write end, or its read would never see the end of
        // the pipe. It leaves through _exit, so it never runs on into the parent's checks or the
        // test program's cleanup.
        if (pid == 0) {
            ::close(startPipe[1]);
            char go;
            (void)::read(startPipe[0], &go, 1); // returns when the parent closes its end: all start together
            NotesFolderWriter mine(f.files, f.log, base);
            // Failures are counted because a failed expectation inside the child would not reach
            // the parent; only the exit status does.
            int failures = 0;
            for (int i = 0; i < kEach; ++i) {
                const std::string tag = "writer " + std::to_string(w) + " item " + std::to_string(i);
                auto run = [&](NoteCommand::Kind kind, const std::string& text) {
                    return mine.write({kind, "Jotwing", text, "2025-11-18", std::nullopt}).ok;
                };
                failures += !run(NoteCommand::Kind::createNote, "same first line\n" + tag);
                failures += !run(NoteCommand::Kind::appendToDailyNote, tag);
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(startPipe[0]);
    ::close(startPipe[1]);
    // With both ends closed above, the children are released. All of them are waited for before
    // the folder is read, so the checks see a finished state.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child killed by a signal has no exit status of its own, so WIFEXITED is asked first
        // and such an end counts as a failure.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer saw a failure";
    }

    // A multiset, so a note written twice is noticed as well as one that is lost.
    std::multiset<std::string> notes;
    std::string dailyNote;
    // Each file must be one of the shared-name notes or the daily note; anything else, such as a
    // leftover temporary file, is a failure.
    for (const auto& name : namesIn(folder)) {
        if (name.starts_with("same first line")) notes.insert(fileText(folder / name));
        else if (name == "Daily Log - 2025-11-18.md") dailyNote = fileText(folder / name);
        else ADD_FAILURE() << "unexpected file " << name;
    }
    std::multiset<std::string> expectedNotes;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kEach; ++i) {
            const std::string tag = "writer " + std::to_string(w) + " item " + std::to_string(i);
            expectedNotes.insert("same first line\n" + tag + "\n");
            // The line breaks on both sides matter: without the last one, "writer 0 item 1" would
            // also be found inside "writer 0 item 10".
            EXPECT_NE(dailyNote.find("\n\u2022 " + tag + "\n"), std::string::npos) << tag << " is missing from the daily note";
        }
    }
    EXPECT_EQ(notes, expectedNotes);
    EXPECT_TRUE(dailyNote.starts_with("**Daily Log - 2025-11-18**\n\n")) << dailyNote.substr(0, 80);
}

TEST_F(NotesFolderTest, ACreatedNoteIsAFileNamedAfterItsFirstLine) {
    EXPECT_EQ(base, f.files.homeDirectory() / "Notes");
    ASSERT_TRUE(create("Groceries\nmilk\neggs").ok);
    EXPECT_EQ(fileText(folder / "Groceries.md"), "Groceries\nmilk\neggs\n");
    // The same first line again never overwrites the first note.
    ASSERT_TRUE(create("Groceries\nbread").ok);
    EXPECT_EQ(fileText(folder / "Groceries.md"), "Groceries\nmilk\neggs\n");
    EXPECT_EQ(fileText(folder / "Groceries 2.md"), "Groceries\nbread\n");
    ASSERT_TRUE(create("").ok);
    // Empty text gets the fallback name and a file of zero bytes; the line break that ends other
    // notes is not added.
    EXPECT_EQ(fileText(folder / "New Note.md"), "");
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"Groceries.md", "Groceries 2.md", "New Note.md"}));
}

// Pairs a capture's text with the file name it must get. In "../../etc/passwd" the slashes become
// dashes and the leading dots go, leaving "-..-etc-passwd". Text with nothing left to show, such
// as ".." or only invisible characters, falls back to "New Note".
TEST_F(NotesFolderTest, FileNamesAreMadeSafe) {
    struct Case {
        std::string text;
        std::string file;
    } cases[] = {
        {"../../etc/passwd", "-..-etc-passwd.md"},
        {"a/b\\c", "a-b-c.md"},
        {".hidden", "hidden.md"},
        {"..", "New Note.md"},
        {"tab\there\x01\x7f" "end", "tab here  end.md"},
        {"  padded  \r\nsecond", "padded.md"},
        {"Quote \"x\" <b>bold</b> 🎉", "Quote \"x\" <b>bold<-b> 🎉.md"},
        {"bad \xff\xfe bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes.md"},
        // A right-to-left override would show "invoice_txt.exe" as "invoice_exe.txt".
        {"invoice_\u202Etxt.exe", "invoice_txt.exe.md"},
        {"\u2066isolated\u2069 \u200Fmarks\u200E", "isolated marks.md"},
        {"zero\u200Bwidth\u2060 \uFEFFsoft\u00ADhyphen", "zerowidth softhyphen.md"},
        {"\u200B\u200D\u2060\uFEFF", "New Note.md"},
        {"\u3000\u00A0\u200B \u2003", "New Note.md"},
        {"\u00A0 ideas \u3000", "ideas.md"},
        // Emoji sequences keep their joiners and selectors.
        {"family \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F", "family \U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(create(c.text).ok);
        EXPECT_TRUE(fs::exists(folder / c.file));
        // The name and the content follow different rules: characters dropped or replaced in the
        // name can still stand in the file, where only control characters are made visible.
        EXPECT_EQ(fileText(folder / c.file), withVisibleControls(c.text) + "\n");
        // Removed after each case because several share "New Note.md": the next would otherwise be
        // named "New Note 2.md". It also leaves the folder empty for the long name below.
        fs::remove(folder / c.file);
    }
    // Long names stop at a character boundary within the bound.
    std::string longText;
    // Each of these emoji takes 4 bytes in UTF-8, so the first line is 400 bytes long.
    for (int i = 0; i < 100; ++i) longText += "🎉";
    ASSERT_TRUE(create(longText).ok);
    const auto names = namesIn(folder);
    ASSERT_EQ(names.size(), 1u);
    const std::string name = *names.begin();
    // The bound applies to the name without its ending; the 3 is for ".md".
    EXPECT_LE(name.size(), NotesFolderWriter::maxNameBytes + 3);
    EXPECT_TRUE(validUtf8(name));
    // Only the name is shortened; the text is kept whole.
    EXPECT_EQ(fileText(folder / name), longText + "\n");
    EXPECT_EQ(namesIn(base), (std::set<std::string>{"Jotwing"})) << "nothing escaped the folder";
}

// The first capture writes the heading, and later ones add an empty line and a bullet. Further
// lines of a capture are indented by two spaces to stay in their bullet, and a picture follows as
// a paragraph of its own.
TEST_F(NotesFolderTest, TheDailyNoteGetsOneBulletParagraphPerCapture) {
    ASSERT_TRUE(daily("first thought").ok);
    EXPECT_EQ(fileText(folder / "Daily Log - 2025-11-18.md"), "**Daily Log - 2025-11-18**\n\n• first thought\n");
    ASSERT_TRUE(daily("second\nover two lines").ok);
    ASSERT_TRUE(daily("with a picture", screenshot("screenshot_1763485200.png").string()).ok);
    EXPECT_EQ(fileText(folder / "Daily Log - 2025-11-18.md"),
              "**Daily Log - 2025-11-18**\n"
              "\n"
              "• first thought\n"
              "\n"
              "• second\n  over two lines\n"
              "\n"
              "• with a picture\n"
              "\n"
              "![screenshot_1763485200.png](screenshot_1763485200.png)\n");
    EXPECT_EQ(fileText(folder / "screenshot_1763485200.png"), "\x89PNG fake");
}

TEST_F(NotesFolderTest, AttachmentsAreCopiedBesideTheNoteUnderFreeNames) {
    // Spaces and parentheses would break a Markdown link target, so there they become %20, %28 and
    // %29, while the label keeps the plain name.
    const auto shot = screenshot("my shot (1).png", "one");
    ASSERT_TRUE(create("Whiteboard", shot.string()).ok);
    // The same source path now holds other bytes. Reusing the first copy's name would change the
    // picture in the first note, so the second copy must be "my shot (1) 2.png".
    std::ofstream(shot, std::ios::binary) << "two";
    ASSERT_TRUE(create("Whiteboard again", shot.string()).ok);
    EXPECT_EQ(fileText(folder / "Whiteboard.md"), "Whiteboard\n\n![my shot (1).png](my%20shot%20%281%29.png)\n");
    EXPECT_EQ(fileText(folder / "Whiteboard again.md"),
              "Whiteboard again\n\n![my shot (1) 2.png](my%20shot%20%281%29%202.png)\n");
    EXPECT_EQ(fileText(folder / "my shot (1).png"), "one");
    EXPECT_EQ(fileText(folder / "my shot (1) 2.png"), "two");
}

TEST_F(NotesFolderTest, AMissingAttachmentFailsButKeepsTheText) {
    // The path is never created, so copying the attachment has to fail.
    const NoteWriteResult r = create("Keep this", (f.files.root() / "gone.png").string());
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr("gone.png"));
    // The text is saved without an image link, although the result reports a failure.
    EXPECT_EQ(fileText(folder / "Keep this.md"), "Keep this\n");
}

TEST_F(NotesFolderTest, ANotesFolderThatIsAFileFailsWithoutTouchingIt) {
    fs::create_directories(base);
    // A plain file now stands where the writer needs its folder.
    std::ofstream(folder) << "I am a file";
    // Both kinds of command are tried, since each has to cope with the blocked folder.
    for (const auto& r : {create("x"), daily("y")}) {
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_EQ(fileText(folder), "I am a file");
    fs::remove(folder);
    // The same writer succeeds once the file is gone, so an earlier failure must not stick to it.
    EXPECT_TRUE(daily("works again").ok);
}

TEST_F(NotesFolderTest, AFullDiskFailsAndLeavesTheDailyNoteAsItWas) {
    ASSERT_TRUE(daily("before").ok);
    const std::string before = fileText(folder / "Daily Log - 2025-11-18.md");
    // Writes keep failing with this message until failWrites is called with nullopt below.
    f.files.failWrites("No space left on device");
    const NoteWriteResult failedDaily = daily("during");
    EXPECT_FALSE(failedDaily.ok);
    EXPECT_EQ(failedDaily.error, "No space left on device");
    // A new note's file is named after its text: the error names the folder instead.
    const NoteWriteResult failedNote = create("my secret plans");
    EXPECT_FALSE(failedNote.ok);
    EXPECT_EQ(failedNote.error, "cannot write a new note into " + folder.string() + ": No space left on device");
    EXPECT_EQ(fileText(folder / "Daily Log - 2025-11-18.md"), before);
    // Neither the failed note nor any partial file may show up beside the daily note.
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"Daily Log - 2025-11-18.md"})) << "no temp files left";
    f.files.failWrites(std::nullopt);
    ASSERT_TRUE(daily("after").ok);
    // Compared with the content from before the failure: "during" must not turn up later.
    EXPECT_EQ(fileText(folder / "Daily Log - 2025-11-18.md"), before + "\n• after\n");
}

// A symbolic link named like today's daily note (planted, or the user's own) is never read through
// nor replaced: the day's entries go to a file of their own beside it, and the log says why.
TEST_F(NotesFolderTest, ALinkInPlaceOfTheDailyNoteIsLeftAlone) {
    // The link's target lies outside the notes folder, so reading or writing through the link
    // would show in this directory or in the note.
    const fs::path outside = f.files.root() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.txt") << "private key material\n";
    fs::create_directories(folder);
    const fs::path link = folder / "Daily Log - 2025-11-18.md";
    fs::create_symlink(outside / "secret.txt", link);

    ASSERT_TRUE(daily("first").ok);
    // The second entry has to find the replacement file again and join it, not start another one.
    ASSERT_TRUE(daily("second").ok);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), outside / "secret.txt");
    EXPECT_EQ(fileText(outside / "secret.txt"), "private key material\n");
    EXPECT_EQ(fileText(folder / "Daily Log - 2025-11-18 2.md"), "**Daily Log - 2025-11-18**\n\n• first\n\n• second\n");
    EXPECT_TRUE(f.log.hasWarning(link.string() + " is a symbolic link: it is left as it is, and the day's "
                               "entries go to Daily Log - 2025-11-18 2.md beside it"))
        << ::testing::PrintToString(f.log.lines());

    // A dangling link, at the daily note's or at a new note's name, is not written through either.
    fs::remove(folder / "Daily Log - 2025-11-18 2.md");
    // The first two daily names are now both links, the second to a file that does not exist. A
    // check that follows links would call that name free and create the target, so the entry must
    // go on to number 3.
    fs::create_symlink(outside / "made-by-jotwing.md", folder / "Daily Log - 2025-11-18 2.md");
    fs::create_symlink(outside / "plans.md", folder / "Plans.md");
    ASSERT_TRUE(daily("third").ok);
    ASSERT_TRUE(create("Plans").ok);
    EXPECT_EQ(fileText(folder / "Daily Log - 2025-11-18 3.md"), "**Daily Log - 2025-11-18**\n\n• third\n");
    EXPECT_EQ(fileText(folder / "Plans 2.md"), "Plans\n");
    EXPECT_EQ(namesIn(outside), std::set<std::string>{"secret.txt"}) << "nothing was created through a link";
    EXPECT_TRUE(fs::is_symlink(folder / "Plans.md"));
}

// A daily note made private by its user stays private when the next entry rewrites it.
TEST_F(NotesFolderTest, RewritingTheDailyNoteKeepsItsPermissions) {
    using P = fs::perms;
    const fs::path note = folder / "Daily Log - 2025-11-18.md";
    ASSERT_TRUE(daily("first").ok);
    // The modes are 0600, 0640 and 0744. Using three rules out passing by a fixed mode or by the
    // default for new files.
    for (const P mode : {P::owner_read | P::owner_write, P::owner_read | P::owner_write | P::group_read,
                         P::owner_all | P::group_read | P::others_read}) {
        fs::permissions(note, mode, fs::perm_options::replace);
        ASSERT_TRUE(daily("again").ok);
        EXPECT_EQ(modeOf(note), mode) << static_cast<int>(mode);
    }
    EXPECT_EQ(fileText(note), "**Daily Log - 2025-11-18**\n\n• first\n\n• again\n\n• again\n\n• again\n");
}

// What a capture holds reaches the Markdown files without control characters: an escape sequence
// in a file would act on the terminal of whoever prints it.
TEST_F(NotesFolderTest, ControlCharactersReachTheFilesAsVisibleSymbols) {
    // Holds escape, bell and delete characters, the control character U+009B, and a carriage
    // return before the line break.
    const std::string text = "title\x1b]0;owned\x07 \x1b[2J\x1b[H\u009b31m\r\nnext line\x7f";
    ASSERT_TRUE(create(text).ok);
    ASSERT_TRUE(daily(text).ok);
    // The name is computed with safeName, because this test is about the content and not the file
    // name.
    const std::string note = fileText(folder / (NotesFolderWriter::safeName(text, "New Note") + ".md"));
    const std::string dailyNote = fileText(folder / "Daily Log - 2025-11-18.md");
    // Low control characters become the symbol at U+2400 plus their code, so 0x1B turns into
    // U+241B; delete becomes U+2421. U+009B has no such symbol and becomes U+FFFD, and the
    // carriage return is dropped.
    EXPECT_EQ(note, "title\u241b]0;owned\u2407 \u241b[2J\u241b[H\uFFFD31m\nnext line\u2421\n");
    EXPECT_EQ(dailyNote, "**Daily Log - 2025-11-18**\n\n• title\u241b]0;owned\u2407 \u241b[2J\u241b[H\uFFFD31m\n"
                         "  next line\u2421\n");
    for (const std::string* file : {&note, &dailyNote}) {
        for (const char c : *file) {
            const auto b = static_cast<unsigned char>(c);
            // Bytes of longer UTF-8 characters are 0x80 or higher and pass, so this finds only the
            // low control characters.
            EXPECT_TRUE(b >= 0x20 || b == '\n') << "control byte " << static_cast<int>(b);
        }
        // U+009B is stored as the bytes C2 9B, which both pass the loop above, so it needs a
        // search of its own.
        EXPECT_EQ(file->find("\xc2\x9b"), std::string::npos) << "no C1 control";
    }
}

// Each line of a capture stays inside its entry: a line that looks like a heading or an entry of
// the daily note is indented as the entry's continuation, not read as one.
TEST_F(NotesFolderTest, AMultiLineCaptureStaysOneEntry) {
    // The capture imitates the note's own layout with an empty line, a heading for another day and
    // a bullet.
    ASSERT_TRUE(daily("real entry\n\n**Daily Log - 2025-11-19**\n\u2022 forged entry").ok);
    ASSERT_TRUE(daily("next").ok);
    const std::string note = fileText(folder / "Daily Log - 2025-11-18.md");
    // Even the empty line inside the capture gets the two spaces, so a truly empty line still
    // marks the end of an entry.
    EXPECT_EQ(note, "**Daily Log - 2025-11-18**\n"
                    "\n"
                    "• real entry\n"
                    "  \n"
                    "  **Daily Log - 2025-11-19**\n"
                    "  • forged entry\n"
                    "\n"
                    "• next\n");
    // Reads the note back as a program would that goes by how lines begin: unindented bullets are
    // entries, unindented bold lines are headings.
    std::vector<std::string> entries, headings;
    std::istringstream lines(note);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("\u2022 ")) entries.push_back(line);
        if (line.starts_with("**")) headings.push_back(line);
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"• real entry", "• next"}));
    EXPECT_EQ(headings, std::vector<std::string>{"**Daily Log - 2025-11-18**"});
}

// The whole path of a capture: store, bridge and notes folder together.
TEST(NotesFolderEndToEnd, CapturesReachTheStoreAndTheNotesFolder) {
    FakeFoundation f;
    FakeAlerts alerts;
    NotesFolderWriter writer(f.files, f.log, NotesFolderWriter::defaultBaseFolder(f.files));
    NotesFolderBridge bridge(writer, alerts, f.mainQueue(), f.calendar, f.clock(), f.log);
    // The clock is set before the first capture because the daily note takes its date from it.
    f.time.setNow(localTime(f.calendar, 2025, 11, 18, 9, 30));
    // The last argument is a callback that fails the test whenever the engine calls it.
    NotesEngine engine(f.files, f.preferences, f.calendar, f.clock(), f.log, bridge,
                       [](std::string_view m) { FAIL() << m; });

    // The second argument appears in neither the Markdown nor the stored day's text; both are
    // built from the first.
    engine.saveNote("Call the plumber about the \"leak\"", "call the plumber", std::nullopt);
    f.time.advance(600);
    engine.saveNote("Ideas:\n- tiles\n- paint <b>blue</b>", "ideas", std::nullopt);
    f.time.advance(600);
    const fs::path shot = f.files.root() / "screenshot_1763476800.png";
    std::ofstream(shot, std::ios::binary) << "\x89PNG";
    engine.saveNote("Screen of the invoice", "invoice screenshot", shot.string());

    const fs::path note = f.files.homeDirectory() / "Notes" / "Jotwing" / "Daily Log - 2025-11-18.md";
    const std::string markdown = fileText(note);
    EXPECT_EQ(markdown, "**Daily Log - 2025-11-18**\n"
                        "\n"
                        "• Call the plumber about the \"leak\"\n"
                        "\n"
                        "• Ideas:\n  - tiles\n  - paint <b>blue</b>\n"
                        "\n"
                        "• Screen of the invoice\n"
                        "\n"
                        "![screenshot_1763476800.png](screenshot_1763476800.png)\n");
    std::cout << "---- " << note.filename().string() << " ----\n" << markdown << "----\n";

    auto fetched = engine.fetchAllNotes();
    ASSERT_TRUE(fetched.ok);
    // Three captures and the note that gathers the day.
    ASSERT_EQ(fetched.notes.size(), 4u);
    for (const auto& n : fetched.notes) {
        if (!n.tags) continue;
        // The stored form of the day differs from the file: a "#" heading, no empty lines between
        // the bullets and no image link.
        EXPECT_EQ(n.text, "# 2025-11-18\n\n• Call the plumber about the \"leak\"\n• Ideas:\n  - tiles\n  - paint "
                          "<b>blue</b>\n• Screen of the invoice");
    }
    EXPECT_TRUE(f.log.contains("✅ Synced to the notes folder"));
    // Runs the work still waiting, so that an alert queued by a failure would have been shown
    // before the check.
    f.time.runUntilIdle();
    EXPECT_TRUE(alerts.shown.empty());

    // The same engine with the daily log off writes a note of its own.
    f.preferences.setBool(PreferenceKey::appendToDailyLog, false);
    // With the setting off, the same engine and bridge create a file named after the text instead
    // of adding to the day.
    engine.saveNote("Standalone thought", "standalone", std::nullopt);
    EXPECT_EQ(fileText(note.parent_path() / "Standalone thought.md"), "Standalone thought\n");
}

} // namespace
} // namespace jotwing

namespace jotwing {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The writer as the application builds it: it writes where the settings say, at each note.
struct ChosenFolderTest : ::testing::Test {
    FakeFoundation f;
    NotesFolderLocation location{f.preferences, f.files};
    // The writer gets a function instead of a path, so a changed setting reaches an existing
    // writer. The function reads `location`, which is therefore declared first.
    NotesFolderWriter writer{f.files, f.log, [this] { return location.current(); }};

    NoteWriteResult create(const std::string& text) {
        return writer.write({NoteCommand::Kind::createNote, "Jotwing", text, {}, std::nullopt});
    }
    NoteWriteResult daily(const std::string& text) {
        return writer.write({NoteCommand::Kind::appendToDailyNote, "Jotwing", text, "2025-11-18", std::nullopt});
    }
};

TEST_F(ChosenFolderTest, WithoutAChoiceNotesGoToNotesJotwing) {
    ASSERT_TRUE(create("first").ok);
    // The "Jotwing" subfolder belongs to the default place only; a folder that the user chose
    // takes the notes directly, as the tests below show.
    EXPECT_TRUE(fs::exists(f.files.homeDirectory() / "Notes" / "Jotwing" / "first.md"));
}

TEST_F(ChosenFolderTest, TemporaryFilesOfACrashAreRemovedFromTheChosenFolder) {
    const fs::path vault = f.files.homeDirectory() / "Vault";
    fs::create_directories(vault);
    // From here on the writer works in the vault itself, so the cleanup has to look there and not
    // in the default folder.
    ASSERT_TRUE(location.change(vault.string()).ok);
    const std::string partial = PosixFileSystem::temporaryName(vault / "idea.md", 4242);
    std::ofstream(vault / partial) << "half a not";
    makeOld(vault / partial);
    EXPECT_EQ(writer.removeLeftoverTemporaryFiles("Jotwing"), 1u);
    EXPECT_FALSE(fs::exists(vault / partial));
}

TEST_F(ChosenFolderTest, AnExistingMarkdownVaultTakesNewNotesBesideItsOwn) {
    const fs::path vault = f.files.homeDirectory() / "Documents" / "Vault";
    fs::create_directories(vault / ".obsidian");
    std::ofstream(vault / "Ideas.md") << "# Ideas\n- keep this\n";
    // This file already has the name that the capture below would get, so the capture must move on
    // to "buy milk 2.md".
    std::ofstream(vault / "buy milk.md") << "my own note of that name\n";
    // The path starts with "~", which has to lead to the fake home directory for the checks on
    // `vault` to hold.
    ASSERT_TRUE(location.change("~/Documents/Vault").ok);

    ASSERT_TRUE(create("buy milk").ok);
    ASSERT_TRUE(daily("standup at ten").ok);
    EXPECT_EQ(readFileBytes(vault / "Ideas.md"), "# Ideas\n- keep this\n");
    EXPECT_EQ(readFileBytes(vault / "buy milk.md"), "my own note of that name\n");
    EXPECT_EQ(readFileBytes(vault / "buy milk 2.md"), "buy milk\n");
    EXPECT_TRUE(fs::exists(vault / "Daily Log - 2025-11-18.md"));
    EXPECT_FALSE(fs::exists(vault / "Jotwing")) << "no subfolder inside a chosen folder";
    EXPECT_FALSE(fs::exists(vault / NotesFolderLocation::probeName));

    // A new choice applies from the next note on.
    ASSERT_TRUE(location.change(f.files.root().string() + "/elsewhere/").ok);
    // The same writer is used without being rebuilt, and the test never creates "elsewhere"
    // itself.
    ASSERT_TRUE(create("next one").ok);
    EXPECT_TRUE(fs::exists(f.files.root() / "elsewhere" / "next one.md"));
    EXPECT_FALSE(fs::exists(vault / "next one.md"));
}

} // namespace
} // namespace jotwing
