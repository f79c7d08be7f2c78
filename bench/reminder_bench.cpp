// Reminder capture into a long list, and the browser's read of that list, on the embedded store.
#include "stores/reminder_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

using namespace jotwing;

// Drops each message, so that logging adds no output cost to the timings.
class NullLog final : public Log {
public:
    void write(LogLevel, std::string_view) override {}
};

constexpr int listSize = 10'000;

// A store whose "Jotwing Inbox" already holds `listSize` incomplete reminders.
struct Rig {
    // The order of the members matters: the store and the engine take the ones above them in their
    // constructors, and destruction runs the other way.
    test::TempFileSystem files;
    NullLog log;
    test::VirtualTime time;
    test::FakeAlerts alerts;
    test::FakeDesktop desktop;
    CalendarContext calendar = test::fixedCalendar();
    SqliteReminderStore store{files, log};
    ReminderEngine engine{store, calendar, time, log, alerts, desktop};

    Rig() {
        // Filled in one transaction: going through the engine would cost one commit each.
        sqlite3* db = nullptr;
        sqlite3_open(store.file().c_str(), &db);
        // This is a second connection to the store's own file, so a lock held elsewhere is waited
        // for, up to 5 s, instead of failing the call at once.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO reminders (id, list_id, title, notes, due_year, due_month, due_day, due_hour,"
                           " due_minute) VALUES (?1, ?2, ?3, ?4, 2025, 11, 18, 17, 0)",
                           -1, &insert, nullptr);
        // The rows need the identifier of the engine's own list, or the benchmarks would not find
        // them in it. A plain BEGIN takes no lock until the first statement needs one, so the
        // store can still use the file here.
        const std::string list = engine.quillpadCalendar()->identifier;
        for (int i = 0; i < listSize; ++i) {
            const std::string id = "bench-" + std::to_string(i);
            const std::string title = "call mom about the trip number " + std::to_string(i);
            // SQLite copies the transient strings, since `id` and `title` end with each pass; the
            // literal for the notes lives on and needs no copy.
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, list.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, "", -1, SQLITE_STATIC);
            sqlite3_step(insert);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(insert);
        }
        // The statement goes before the connection, as sqlite3_close refuses to close while one is
        // still open.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

void BM_CreateReminderIntoListOf10k(benchmark::State& state) {
    // Built outside the timed loop, and afresh each time the library calls this function with
    // another iteration count.
    Rig rig;
    const Instant due = test::localTime(rig.calendar, 2025, 11, 18, 17, 0, 30);
    for (auto _ : state) rig.engine.createReminder("call mom at 5 pm", "remind me to call mom tomorrow at 5 pm", due);
    // The list grows by one with each iteration, so 500 iterations end at 10,500.
    state.counters["reminders_at_end"] = listSize + static_cast<double>(state.iterations());
}
BENCHMARK(BM_CreateReminderIntoListOf10k)->Unit(benchmark::kMicrosecond);

void BM_FetchIncompleteOf10k(benchmark::State& state) {
    Rig rig;
    // Looked up once, so that the loop times the fetch alone.
    const ReminderList inbox = *rig.engine.quillpadCalendar();
    std::size_t fetched = 0;
    for (auto _ : state) {
        rig.store.fetchIncompleteReminders(inbox, [&](std::optional<std::vector<Reminder>> reminders) {
            fetched = reminders ? reminders->size() : 0;
            benchmark::DoNotOptimize(reminders);
        });
    }
    // Guards the figure: a failed fetch leaves 0 here, and a short list would look fast.
    if (fetched != listSize) state.SkipWithError("the list does not hold the expected reminders");
}
BENCHMARK(BM_FetchIncompleteOf10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
