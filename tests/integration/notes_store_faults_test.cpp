/*
 * Runs a NotesEngine against a real SQLite store and injects faults: a killed process, failing
 * writes, a competing writer and missing write permission. Faults that would damage the test
 * process itself run in a child, which reports through a pipe, an exit code or a file of log
 * lines. The parent then builds a fresh Stack on the same foundation and judges what the store
 * holds. Captures and daily-log records share that store and are told apart by whether a note has
 * tags.
 */
#include "backends/desktop/notes_folder_writer.h"
#include "stores/notes_engine.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_notes_writer.h"
#include "support/harness/forked_child.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <grp.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace jotwing {
namespace {

using namespace test;
namespace fs = std::filesystem;
using ::testing::StartsWith;

// Everything a NotesEngine needs, over the given foundation.
struct Stack {
    // Members are built in declaration order: the bridge needs the writer and alerts, the engine
    // needs the bridge. The foundation is held by reference, so one Stack after another can open
    // the same store.
    explicit Stack(FakeFoundation& foundation) : f(foundation) {}
    FakeFoundation& f;
    FakeNotesWriter writer;
    FakeAlerts alerts;
    NotesFolderBridge bridge{writer, alerts, f.mainQueue(), f.calendar, f.clock(), f.log};
    // Declared ahead of the engine because the engine may report a fatal error while it is being
    // constructed; tests read this right after building a Stack.
    std::vector<std::string> fatal;
    NotesEngine engine{f.files, f.preferences, f.calendar, f.clock(), f.log, bridge,
                       [this](std::string_view m) { fatal.emplace_back(m); }};
};

// Each entry ends with the byte 0x1e instead of a newline, so a log message that itself contains
// newlines comes back as one entry.
void writeLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::binary);
    for (const auto& l : lines) out << l << '\x1e';
}

std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    std::string l;
    while (std::getline(in, l, '\x1e')) out.push_back(l);
    return out;
}

std::string integrityCheck(const fs::path& store) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return "cannot open";
    sqlite3_stmt* s = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    // The statement goes first, since sqlite3_close refuses a connection that still has
    // unfinalized statements.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return result;
}

// A multiset keeps duplicates, so a note stored twice shows up as a count of 2. Records with tags
// are daily logs and are left out.
std::multiset<std::string> captureTexts(NotesEngine& engine) {
    std::multiset<std::string> out;
    auto fetched = engine.fetchAllNotes();
    EXPECT_TRUE(fetched.ok) << fetched.error;
    for (const auto& n : fetched.notes)
        if (!n.tags) out.insert(n.text.value_or("<absent>"));
    return out;
}

std::vector<Note> dailyLogs(NotesEngine& engine) {
    std::vector<Note> out;
    for (const auto& n : engine.fetchAllNotes().notes)
        if (n.tags) out.push_back(n);
    return out;
}

// Round and index make each text unique over the children, and let the parent rebuild it from the
// index alone: round 1, index 7 gives "note 1.7".
std::string noteText(int round, int i) { return "note " + std::to_string(round) + "." + std::to_string(i); }

TEST(NoteStoreFaults, SigkillDuringABurstOfSavesLosesNoSavedNote) {
    FakeFoundation f;
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    const fs::path store = NotesEngine::storePath(f.files);
    std::vector<std::string> acknowledged;

    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // Empties the output buffers so the child does not inherit pending text and print it a
        // second time.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            // Built after the fork because an SQLite connection must not be carried into a child.
            // In rounds 1 and 2 this also reopens the store just as the previous kill left it.
            Stack s(f);
            if (!s.fatal.empty()) ::_exit(3);
            for (int i = 0;; ++i) {
                s.engine.saveNote(noteText(round, i), "transcript", std::nullopt);
                // Only once saveNote has returned does the note count as saved.
                if (::write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(4);
            }
        }
        ::close(fds[1]);
        // The kill comes after 40, 57 and 74 acknowledgements in rounds 0, 1 and 2, so it lands at
        // a different depth each time.
        int received = 0;
        int value = 0;
        // Let the child get well into its burst, then kill it wherever it is.
        while (received < 40 + 17 * round && ::read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
            acknowledged.push_back(noteText(round, value));
            ++received;
        }
        ::kill(pid, SIGKILL);
        // Indexes already in the pipe at the kill belong to finished saves and count too. The loop
        // ends because the parent closed its own write end and the child's closed with its death;
        // otherwise read would block.
        while (::read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value))
            acknowledged.push_back(noteText(round, value));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Exit codes 3 and 4 from the child end up here as a raw wait status; on Linux code 3
        // prints as 768.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own with " << status;
    }

    EXPECT_EQ(integrityCheck(store), "ok");
    Stack s(f);
    ASSERT_TRUE(s.fatal.empty()) << s.fatal[0];
    // Saves run one at a time, so each killed child can leave at most one note that was committed
    // but not acknowledged. That is the allowance of 3 below.
    const auto texts = captureTexts(s.engine);
    for (const auto& t : acknowledged) EXPECT_EQ(texts.count(t), 1u) << t;
    // A note whose save was cut short may or may not be there, but never twice, and nothing else.
    EXPECT_LE(texts.size(), acknowledged.size() + 3);
    // Each acknowledged capture also reached the one daily-log record of the day.
    const auto logs = dailyLogs(s.engine);
    ASSERT_EQ(logs.size(), 1u);
    // The added newline ends the last entry as well, so the search can demand one on both sides;
    // without it "note 0.1" would also match inside "note 0.10".
    const std::string log = logs[0].text.value_or("") + "\n";
    for (const auto& t : acknowledged) EXPECT_NE(log.find("\n• " + t + "\n"), std::string::npos) << t;
    std::cout << acknowledged.size() << " acknowledged saves over 3 killed children, " << texts.size()
              << " notes in the store\n";
}

