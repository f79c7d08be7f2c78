// Reminders in the desktop's task lists, on a local list of the benchmark's own Evolution Data
// Server (private session bus and folders): saving a captured reminder, and re-arming the
// due-reminder scheduler after another application changed one reminder of 1,000.
#include "app/due_reminder_scheduler.h"
#include "backends/desktop/eds_reminder_store.h"
#include "backends/desktop/linux_reminder_stores.h"
#include "capture/preference_keys.h"
#include "stores/reminder_engine.h"
#include "stores/reminder_place.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_change_sources.h"
#include "support/fakes/fake_desktop_alarm_service.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/run_until.h"
#include "support/harness/eds_other_client.h"
#include "support/harness/private_eds_session.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace jotwing;
using namespace std::chrono_literals;

// Drops every message, so that writing a log is no part of the times.
class NullLog final : public Log {
public:
    void write(LogLevel, std::string_view) override {}
};

// Both the size the list is filled up to and the least number of reminders the scheduler must
// watch at the end.
constexpr int listSize = 1'000;

// The order of the members matters: the private session comes up before anything that talks to it,
// and the engine, the store and the stores are destroyed before the session and the fakes they
// were given.
struct Rig {
    test::PrivateEdsSession eds;
    test::FakeFoundation f;
    NullLog log;
    test::FakeAlerts alerts;
    test::FakeDesktop desktop;
    std::unique_ptr<LinuxReminderStores> stores;
    std::unique_ptr<ReminderStore> store;
    std::unique_ptr<ReminderEngine> engine;

    Rig() {
        // Every benchmark here needs the server, so the whole process ends with status 1 instead
        // of skipping them one by one.
        if (!eds.started()) {
            std::fprintf(stderr, "no Evolution Data Server: %s\n", eds.error().c_str());
            std::exit(1);
        }
        // A fixed clock gives the reminders the same due times on each run; the second benchmark's
        // noon times also count on this day and hour.
        f.time.setNow(test::localTime(f.calendar, 2025, 11, 18, 9, 0));
        f.preferences.setString(PreferenceKey::saveRemindersTo, std::string(ReminderPlace::desktopTaskLists));
        stores = std::make_unique<LinuxReminderStores>(f.files, f.preferences, f.time, f.time, f.calendar, log,
                                                       [](const std::string&) {});
        store = stores->makeStore();
        engine = std::make_unique<ReminderEngine>(*store, f.calendar, f.time, log, alerts, desktop);
    }
};

std::unique_ptr<Rig> theRig;
Rig& rig() {
    // Made on first use, so merely listing the benchmarks starts no server. `main` destroys it
    // explicitly.
    if (!theRig) theRig = std::make_unique<Rig>();
    return *theRig;
}

// A captured reminder with a due time, from the engine's call to the task saved by the desktop.
void BM_CreateReminderOnALocalList(benchmark::State& state) {
    Rig& r = rig();
    int i = 0;
    bool saved = true;
    for (auto _ : state) {
        ++i;
        // Once one save fails, && stops further calls, and the run is reported as an error after
        // the loop. The reminders stay in the list for the next benchmark.
        saved = saved && r.engine->createReminder("call mom about the trip " + std::to_string(i), "",
                                                   r.f.time.now() + std::chrono::hours(24 + i))
                             .stored;
    }
    if (!saved) state.SkipWithError("a reminder was not saved to the desktop's list");
}
BENCHMARK(BM_CreateReminderOnALocalList)->Unit(benchmark::kMillisecond)->Iterations(200);

