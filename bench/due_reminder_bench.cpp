// Scheduling of due-reminder notifications over a long "Jotwing Inbox" on the embedded store.
#include "app/due_reminder_scheduler.h"
#include "stores/reminder_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_change_sources.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/fakes/fake_foundation.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

using namespace jotwing;

class NullLog final : public Log {
public:
    void write(LogLevel, std::string_view) override {}
};

constexpr int listSize = 10'000;

// A store whose inbox holds `listSize` incomplete reminders, due one an hour from tomorrow on.
struct Rig {
    test::TempFileSystem files;
    NullLog log;
    test::VirtualTime time;
    CalendarContext calendar = test::fixedCalendar();
    SqliteReminderStore store{files, log};
    SqliteReminderStore editor{files, log}; // another store object, making the changes
    test::FakeDesktopNotifications notifications{time};
    test::FakeStoreChanges storeChanges;
    test::FakeClockChanges clockChanges;
    test::MemoryPreferences preferences;
    AppEvents notificationCenter;
    ReminderList inbox;

    Rig() {
        time.setNow(test::localTime(calendar, 2025, 11, 18, 9, 0));
        inbox = ReminderList{"", std::string(ReminderEngine::inboxTitle), store.defaultListForNewReminders()->source};
        store.saveList(inbox);
        // Filled in one transaction: saving them one by one would cost one commit each.
        sqlite3* db = nullptr;
        sqlite3_open(store.file().c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO reminders (id, list_id, title, notes, due_year, due_month, due_day, due_hour,"
                           " due_minute) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                           -1, &insert, nullptr);
        for (int i = 0; i < listSize; ++i) {
            const std::string id = "bench-" + std::to_string(i);
            const std::string title = "call mom about the trip number " + std::to_string(i);
            const auto due = ReminderEngine::dueDateComponents(time.now() + std::chrono::hours(24 + i), calendar);
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, inbox.identifier.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, "remind me to call mom about the trip", -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 5, due.year);
            sqlite3_bind_int(insert, 6, due.month);
            sqlite3_bind_int(insert, 7, due.day);
            sqlite3_bind_int(insert, 8, *due.hour);
            sqlite3_bind_int(insert, 9, *due.minute);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // As a store in use looks: the bulk insert's log written back into the file.
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    std::unique_ptr<DueReminderScheduler> makeScheduler() {
        return std::make_unique<DueReminderScheduler>(
            DueReminderServices{store, notifications, storeChanges, clockChanges, time, time, calendar, log, preferences,
                                notificationCenter});
    }
};

// From nothing to the timer armed: read the inbox, resolve every due date, pick the next.
void BM_SchedulerStartWith10k(benchmark::State& state) {
    Rig rig;
    std::size_t watched = 0;
    for (auto _ : state) {
        auto scheduler = rig.makeScheduler();
        rig.time.runUntilIdle();
        watched = scheduler->watchedCount();
        state.PauseTiming();
        scheduler.reset();
        state.ResumeTiming();
    }
    if (watched != listSize) state.SkipWithError("the scheduler does not watch every reminder");
}
BENCHMARK(BM_SchedulerStartWith10k)->Unit(benchmark::kMillisecond);

// One reminder moved by another store object; the change announced; the timer re-armed.
void BM_RearmAfterOneChangeOf10k(benchmark::State& state) {
    Rig rig;
    auto scheduler = rig.makeScheduler();
    rig.time.runUntilIdle();
    Reminder moved = *rig.editor.reminderWithIdentifier("bench-5000");
    int minute = 0;
    bool followed = true;
    for (auto _ : state) {
        state.PauseTiming();
        minute = (minute + 1) % 60;
        moved.dueDateComponents = DueDateComponents{2025, 11, 18, 12, minute};
        rig.editor.saveReminder(moved);
        state.ResumeTiming();
        rig.storeChanges.announce();
        rig.time.runUntilIdle();
        followed = followed && scheduler->nextAlert() == test::localTime(rig.calendar, 2025, 11, 18, 12, minute);
    }
    if (!followed) state.SkipWithError("the timer did not follow the change");
}
BENCHMARK(BM_RearmAfterOneChangeOf10k)->Unit(benchmark::kMillisecond);

// The wall clock set or the machine awake: every due date resolved again, nothing read.
void BM_RearmAfterClockChangeOf10k(benchmark::State& state) {
    Rig rig;
    auto scheduler = rig.makeScheduler();
    rig.time.runUntilIdle();
    for (auto _ : state) {
        rig.clockChanges.announce(ClockChange::wallClockSet);
        rig.time.runUntilIdle();
    }
    if (scheduler->watchedCount() != listSize) state.SkipWithError("the scheduler lost reminders");
}
BENCHMARK(BM_RearmAfterClockChangeOf10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