// A file-size limit of one byte stands in for a full disk: every write of the store fails. The
// notes whose saves failed are reported so and left out of later saves (the capture window keeps
// them and tries again); a failed deletion stays marked for the next save.
TEST(NoteStoreFaults, AFullDiskFailsItsSavesAndKeepsOnlyAFailedDeletionPending) {
    FakeFoundation f;
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    const fs::path logFile = f.files.root() / "child.log";
    // The size limit and the ignored signal apply to a whole process, so they are set in a child.
    // Its log lives in its own memory and has to travel back through a file.
    const int code = inChild([&] {
        // By default this signal kills a process that exceeds the limit; ignored, the write
        // returns an error that the engine can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        Stack s(f);
        if (!s.fatal.empty()) return 3;
        s.engine.saveNote("before", "t", std::nullopt);
        const Note before = *s.engine.fetchAllNotes().notes.rbegin();

        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit saved = limit;
        // Lowers just the soft limit. An unprivileged process may raise it again up to the hard
        // limit, which the later restore depends on.
        limit.rlim_cur = 1;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
        f.log.clear();
        if (s.engine.saveNote("during 1", "t", std::nullopt).stored) return 8;
        // 1,048,576 characters span many database pages, so a large save is tried as well as a
        // short one.
        if (s.engine.saveNote(std::string(1 << 20, 'x'), "t", std::nullopt).stored) return 9;
        const StoreResult deleted = s.engine.deleteNote(before);
        if (deleted.ok) return 5;
        // Readers are unaffected, and see the pending deletion; the failed notes are not pending.
        if (captureTexts(s.engine).count("before") != 0 || captureTexts(s.engine).count("during 1") != 0) return 6;
        // Must precede the report too, as writeLines would hit the same limit.
        if (::setrlimit(RLIMIT_FSIZE, &saved) != 0) return 7;
        s.engine.saveNote("after", "t", std::nullopt);
        writeLines(logFile, f.log.lines());
        return 0;
    });
    ASSERT_EQ(code, 0);

    const auto lines = readLines(logFile);
    int saveFailures = 0;
    int dailyFailures = 0;
    for (const auto& l : lines) {
        if (l.starts_with("❌ Failed to save to local database: ")) ++saveFailures;
        if (l.starts_with("Failed to append to daily log: ")) ++dailyFailures;
    }
    // Two saves failed, and each logs one failure for the capture and one for the daily log. The
    // failed deletion adds to neither count.
    EXPECT_EQ(saveFailures, 2);
    EXPECT_EQ(dailyFailures, 2);
    EXPECT_EQ(lines.back(), "✅ Saved to local database") << "the first save after the fault commits";

    EXPECT_EQ(integrityCheck(NotesEngine::storePath(f.files)), "ok");
    Stack s(f);
    const auto texts = captureTexts(s.engine);
    EXPECT_EQ(texts, (std::multiset<std::string>{"after"}))
        << "the failed delete stayed marked and was committed by the next save; the failed notes never arrived";
    const auto logs = dailyLogs(s.engine);
    ASSERT_EQ(logs.size(), 1u);
    // Deleting the capture "before" leaves its daily-log entry in place, while the two failed
    // notes have none.
    EXPECT_EQ(logs[0].text, "# 2023-11-14\n\n• before\n• after");
}

