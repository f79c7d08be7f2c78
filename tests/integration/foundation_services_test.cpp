/*
 * Exercises the desktop services the rest of the application stands on: preferences kept in an INI
 * file, POSIX file operations, a worker thread and the Qt main queue. The file tests work on real
 * files in temporary directories and compare what is left on disk, and what was logged, with exact
 * expectations. Failures are provoked with real obstacles such as read-only files, directories in
 * the way, links and FIFOs. The two queue tests check order and thread, and look at their results
 * only once the worker is destroyed or the event loop has ended.
 */
#include "backends/desktop/qsettings_preferences.h"
#include "backends/desktop/qt_main_queue.h"
#include "base/thread_serial_worker.h"
#include "capture/preference_keys.h"
#include "platform/file_system.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/temp_file_system.h"
#include "support/fixtures/file_bytes.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/forked_child.h"

#include <QCoreApplication>
#include <QDate>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace jotwing {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

TEST(QSettingsPreferences, WritesThroughToOtherObjectsOnTheSameFile) {
    TempDir dir;
    const fs::path file = QSettingsPreferences::defaultFile(dir.path());
    EXPECT_EQ(file, dir.path() / "Jotwing" / "Jotwing.conf");

    test::CapturedLog log;
    QSettingsPreferences writer(file, log);
    QSettingsPreferences reader(file, log);
    AppPreferences readerPrefs(reader);
    // Nothing is stored yet, so this is the default AppPreferences supplies.
    EXPECT_EQ(readerPrefs.readString(PreferenceKey::saveNotesTo), "apple-notes");

    // Commas, quotes, backslashes, semicolons, equals signs and brackets all can carry meaning in
    // an INI file. The two-byte and four-byte UTF-8 characters and the line break must survive the
    // round trip as well.
    const std::string awkward = "a, \"quoted\" \\ text; = [x] \xC3\xA9 \U0001F4F8\nsecond line";
    writer.setString(PreferenceKey::saveNotesTo, "local");
    writer.setBool(PreferenceKey::appendToDailyLog, false);
    writer.setInt(PreferenceKey::hotkeyKeyCode, 7);
    writer.setString(PreferenceKey::anonymousId, awkward);
    ASSERT_TRUE(fs::exists(file)) << "written at once";

    // The reader was created before these writes and is not told to reload, so it must notice the
    // changed file by itself.
    EXPECT_EQ(readerPrefs.readString(PreferenceKey::saveNotesTo), "local");
    EXPECT_FALSE(readerPrefs.readBool(PreferenceKey::appendToDailyLog));
    EXPECT_EQ(readerPrefs.readInt(PreferenceKey::hotkeyKeyCode), 7);
    EXPECT_EQ(reader.getString(PreferenceKey::anonymousId), awkward);

    writer.remove(PreferenceKey::saveNotesTo);
    // Removing a key brings the default back, where storing an empty string would not.
    EXPECT_EQ(readerPrefs.readString(PreferenceKey::saveNotesTo), "apple-notes");

    // A third object made later, as after a restart, reads the same.
    QSettingsPreferences restarted(file, log);
    EXPECT_EQ(AppPreferences(restarted).readInt(PreferenceKey::hotkeyKeyCode), 7);
}

TEST(QSettingsPreferences, HandEditedValuesOfTheWrongFormReadAsAbsent) {
    TempDir dir;
    const fs::path file = dir.path() / "Jotwing.conf";
    // Values are judged one by one, so a bad line does not spoil the good ones after it. The
    // permitted range depends on the key: 70000 is refused as a key code, while the larger 524288,
    // which is 0x80000, is accepted as modifier flags.
    std::ofstream(file) << "[General]\nappendToDailyLog=yes\nhotkeyKeyCode=seven\nflowHotkeyKeyCode=70000\n"
                           "hotkeyModifierFlags=524288\ncloudAI=true\n";
    test::CapturedLog log;
    QSettingsPreferences store(file, log);
    AppPreferences prefs(store);
    EXPECT_TRUE(prefs.readBool(PreferenceKey::appendToDailyLog)) << "'yes' is no Boolean: the default stands";
    EXPECT_EQ(prefs.readInt(PreferenceKey::hotkeyKeyCode), 0);
    EXPECT_EQ(prefs.readInt(PreferenceKey::flowHotkeyKeyCode), 0) << "out of range";
    EXPECT_EQ(prefs.readInt(PreferenceKey::hotkeyModifierFlags), 0x80000);
    EXPECT_TRUE(prefs.readBool(PreferenceKey::cloudAI));
}

