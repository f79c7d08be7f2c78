/*
 * Checks that switching start at login on and off leaves the right desktop entry on disk, and that
 * a desktop can start the program from it. The first tests cover two static steps: turning one
 * argument into its Exec form, and choosing between a bare program name and a full path. The
 * fixture tests then write, read back and hide entries under a temporary directory that stands in
 * for the user's and the system's config folders. The last test joins both halves: the Exec value
 * is built, saved through setEnabled and launched by GLib.
 */
#include "backends/desktop/xdg_autostart.h"
#include "platform/file_system.h"
#include "support/fakes/captured_log.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace jotwing {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A missing or empty file gives an empty string rather than an error, and tests below lean on
// that.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void makeProgram(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it becomes executable.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

// Two layers of escaping apply, and a reader undoes them in turn: first the string escapes of the
// file, then the quoting of Exec. For a quote mark the file holds two backslashes and the mark;
// the first step leaves one backslash and the mark, the second the bare mark. One literal
// backslash therefore becomes four. A percent sign is doubled with or without quotes, because a
// single one starts a field code.
TEST(XdgAutostart, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
    struct Case {
        const char* argument;
        const char* written; // as it stands in the file
    } cases[] = {
        {"/usr/bin/jotwing", "/usr/bin/jotwing"},
        {"/opt/my apps/jotwing", R"("/opt/my apps/jotwing")"},
        {"/opt/100%/jotwing", "/opt/100%%/jotwing"},
        {"/opt/50% off/jotwing", R"("/opt/50%% off/jotwing")"},
        {"/opt/it's/jotwing", R"("/opt/it's/jotwing")"},
        {R"(/opt/"q"/jotwing)", R"("/opt/\\"q\\"/jotwing")"},
        {"/opt/$HOME/jotwing", R"("/opt/\\$HOME/jotwing")"},
        {"/opt/`id`/jotwing", R"("/opt/\\`id\\`/jotwing")"},
        {R"(/opt/back\slash/jotwing)", R"("/opt/back\\\\slash/jotwing")"},
        {"/opt/a;b&c|d/jotwing", R"("/opt/a;b&c|d/jotwing")"},
        {"/opt/tab\there", "\"/opt/tab\\there\""},
        {"/opt/new\nline", "\"/opt/new\\nline\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) EXPECT_EQ(XdgAutostart::quoteExecArgument(c.argument), c.written) << c.argument;
}

// The result is the bare name when the search path leads to this very file, otherwise the quoted
// full path, and no value for a path that is relative or not UTF-8.
TEST(XdgAutostart, ExecNamesAnInstalledProgramAndPointsAtOneThatIsNot) {
    TempDir dir;
    const fs::path installed = dir.path() / "bin" / "jotwing";
    const fs::path build = dir.path() / "my build" / "jotwing";
    makeProgram(installed, "true");
    makeProgram(build, "true");
    fs::create_directories(dir.path() / "links");
    fs::create_symlink(installed, dir.path() / "links" / "jotwing");
    const std::string bin = (dir.path() / "bin").string();
    const std::string links = (dir.path() / "links").string();

    EXPECT_EQ(XdgAutostart::execCommandFor(installed, "/usr/bin:" + bin), "jotwing");
    EXPECT_EQ(XdgAutostart::execCommandFor(installed, "/usr/bin:" + links), "jotwing") << "found through a link";
    // The expected text just puts quotes around the path, so it holds as long as the temporary
    // directory's own name needs no escaping.
    EXPECT_EQ(XdgAutostart::execCommandFor(build, "/usr/bin:" + bin), "\"" + build.string() + "\"")
        << "another jotwing on PATH is not this one";
    EXPECT_EQ(XdgAutostart::execCommandFor(installed, ""), installed.string());
    EXPECT_EQ(XdgAutostart::execCommandFor(fs::path("/opt/100%/jotwing"), ""), "env /opt/100%%/jotwing")
        << "a launcher that checks the program before expanding %% finds env";
    // The search path is "relative/bin:::", one relative entry followed by empty ones, and none of
    // them may lead to a bare name.
    EXPECT_EQ(XdgAutostart::execCommandFor(installed, "relative/bin:" + std::string("::")), installed.string());
    EXPECT_FALSE(XdgAutostart::execCommandFor(fs::path("/opt/\xff\xfe/jotwing"), "")) << "not UTF-8";
    EXPECT_FALSE(XdgAutostart::execCommandFor(fs::path("jotwing"), bin)) << "not absolute";
}

class XdgAutostartTest : public ::testing::Test {
protected:
    // Declared first because members below build their paths from it; it is also destroyed last,
    // after them.
    TempDir dir;
    PosixFileSystem files{{dir.path() / "data", dir.path() / "config", dir.path()}};
    test::CapturedLog log;
    fs::path systemDir = dir.path() / "etc-xdg";

    // Builds a new object per call with both config folders inside the temporary directory, which
    // keeps the tests away from the real login settings.
    XdgAutostart autostart(std::string exec = "/opt/jotwing/jotwing") {
        return XdgAutostart(files, log, "app.jotwing.Jotwing", {dir.path() / "config", {systemDir}, std::move(exec)});
    }
    fs::path userEntry() const { return dir.path() / "config" / "autostart" / "app.jotwing.Jotwing.desktop"; }
    fs::path systemEntry() const { return systemDir / "autostart" / "app.jotwing.Jotwing.desktop"; }
};

TEST_F(XdgAutostartTest, OnWritesTheEntryAndOffRemovesIt) {
    auto entry = autostart();
    EXPECT_EQ(entry.entryPath(), userEntry());
    EXPECT_FALSE(entry.isEnabled());

    ASSERT_TRUE(entry.setEnabled(true));
    EXPECT_TRUE(entry.isEnabled());
    const std::string text = readAll(userEntry());
    // The newline before Exec pins the match to the start of a line. The group header below goes
    // without one because it may open the file.
    EXPECT_NE(text.find("\nExec=/opt/jotwing/jotwing\n"), std::string::npos) << text;
    for (const char* line : {"[Desktop Entry]\n", "\nName=Jotwing\n", "\nIcon=jotwing\n", "\nType=Application\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(log.lines().back(), "✅ Jotwing starts at login (" + userEntry().string() + ")");
    // An extra check against the standard validator, run when that tool is installed; the test
    // passes without it.
    if (::access("/usr/bin/desktop-file-validate", X_OK) == 0) {
        test::ChildProcess validate({{"/usr/bin/desktop-file-validate", userEntry().string()}, {}});
        EXPECT_EQ(validate.waitForExit(std::chrono::seconds(20)), 0) << validate.transcript();
    }

    ASSERT_TRUE(entry.setEnabled(true)) << "again: the same entry";
    ASSERT_TRUE(entry.setEnabled(false));
    EXPECT_FALSE(fs::exists(userEntry()));
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_EQ(log.lines().back(), "✅ Jotwing no longer starts at login");
    EXPECT_TRUE(entry.setEnabled(false)) << "already off";
}

// Deleting the user's file can't switch off an entry that lives in the system folder. Off
// therefore means a user file of the same name with Hidden=true, which wins over the system one.
TEST_F(XdgAutostartTest, ASystemEntryIsHiddenByTheUsersOwn) {
    fs::create_directories(systemEntry().parent_path());
    std::ofstream(systemEntry()) << "[Desktop Entry]\nType=Application\nName=Jotwing\nExec=jotwing\n";
    auto entry = autostart();
    EXPECT_TRUE(entry.isEnabled()) << "the administrator switched it on for everyone";

    ASSERT_TRUE(entry.setEnabled(false));
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_NE(readAll(userEntry()).find("\nHidden=true\n"), std::string::npos);

    ASSERT_TRUE(entry.setEnabled(true));
    EXPECT_TRUE(entry.isEnabled());
    // Holds whether the override was rewritten or removed, since readAll gives an empty string for
    // a missing file.
    EXPECT_EQ(readAll(userEntry()).find("Hidden=true"), std::string::npos);
}

// Spaces around the equals sign and CRLF line ends must not keep a key from counting. Keys of
// other groups must not count: Hidden=true under [Desktop Action x] leaves the entry on.
TEST_F(XdgAutostartTest, EntriesThatDoNotStartTheProgramCountAsOff) {
    struct Case {
        const char* text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nExec=jotwing\n", true},
        {"[Desktop Entry]\nExec=jotwing\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=jotwing\nHidden = true\n", false},
        {"[Desktop Entry]\nExec=jotwing\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=jotwing\n\n[Desktop Action x]\nHidden=true\n", true},
        {"[Desktop Entry]\r\nExec=jotwing\r\nHidden=true\r\n", false},
    };
    for (const auto& c : cases) {
        fs::create_directories(userEntry().parent_path());
        // Opening the stream truncates the file, so no case sees text from the one before.
        std::ofstream(userEntry()) << c.text;
        EXPECT_EQ(autostart().isEnabled(), c.enabled) << c.text;
    }
}

TEST_F(XdgAutostartTest, FailuresAreLoggedAndReported) {
    // A file where the autostart folder should be.
    fs::create_directories(dir.path() / "config");
    std::ofstream(dir.path() / "config" / "autostart") << "not a folder";
    auto entry = autostart();
    EXPECT_FALSE(entry.setEnabled(true));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.lines().back().starts_with("❌ Could not switch on starting at login: ")) << log.lines().back();
    EXPECT_EQ(log.entries().back().level, LogLevel::error);
    EXPECT_EQ(readAll(dir.path() / "config" / "autostart"), "not a folder") << "nothing lost";

    auto unwritable = autostart("");
    // With the blocking file gone, the empty Exec value is what is left to make the next call
    // fail.
    fs::remove(dir.path() / "config" / "autostart");
    EXPECT_FALSE(unwritable.setEnabled(true)) << "no Exec value for this program";
    EXPECT_FALSE(fs::exists(userEntry()));
}

TEST_F(XdgAutostartTest, TheDesktopStartsTheProgramFromTheEntry) {
    if (std::system("/usr/bin/python3 -c 'import gi; gi.require_version(\"Gio\", \"2.0\")' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-gi is not installed";
    // A program in a folder whose name uses every character the rules treat specially.
    const fs::path folder = dir.path() / R"(my "apps" $HOME `id` 100% it's a\b;c)";
    const fs::path program = folder / "jotwing";
    const fs::path marker = dir.path() / "started";
    // The script records $0, the path it was started by, so a wrongly unescaped character would
    // show up in the marker.
    makeProgram(program, "printf '%s\\n' \"$0\" > \"" + marker.string() + "\"");

    const auto exec = XdgAutostart::execCommandFor(program, "/usr/bin:/bin");
    ASSERT_TRUE(exec);
    ASSERT_TRUE(autostart(*exec).setEnabled(true));

    // GLib's desktop entry launcher, as GNOME's session starts autostart entries.
    const std::string launch = "import gi, sys\n"
                               "gi.require_version('Gio', '2.0')\n"
                               "from gi.repository import Gio\n"
                               "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
                               "print('launched' if info and info.launch([], None) else 'failed')\n";
    // Python's -c takes the script, and the entry's path after it arrives as sys.argv[1].
    test::ChildProcess launcher({{"/usr/bin/python3", "-c", launch, userEntry().string()}, {}});
    ASSERT_EQ(launcher.waitForExit(std::chrono::seconds(20)), 0) << launcher.transcript();
    ASSERT_TRUE(launcher.hasLineContaining("launched")) << launcher.transcript();
    // The launched program runs on its own; its mark is the proof it ran from the right path.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The shell creates the marker before printf fills it, so the loop waits for content and not
    // for the file to exist.
    while (readAll(marker).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(readAll(marker), program.string() + "\n");
}

} // namespace
} // namespace jotwing