// SQLite's busy time-out stays as it is; a save that had to wait long for another writer says so.
TEST(NoteStoreFaults, ASaveThatWaitedForAnotherWriterIsLogged) {
    FakeFoundation f;
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    f.preferences.setBool(PreferenceKey::appendToDailyLog, false);
    Stack s(f);
    ASSERT_TRUE(s.fatal.empty());
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(NotesEngine::storePath(f.files).c_str(), &writer), SQLITE_OK);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
    // block nobody.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::atomic<bool> waiting{false};
    // The trace fires as a statement starts to run, before it waits for the lock, so the flag
    // marks the moment the save begins waiting.
    sqlite3_trace_v2(
        s.engine.viewContext()->connection(), SQLITE_TRACE_STMT,
        [](unsigned, void* flag, void* statement, void*) {
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            if (sql && std::string_view(sql) == "BEGIN IMMEDIATE") static_cast<std::atomic<bool>*>(flag)->store(true);
            return 0;
        },
        &waiting);
    // The lock needs a second thread to release it, because saveNote blocks this one. The
    // ten-second deadline keeps the test from hanging if the statement is not seen; the assertion
    // on the flag then fails.
    std::thread holder([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!waiting.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The other writer keeps its lock a while after the save started waiting for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    });
    s.engine.saveNote("patient", "t", std::nullopt);
    holder.join();
    // Removes the callback before the flag goes out of scope, since the engine outlives it and
    // keeps using this connection.
    sqlite3_trace_v2(s.engine.viewContext()->connection(), 0, nullptr, nullptr);
    sqlite3_close(writer);

    const auto lines = f.log.lines();
    ASSERT_TRUE(waiting.load());
    // Stays -1 if no line matches, which fails the check below. That check has just a lower bound,
    // because scheduling can lengthen the wait beyond 300 ms.
    int waitedMs = -1;
    for (const auto& l : lines) {
        std::smatch m;
        if (std::regex_match(l, m, std::regex("⚠️ The note store was busy: a save waited ([0-9]+) ms for another writer")))
            waitedMs = std::stoi(m[1]);
    }
    EXPECT_GE(waitedMs, 300) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.back(), "✅ Saved to local database");
    EXPECT_EQ(captureTexts(s.engine), (std::multiset<std::string>{"patient"}));
}

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NoteStoreFaults, AReadOnlyDataDirectoryIsFatalAndTheStoreStaysIntact) {
    FakeFoundation f;
    f.preferences.setString(PreferenceKey::saveNotesTo, "local");
    {
        Stack s(f);
        s.engine.saveNote("precious", "t", std::nullopt);
    }
    const fs::path store = NotesEngine::storePath(f.files);
    // Read after the first Stack is destroyed, so the engine has finished with the file before its
    // bytes are recorded.
    const std::string before = bytesOf(store);
    const fs::path report = f.files.root() / "child.log";

    const int code = inChild([&] {
        // Permission bits do not hold back root, so the child must give up such rights before the
        // directories are locked.
        if (!becomeUnprivileged(f.files.root())) return 3;
        // Execute permission stays so that the store can still be reached and read, but no file,
        // such as a journal, can be created beside it.
        fs::permissions(f.files.applicationSupportDirectory(), fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(f.files.homeDirectory(), fs::perms::owner_read | fs::perms::owner_exec);
        Stack s(f);
        std::vector<std::string> out = s.fatal;
        // A write-protected store file in a writable directory is refused the same way.
        fs::permissions(f.files.applicationSupportDirectory(), fs::perms::owner_all);
        fs::permissions(NotesEngine::storePath(f.files), fs::perms::owner_read);
        Stack again(f);
        out.insert(out.end(), again.fatal.begin(), again.fatal.end());
        // The notes folder in a read-only home fails the same polite way.
        NotesFolderWriter writer(f.files, f.log, NotesFolderWriter::defaultBaseFolder(f.files));
        const NoteWriteResult r = writer.write({NoteCommand::Kind::createNote, "Jotwing", "x", {}, std::nullopt});
        out.push_back(r.ok ? "writer ok" : "writer failed: " + r.error);
        fs::permissions(f.files.root(), fs::perms::owner_all, fs::perm_options::add);
        writeLines(report, out);
        return 0;
    });
    ASSERT_EQ(code, 0);
    // Permission changes live on disk and outlast the child, so the parent undoes them before it
    // opens the store again.
    fs::permissions(f.files.applicationSupportDirectory(), fs::perms::owner_all);
    fs::permissions(f.files.homeDirectory(), fs::perms::owner_all);
    fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);

    const auto lines = readLines(report);
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    for (const auto& l : lines) std::cout << l << "\n";
    EXPECT_THAT(lines[0], StartsWith("Note store failed: "));
    EXPECT_THAT(lines[1], StartsWith("Note store failed: the store file is read-only"));
    EXPECT_THAT(lines[2], StartsWith("writer failed: "));
    // Compared before another engine opens the file, and as a plain boolean so that a failure does
    // not print the binary contents.
    EXPECT_TRUE(bytesOf(store) == before) << "the store file was changed";
    Stack s(f);
    EXPECT_EQ(captureTexts(s.engine), (std::multiset<std::string>{"precious"}));
}

} // namespace
} // namespace jotwing
