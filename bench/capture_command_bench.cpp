// `jotwing capture` as a whole process, from the start of the program to its exit with the text
// stored, in a private home (temp XDG directories). Beside it, what the start alone costs: a
// program that does nothing, and `jotwing --version` (the dynamic linking of Qt, ICU, SQLite…);
// the dry run adds the settings, ICU's data and the parse; the local-only capture shows the
// stores without the daily log and the notes folder (fewer file writes and fsyncs). The yardstick:
// a `sqlite3` process that makes one durable insert into a WAL database, timed in turns with the
// capture so that both see the same load on the machine.
#include "support/fixtures/temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using jotwing::test::TempDir;

// The program (a path, or a name found on PATH) to its end, its output discarded; false when it
// failed.
bool run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A private home for the captures of one benchmark; the settings given are written first.
struct Home {
    TempDir dir;
    explicit Home(const std::string& settings = {}) {
        const auto config = dir.path() / "config" / "Jotwing";
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(dir.path() / "data");
        std::filesystem::create_directories(dir.path() / "home");
        if (!settings.empty()) std::ofstream(config / "Jotwing.conf") << "[General]\n" << settings;
        ::setenv("HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::unsetenv("DISPLAY");
    }
};

void runEach(benchmark::State& state, const std::function<std::vector<std::string>(int)>& command) {
    int n = 0;
    for (auto _ : state) {
        if (!run(command(++n))) {
            state.SkipWithError("the command failed");
            break;
        }
    }
}

void BM_ProgramThatDoesNothing(benchmark::State& state) {
    runEach(state, [](int) { return std::vector<std::string>{"/bin/true"}; });
}
BENCHMARK(BM_ProgramThatDoesNothing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void BM_JotwingVersion(benchmark::State& state) {
    runEach(state, [](int) { return std::vector<std::string>{JOTWING_PROGRAM, "--version"}; });
}
BENCHMARK(BM_JotwingVersion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void BM_CaptureDryRun(benchmark::State& state) {
    Home home;
    runEach(state, [](int) {
        return std::vector<std::string>{JOTWING_PROGRAM, "capture", "--dry-run", "remind me to call mom tomorrow at 5 pm"};
    });
}
BENCHMARK(BM_CaptureDryRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// The default settings: the local store, the daily-log record and the notes folder's daily note.
void BM_CaptureTextToStoredNote(benchmark::State& state) {
    Home home;
    runEach(state, [](int n) {
        return std::vector<std::string>{JOTWING_PROGRAM, "capture", "call the plumber about the leak, take " +
                                                                        std::to_string(n)};
    });
}
BENCHMARK(BM_CaptureTextToStoredNote)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void BM_CaptureTextToStoredNoteLocalOnly(benchmark::State& state) {
    Home home("saveNotesTo=local\nappendToDailyLog=false\n");
    runEach(state, [](int n) {
        return std::vector<std::string>{JOTWING_PROGRAM, "capture", "call the plumber about the leak, take " +
                                                                        std::to_string(n)};
    });
}
BENCHMARK(BM_CaptureTextToStoredNoteLocalOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Milliseconds that `argv` took to its end; negative when it failed.
double timed(std::vector<std::string> argv) {
    const auto start = std::chrono::steady_clock::now();
    if (!run(std::move(argv))) return -1.0;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A capture of a text to a durably stored note (the default settings) beside one durable insert of
// a row by the sqlite3 program (WAL, synchronous=FULL), in turns: the medians of both and their
// ratio.
void BM_CaptureBesideSqliteInsert(benchmark::State& state) {
    Home home;
    const std::string database = (home.dir.path() / "yardstick.sqlite").string();
    if (!run({"sqlite3", database, "PRAGMA journal_mode=WAL; CREATE TABLE notes(text TEXT)"})) {
        state.SkipWithError("the sqlite3 program is not there");
        return;
    }
    std::vector<double> capture, sqlite;
    int n = 0;
    for (auto _ : state) {
        const std::string text = "call the plumber about the leak, take " + std::to_string(++n);
        capture.push_back(timed({JOTWING_PROGRAM, "capture", text}));
        sqlite.push_back(timed({"sqlite3", database,
                                "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; INSERT INTO notes VALUES('" + text + "')"}));
        if (capture.back() < 0 || sqlite.back() < 0) {
            state.SkipWithError("a command failed");
            return;
        }
    }
    const double c = median(capture), q = median(sqlite);
    state.counters["capture_ms"] = c;
    state.counters["sqlite3_insert_ms"] = q;
    state.counters["ratio"] = q > 0 ? c / q : 0;
}
BENCHMARK(BM_CaptureBesideSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace

BENCHMARK_MAIN();