// A settings file that is not valid INI would be replaced by what could be read of it at the next
// write: it is kept aside first, under a name that never replaces an earlier one.
TEST(QSettingsPreferences, AnUnreadableFileIsKeptBeforeAFreshOneIsWritten) {
    TempDir dir;
    const fs::path file = dir.path() / "Jotwing.conf";
    const std::string date = QDate::currentDate().toString(Qt::ISODate).toStdString();
    const std::string broken = "[General]\nsaveNotesTo=local\nthis line is no setting\n";
    std::ofstream(file) << broken;
    // Takes the plain dated name beforehand, so the file kept now has to move on to the suffix -2.
    std::ofstream(dir.path() / ("Jotwing.conf.bad-" + date)) << "an earlier one";
    test::CapturedLog log;
    {
        QSettingsPreferences prefs(file, log);
        EXPECT_EQ(AppPreferences(prefs).readString(PreferenceKey::saveNotesTo), "apple-notes") << "fresh settings";
        // This write creates the new settings file. The block then destroys the object before the
        // files are compared.
        prefs.setInt(PreferenceKey::hotkeyKeyCode, 7);
    }
    const std::string kept = "Jotwing.conf.bad-" + date + "-2";
    EXPECT_EQ(test::fileText(dir.path() / kept), broken);
    EXPECT_EQ(test::fileText(dir.path() / ("Jotwing.conf.bad-" + date)), "an earlier one");
    // The exact text shows that nothing was carried over from the broken file, not even its
    // readable saveNotesTo line.
    EXPECT_EQ(test::fileText(file), "[General]\nhotkeyKeyCode=7\n");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"⚠️ The settings file " + file.string() +
                                                    " could not be read: it is kept as " + kept +
                                                    ", and Jotwing starts with fresh settings"});
    EXPECT_EQ(log.entries()[0].level, LogLevel::warning) << "kept aside, nothing lost";
    // A good file is read as it is.
    log.clear();
    // Opening the fresh file must not set it aside again, so the log stays empty.
    QSettingsPreferences again(file, log);
    EXPECT_EQ(AppPreferences(again).readInt(PreferenceKey::hotkeyKeyCode), 7);
    EXPECT_TRUE(log.lines().empty());
}

