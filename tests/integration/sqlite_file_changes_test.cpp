/*
 * Checks that a watcher of an SQLite file announces commits made through other connections, in
 * this process and in a separate one. Each test opens the watcher, commits through a store or the
 * sqlite3 shell, and runs the Qt event loop until the counter moves.
 */
#include "backends/desktop/sqlite_file_changes.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/qt_event_loop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace jotwing::test {
namespace {

// Runs the sqlite3 shell, another process, on the file.
int runShell(const std::filesystem::path& file, const std::string& sql) {
    std::vector<std::string> args = {"/usr/bin/sqlite3", "-bail", "-cmd", ".timeout 5000", file.string(), sql};
    std::vector<char*> pointers;
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class SqliteFileChangesTest : public ::testing::Test {
protected:
    Reminder reminder(const std::string& title) {
        Reminder r;
        r.title = title;
        r.listIdentifier = list.identifier;
        return r;
    }

    // QCoreApplication keeps referring to argc and args, so they are members declared ahead of app
    // and outlive it.
    int argc = 1;
    char programName[5] = "test";
    char* args[2] = {programName, nullptr};
    QCoreApplication app{argc, args};
    FakeFoundation f;
    SqliteReminderStore writer{f.files, f.log};
    ReminderList list = *writer.defaultListForNewReminders();
};

TEST_F(SqliteFileChangesTest, CommitsOfOtherConnectionsAndProcessesAreAnnounced) {
    SqliteFileChanges changes(writer.file(), f.log);
    int announced = 0;
    auto sub = changes.observeChanges([&] { ++announced; });

    Reminder r = reminder("in this process");
    ASSERT_TRUE(writer.saveReminder(r));
    ASSERT_TRUE(processEventsUntil([&] { return announced >= 1; }));

    // The next wait compares with this count and not with a fixed number, so several announcements
    // for one commit do no harm.
    const int before = announced;
    ASSERT_EQ(runShell(writer.file(), "UPDATE reminders SET title = 'from the shell';"), 0);
    ASSERT_TRUE(processEventsUntil([&] { return announced > before; }));
    EXPECT_TRUE(f.log.lines().empty());
}

TEST_F(SqliteFileChangesTest, AFileMadeAfterTheWatchBeganIsFollowed) {
    const auto file = writer.file().parent_path() / "Later.sqlite";
    // The file does not exist yet: creating it must be announced, and so must a commit made after
    // that.
    SqliteFileChanges changes(file, f.log);
    int announced = 0;
    auto sub = changes.observeChanges([&] { ++announced; });

    SqliteReminderStore late(file, f.log);
    ASSERT_TRUE(late.isOpen());
    ASSERT_TRUE(processEventsUntil([&] { return announced >= 1; }));
    const int before = announced;
    Reminder r;
    r.title = "x";
    r.listIdentifier = late.defaultListForNewReminders()->identifier;
    ASSERT_TRUE(late.saveReminder(r));
    ASSERT_TRUE(processEventsUntil([&] { return announced > before; }));
}

} // namespace
} // namespace jotwing::test