// One reminder of 1,000 moved by another application; its view's change reaches the scheduler,
// which reads the list again and re-arms its timer.
void BM_RearmAfterAnotherApplicationsChangeOf1000(benchmark::State& state) {
    Rig& r = rig();
    const auto inbox = *ReminderEngine::findInbox(r.store->reminderLists());
    std::optional<std::vector<DueReminder>> due;
    r.store->fetchDueReminders(inbox, [&](auto d) { due = std::move(d); });
    // Tops up the list instead of filling it anew: with 200 found, `i` runs from 200 to 999 and
    // adds 800. Each is due at least 24 hours ahead, later than the times set in the loop below.
    for (int i = static_cast<int>(due ? due->size() : 0); i < listSize; ++i)
        r.engine->createReminder("reminder " + std::to_string(i), "", r.f.time.now() + std::chrono::hours(24 + i));

    test::FakeDesktopNotifications notifications{r.f.time};
    EdsTaskListChanges changes(r.stores->taskLists());
    test::FakeClockChanges clockChanges;
    test::FakeDesktopAlarmService alarms;
    DueReminderScheduler scheduler(DueReminderServices{*r.store, notifications, changes, clockChanges, r.f.time,
                                                       r.f.time, r.f.calendar, r.log, r.f.preferences,
                                                       r.f.notifications, &alarms});
    // Runs the work queued so far, to keep it out of the first measured round.
    r.f.time.runUntilIdle();

    test::EdsOtherClient other;
    const std::string listUid = *other.listUid("Jotwing Inbox");
    r.store->fetchDueReminders(inbox, [&](auto d) { due = std::move(d); });
    // Takes the part after the first '/', the task's own identifier, by which the other client
    // looks it up: "list/abc" gives "abc".
    const std::string moved = due->front().identifier.substr(due->front().identifier.find('/') + 1);
    const auto stored = other.task(listUid, moved);
    // From the change reaching this process's queue (the list's view told it) to the timer armed
    // for it; the trip through Evolution Data Server before that is the desktop's, not Jotwing's.
    std::optional<std::chrono::steady_clock::time_point> toldAt;
    auto told = changes.observeChanges([&] {
        // Only the first notice of a round starts the clock; later ones for the same change do not
        // shorten the time.
        if (!toldAt) toldAt = std::chrono::steady_clock::now();
    });
    int minute = 0;
    bool followed = true;
    for (auto _ : state) {
        // Runs from 1 to 30 over the 30 rounds, so each round asks for a new time and the timer
        // left by the previous one cannot pass for it.
        minute = (minute + 1) % 60;
        std::string text = *stored;
        // iCalendar folds long lines with CRLF and a space; removing these three characters puts
        // the DUE property on one line, so that it can be replaced whole.
        for (std::size_t fold; (fold = text.find("\r\n ")) != std::string::npos;) text.erase(fold, 3);
        const auto at = text.find("DUE;");
        const auto end = text.find('\n', at);
        // The replaced range includes the old carriage return but not the newline, hence the "\r"
        // at the end. Minute 7 gives 20251118T120700.
        text.replace(at, end - at, "DUE;TZID=America/New_York:20251118T12" + std::string(minute < 10 ? "0" : "") +
                                       std::to_string(minute) + "00\r");
        // Must be the same instant as the DUE written above, so the fake calendar has to be in New
        // York's zone. At noon today it comes before all other reminders, which makes it the next
        // alert.
        const Instant expected = test::localTime(r.f.calendar, 2025, 11, 18, 12, minute);
        toldAt.reset();
        other.modify(listUid, text);
        // `toldAt` is part of the condition because the duration below reads it whenever `armed`
        // is true.
        const bool armed =
            test::runMainQueueUntil(r.f.time, [&] { return toldAt && scheduler.nextAlert() == expected; }, 10s, 0ms);
        followed = armed && followed;
        const auto done = std::chrono::steady_clock::now();
        // A round that times out counts as 10 s, the length of the wait, and `followed` then stays
        // false and marks the run as failed.
        state.SetIterationTime(armed ? std::chrono::duration<double>(done - *toldAt).count() : 10.0);
    }
    if (!followed) state.SkipWithError("the timer did not follow the change");
    if (scheduler.watchedCount() < listSize) state.SkipWithError("the scheduler does not watch every reminder");
}
BENCHMARK(BM_RearmAfterAnotherApplicationsChangeOf1000)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stops the private session here, after the last benchmark and before static objects are
    // destroyed.
    theRig.reset();
    return 0;
}