// A write that cannot reach the file (the installation id, above all: a new one at every start)
// is reported once, naming the file; reading back within the run still works.
TEST(QSettingsPreferences, AReadOnlyFileIsReportedOnceByName) {
    TempDir dir;
    const fs::path file = dir.path() / "Jotwing" / "Jotwing.conf";
    {
        test::CapturedLog log;
        QSettingsPreferences first(file, log);
        // Creates the folder and the file with normal rights, so that the child below finds an
        // existing file to fail on.
        first.setString(PreferenceKey::saveNotesTo, "local");
        EXPECT_TRUE(log.lines().empty()) << "a writable file logs nothing";
    }
    const std::string before = test::fileText(file);
    const fs::path report = dir.path() / "report";
    // Permission bits do not stop root, so the child gives up its privileges first. It does so in
    // a process of its own, which leaves the rights of the test process as they were. Its findings
    // come back through the report file and the exit code: 3 means the privileges could not be
    // dropped, 4 that the report could not be written.
    const int code = test::inChild([&] {
        if (!test::becomeUnprivileged(dir.path())) return 3;
        fs::permissions(file, fs::perms::owner_read);
        test::CapturedLog log;
        QSettingsPreferences prefs(file, log);
        // Three changes fail in a row, two sets and a removal, yet the report must hold a single
        // error line.
        prefs.setString(PreferenceKey::anonymousId, "id-1");
        prefs.setBool(PreferenceKey::appendToDailyLog, false);
        prefs.remove(PreferenceKey::saveNotesTo);
        std::ofstream out(report);
        for (const auto& l : log.lines()) out << l << "\n";
        // The value comes from memory, since the file on disk has not changed.
        out << "read back: " << prefs.getString(PreferenceKey::anonymousId).value_or("<none>") << "\n";
        return out ? 0 : 4;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(test::fileText(report), "❌ Failed to save preferences to " + file.string() +
                                          ": the file cannot be written; changes last only until Jotwing quits\n"
                                          "read back: id-1\n");
    EXPECT_EQ(test::fileText(file), before) << "the file is left as it was";
}

// Even root cannot write where a directory stands in the file's place.
TEST(QSettingsPreferences, AnUnwritablePlaceIsReportedForRootToo) {
    TempDir dir;
    const fs::path file = dir.path() / "Jotwing.conf";
    fs::create_directories(file);
    test::CapturedLog log;
    QSettingsPreferences prefs(file, log);
    // Two failing writes, of which only the first is logged.
    prefs.setInt(PreferenceKey::hotkeyKeyCode, 7);
    prefs.setInt(PreferenceKey::hotkeyKeyCode, 8);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "❌ Failed to save preferences to " + file.string() +
                                  ": the file cannot be written; changes last only until Jotwing quits");
    EXPECT_EQ(log.entries()[0].level, LogLevel::error);
}

TEST(PosixFileSystem, RootsFollowTheXdgVariables) {
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    // A relative XDG path counts as unset, so the configuration root falls back to .config under
    // HOME, while the absolute data path is taken as given.
    const auto roots = PosixFileSystem::rootsFromEnvironment();
    EXPECT_EQ(roots.data, fs::path("/xdg/data"));
    EXPECT_EQ(roots.config, fs::path("/home/someone/.config"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(PosixFileSystem::rootsFromEnvironment().data, fs::path("/home/someone/.local/share"));
}

TEST(PosixFileSystem, AtomicWritesReplaceWholeFilesAndReportFailures) {
    TempDir dir;
    PosixFileSystem files({dir.path(), dir.path(), dir.path()});
    const fs::path target = dir.path() / "notes" / "a.md";
    // The folder has to exist before the write: writeFileAtomically does not create it, as the
    // attempt in "missing" shows further down.
    ASSERT_TRUE(files.createDirectories(target.parent_path()));
    ASSERT_TRUE(files.writeFileAtomically(target, "first"));
    ASSERT_TRUE(files.writeFileAtomically(target, "second"));
    EXPECT_EQ(files.readFile(target), "second");
    // Counts the directory's entries: after two writes only a.md may be there.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file left behind";

    const FsStatus intoMissing = files.writeFileAtomically(dir.path() / "missing" / "b.md", "x");
    EXPECT_FALSE(intoMissing);
    EXPECT_NE(intoMissing.error.find("missing"), std::string::npos);

    // A plain file in the middle of the path cannot become a folder, and this must come back as a
    // status, not as an exception.
    std::ofstream(dir.path() / "plain") << "file";
    EXPECT_FALSE(files.createDirectories(dir.path() / "plain" / "sub"));
}

TEST(PosixFileSystem, AnAtomicWriteKeepsThePermissionsOfTheFileItReplaces) {
    TempDir dir;
    PosixFileSystem files({dir.path(), dir.path(), dir.path()});
    const fs::path target = dir.path() / "a.md";
    ASSERT_TRUE(files.writeFileAtomically(target, "first"));
    // The modes are 0600, 0640 and 0774. The last grants group write, which a common umask of 022
    // takes from a newly created file, so the write has to set the old mode explicitly.
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                                 fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read}) {
        fs::permissions(target, mode, fs::perm_options::replace);
        ASSERT_TRUE(files.writeFileAtomically(target, "again"));
        EXPECT_EQ(fs::status(target).permissions(), mode) << static_cast<int>(mode);
    }
}

// Reads of files in the user's folders never follow a link or hang on a FIFO.
TEST(PosixFileSystem, ARegularFileIsReadNeverThroughALink) {
    TempDir dir;
    PosixFileSystem files({dir.path(), dir.path(), dir.path()});
    std::ofstream(dir.path() / "note.md") << "mine";
    // The link leads to a readable file, so only the link itself can be the reason for a refusal.
    fs::create_symlink(dir.path() / "note.md", dir.path() / "link.md");
    fs::create_directory(dir.path() / "folder.md");
    // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.md").c_str(), 0600), 0);

    std::string error;
    EXPECT_EQ(files.readRegularFile(dir.path() / "note.md", &error), "mine");
    const struct {
        const char* name;
        std::string why;
    } refused[] = {
        {"link.md", "it is a symbolic link"}, {"folder.md", "not a regular file"}, {"fifo.md", "not a regular file"},
        {"missing.md", "No such file or directory"},
    };
    for (const auto& c : refused) {
        // Cleared so that a message from the case before cannot pass for this one.
        error.clear();
        EXPECT_EQ(files.readRegularFile(dir.path() / c.name, &error), std::nullopt) << c.name;
        EXPECT_EQ(error, "cannot read " + (dir.path() / c.name).string() + ": " + c.why);
        EXPECT_EQ(files.readFileStart(dir.path() / c.name, 4), std::nullopt) << c.name;
    }
    EXPECT_TRUE(files.isSymbolicLink(dir.path() / "link.md"));
    EXPECT_FALSE(files.isSymbolicLink(dir.path() / "note.md"));
}

// The move that puts a new file in place replaces nothing: no file, no link (dangling or not).
TEST(PosixFileSystem, AMoveWithoutReplacingLeavesWhatIsThere) {
    TempDir dir;
    PosixFileSystem files({dir.path(), dir.path(), dir.path()});
    std::string error;
    // The private directory lies inside the destination folder, so the later move stays within one
    // file system and can be a plain rename.
    const auto privateDir = files.makePrivateDirectory(dir.path(), &error);
    ASSERT_TRUE(privateDir) << error;
    EXPECT_EQ(fs::status(*privateDir).permissions(), fs::perms::owner_all);
    // The name must be one the cleanup recognises, so that a directory left by a crash can be
    // found again.
    EXPECT_TRUE(PosixFileSystem::isTemporaryDirectoryName(privateDir->filename().string()));
    const fs::path made = *privateDir / "shot.png";
    std::ofstream(made) << "picture";

    std::ofstream(dir.path() / "taken.png") << "older";
    fs::create_symlink(dir.path() / "taken.png", dir.path() / "link.png");
    fs::create_symlink(dir.path() / "nowhere.png", dir.path() / "dangling.png");
    // The dangling link is the hard case: a check that follows links would call the name free.
    // targetExists lets the caller tell a taken name from other failures and try another.
    for (const char* name : {"taken.png", "link.png", "dangling.png"}) {
        const FsStatus moved = files.moveWithoutReplacing(made, dir.path() / name);
        EXPECT_FALSE(moved) << name;
        EXPECT_TRUE(moved.targetExists) << name;
    }
    // Writing through link.png would have changed taken.png, and writing through dangling.png
    // would have created nowhere.png.
    EXPECT_EQ(test::fileText(dir.path() / "taken.png"), "older");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere.png"));

    // The source survived the three refusals and can still be moved to a free name.
    EXPECT_TRUE(files.moveWithoutReplacing(made, dir.path() / "free.png"));
    EXPECT_EQ(test::fileText(dir.path() / "free.png"), "picture");
    EXPECT_TRUE(files.removePrivateDirectory(*privateDir));
    EXPECT_FALSE(fs::exists(*privateDir));
}

TEST(PosixFileSystem, AnAtomicWriteTakesAnotherTemporaryNameWhenItsFirstIsTaken) {
    test::TempFileSystem files;
    const fs::path target = files.root() / "a.md";
    // A temporary file of a crash holds the first two names the write picks.
    const fs::path leftover7 = files.root() / PosixFileSystem::temporaryName(target, 7);
    const fs::path leftover8 = files.root() / PosixFileSystem::temporaryName(target, 8);
    std::ofstream(leftover7) << "crash";
    std::ofstream(leftover8) << "crash";
    // Fixes the numbers the write draws: 7 and 8 collide with the leftovers, and 9 is free.
    files.scriptTemporaryNumbers({7, 8, 9});
    ASSERT_TRUE(files.writeFileAtomically(target, "text"));
    EXPECT_EQ(files.readFile(target), "text");
    EXPECT_EQ(files.readFile(leftover7), "crash") << "another's file is never overwritten";
    EXPECT_FALSE(fs::exists(files.root() / PosixFileSystem::temporaryName(target, 9))) << "renamed into place";
}

// Only what this application's writes leave behind goes: a name that carries its id and a random
// token, and old enough that no process of ours is still writing it.
TEST(PosixFileSystem, LeftoverTemporaryFilesAreRemovedAndNothingElse) {
    TempDir dir;
    PosixFileSystem files({dir.path(), dir.path(), dir.path()});
    const fs::path note = dir.path() / "Daily Log - 2025-11-18.md";
    // The number is written as 16 hexadecimal digits, padded with zeros.
    EXPECT_EQ(PosixFileSystem::temporaryName(note, 0x1234abcd),
              ".Daily Log - 2025-11-18.md." + PosixFileSystem::temporaryTag() + "-000000001234abcd.tmp");
    const std::string tag = PosixFileSystem::temporaryTag();
    // The smallest and largest numbers mark the ends of the range, and the third name belongs to
    // another kind of file.
    const std::vector<std::string> leftovers = {PosixFileSystem::temporaryName(note, 0),
                                                PosixFileSystem::temporaryName(note, 0xffffffffffffffff),
                                                PosixFileSystem::temporaryName(dir.path() / "shot.png", 42)};
    // Near misses, each wrong in some part of the name: no tag, another application's tag, a digit
    // that is not hexadecimal, one digit too many, or a random part of three or seven characters
    // where a directory has six. They are made old below, so only the name can save them.
    const std::vector<std::string> kept = {"Daily Log - 2025-11-18.md", ".hidden.md", ".x.tmp", "..1.tmp", ".a.12b.tmp",
                                           "a.md.1.tmp", ".a.md.1.tmp.md", ".report.2024.tmp",
                                           ".Daily Log - 2025-11-18.md.123456.tmp", // an earlier version's name
                                           "." + tag + "-0000000000000000.tmp",     // no target name
                                           ".a.md." + tag + "-000000000000000g.tmp", ".a.md." + tag + "-00000000000000000.tmp",
                                           ".a.md.other.app-0000000000000000.tmp", "." + tag + "-abc",
                                           "." + tag + "-abcdefg"};
    const std::string young = PosixFileSystem::temporaryName(note, 7); // being written right now
    // Sets the modification time ten minutes back, enough to count as abandoned. The young file is
    // left out on purpose.
    auto age = [&](const std::string& name) {
        fs::last_write_time(dir.path() / name, fs::file_time_type::clock::now() - std::chrono::minutes(10));
    };
    for (const auto& n : leftovers) std::ofstream(dir.path() / n) << "partial";
    for (const auto& n : kept) std::ofstream(dir.path() / n) << "keep";
    std::ofstream(dir.path() / young) << "partial";
    fs::create_directory(dir.path() / PosixFileSystem::temporaryName(note, 5)); // not a file: kept
    fs::create_symlink(dir.path() / "Daily Log - 2025-11-18.md", dir.path() / PosixFileSystem::temporaryName(note, 6));
    // A screenshot's directory of a crash, with what the tool had written.
    const std::string shotDir = "." + tag + "-Ab3dE9";
    fs::create_directory(dir.path() / shotDir);
    std::ofstream(dir.path() / shotDir / "screenshot.png") << "partial";
    for (const auto& n : leftovers) age(n);
    for (const auto& n : kept) age(n);
    // Comes after the screenshot is written, because adding an entry to a directory renews its
    // modification time.
    age(shotDir);

    // The three files plus the screenshot directory, which counts once whatever it holds.
    EXPECT_EQ(files.removeLeftoverTemporaryFiles(dir.path()), leftovers.size() + 1);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert(PosixFileSystem::temporaryName(note, 5));
    expected.insert(PosixFileSystem::temporaryName(note, 6));
    expected.insert(young);
    // Comparing whole sets catches both a leftover that stayed and a file that should not have
    // gone.
    EXPECT_EQ(left, expected);
    // A folder that does not exist gives zero, not an error.
    EXPECT_EQ(files.removeLeftoverTemporaryFiles(dir.path() / "missing"), 0u);
}

TEST(ThreadSerialWorker, RunsJobsInOrderOffTheCallerAndDrainsOnDestruction) {
    // The jobs hold references to these variables, so they are declared outside the block and
    // outlive the worker.
    std::vector<int> order;
    std::thread::id caller = std::this_thread::get_id();
    bool ranElsewhere = true;
    {
        // Leaving the block destroys the worker, which first finishes the jobs still queued. That
        // is why the vector needs no lock and can be read right after.
        ThreadSerialWorker worker;
        for (int i = 0; i < 100; ++i) {
            // The index is captured by value, since the loop variable has moved on by the time a
            // job runs.
            worker.submit([&, i] {
                order.push_back(i);
                if (std::this_thread::get_id() == caller) ranElsewhere = false;
            });
        }
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(ranElsewhere);
}

TEST(QtMainQueue, RunsPostsFromAnyThreadOnTheMainThreadInOrder) {
    // QCoreApplication keeps referring to argc and argv, so both must live as long as the
    // application object.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QtMainQueue queue;
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> events;
    bool allOnMain = true;
    // Records what ran and clears the flag as soon as one callback runs on another thread.
    auto note = [&](std::string what) {
        if (std::this_thread::get_id() != mainThread) allOnMain = false;
        events.push_back(std::move(what));
    };

    std::thread other([&] {
        queue.post([&] { note("from thread"); });
        queue.postAfter(0.05, [&] { note("delayed from thread"); });
    });
    // Joining first puts the thread's post ahead of the one from the main thread. Neither runs
    // before app.exec() starts the event loop, which makes the order certain.
    other.join();
    queue.post([&] { note("from main"); });

    int ticks = 0;
    // The callback uses the handle by reference. It is assigned by then, because the first tick
    // needs the running event loop.
    TimerHandle timer = queue.scheduleRepeating(0.01, [&] {
        if (++ticks == 3) timer.cancel();
    });
    // The third tick is due after about 0.03 seconds and the delayed post after 0.05, so 0.2
    // leaves time for a timer that was not really cancelled to tick again and be noticed.
    queue.postAfter(0.2, [&] { app.quit(); });
    QTimer::singleShot(10'000, &app, [&] { app.exit(1); }); // a safety net, not a wait
    ASSERT_EQ(app.exec(), 0);

    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(events, (std::vector<std::string>{"from thread", "from main", "delayed from thread"}));
    EXPECT_EQ(ticks, 3);
}

} // namespace
} // namespace jotwing
