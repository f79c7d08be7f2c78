/*
 * Runs DueReminderScheduler against fakes: reminders are planted in shared fake data, the
 * scheduler is started, virtual time is advanced, and the notifications that reached the fake
 * desktop are compared with the expected ones. What was shown is recorded as a notification state
 * in the same data, which is how a restarted scheduler knows of it. Edits made straight to the
 * data go unnoticed until a change is announced or a due time arrives. Work waits on the virtual
 * main queue, so a test has to drain or advance that queue before it looks at results.
 */
#include "app/due_reminder_scheduler.h"
#include "stores/reminder_engine.h"
#include "support/fakes/fake_change_sources.h"
#include "support/fakes/fake_desktop_alarm_service.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_reminder_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace jotwing::test {
namespace {

using std::chrono::minutes;

// The wall clock: virtual time plus a jump. The main queue's delays follow virtual time alone,
// as a real timer follows the monotonic clock, so a jump shows who re-arms and who does not.
class JumpingClock final : public Clock {
public:
    explicit JumpingClock(const VirtualTime& time) : time_(time) {}
    Instant now() const override { return time_.now() + jump; }
    // Added whenever the clock is read: with virtual time at 09:05 and a jump of 480 minutes,
    // now() gives 17:05, while delays already queued stay as they were. A negative jump sets the
    // clock back.
    Duration jump{0};

private:
    // Held by reference, so the virtual time has to outlive this clock; the fixture meets this by
    // declaring f before clock.
    const VirtualTime& time_;
};

// Sets the time to 09:00 on 18 November 2025 and makes an inbox, but leaves the scheduler unbuilt
// so that a test can first plant reminders, settings and faults.
class DueReminderSchedulerTest : public ::testing::Test {
protected:
    DueReminderSchedulerTest() {
        f.time.setNow(localTime(f.calendar, 2025, 11, 18, 9, 0));
        ReminderList list{"", std::string(ReminderEngine::inboxTitle), ReminderSource{"local", "Local"}};
        FakeReminderStore(data).saveList(list);
        // Copied after the save, since the list goes in with an empty identifier and add() files
        // reminders under the one it has afterwards.
        inbox = list;
    }

    void start() {
        scheduler = std::make_unique<DueReminderScheduler>(DueReminderServices{
            store, notifications, storeChanges, clockChanges, f.time, clock, f.calendar, f.log, f.preferences,
            f.notifications, &desktopAlarms});
        scheduler->setOpenRemindersBrowser([this] { ++browsersOpened; });
        f.time.runUntilIdle();
    }
    void restart() {
        // Destroyed first: the assignment in start() would otherwise build the new scheduler while
        // the old one still lived, both on the same fakes.
        scheduler.reset();
        start();
    }

    // Counted from the wall clock at the moment of the call, jump included, and not from the start
    // of the test: called 15 minutes in, inMinutes(5) is minute 20.
    DueDateComponents inMinutes(int m) const {
        return ReminderEngine::dueDateComponents(clock.now() + minutes(m), f.calendar);
    }
    // Saves without announcing a change, so a scheduler already running does not hear of the
    // reminder from here. A call adds one to data->reminderSaves, and the identifier comes back
    // through r.
    std::string add(const std::string& title, std::optional<DueDateComponents> due, std::string notes = "") {
        Reminder r;
        r.title = title;
        r.notes = std::move(notes);
        r.listIdentifier = inbox.identifier;
        r.dueDateComponents = due;
        EXPECT_TRUE(store.saveReminder(r));
        return r.identifier;
    }
    // Reaches the stored record past the store, so edits made through it are neither counted as
    // saves nor announced. The id must exist, as the pointer is dereferenced unchecked.
    Reminder& stored(const std::string& id) { return *data->reminder(id); }
    void advanceMinutes(double m) { f.time.advance(m * 60); }

    FakeFoundation f;
    JumpingClock clock{f.time};
    // Brings a default list that is not the inbox; the cases use it for reminders the scheduler
    // has to pass over.
    std::shared_ptr<FakeReminderData> data = FakeReminderData::withDefaultList();
    FakeReminderStore store{data};
    FakeDesktopNotifications notifications{f.time};
    FakeStoreChanges storeChanges;
    FakeClockChanges clockChanges;
    FakeDesktopAlarmService desktopAlarms;
    ReminderList inbox;
    // Declared after the fakes it is built with, so it is destroyed before them and can still
    // reach them while it shuts down.
    std::unique_ptr<DueReminderScheduler> scheduler;
    int browsersOpened = 0;
};

using Titles = std::vector<std::string>;

// One reminder of a case: its due date in minutes from the start, and what else is true of it.
struct Planted {
    std::string title;
    std::optional<int> dueIn;
    bool completed = false;
    bool deleted = false;
    bool otherList = false;
    bool notified = false;             // notified for the due date it has
    std::optional<int> notifiedDueIn;  // notified for another due date
    std::optional<int> snoozedUntilIn; // with `notified`

    Planted done() const { return with([](Planted& s) { s.completed = true; }); }
    Planted gone() const { return with([](Planted& s) { s.deleted = true; }); }
    Planted inOtherList() const { return with([](Planted& s) { s.otherList = true; }); }
    Planted wasNotified() const { return with([](Planted& s) { s.notified = true; }); }
    // Leaves notified false: the test writes a state when either of the two is set, and prefers
    // this due date to the reminder's own.
    Planted notifiedFor(int in) const { return with([in](Planted& s) { s.notifiedDueIn = in; }); }
    // Sets notified as well, because without a state there would be nowhere to keep the snooze
    // time.
    Planted snoozedTo(int in) const { return with([in](Planted& s) { s.notified = true, s.snoozedUntilIn = in; }); }

private:
    // Changes a copy and returns it, so calls can be chained on temporaries in the case table and
    // the object they start from stays as it was.
    template <typename F>
    Planted with(F change) const {
        Planted copy = *this;
        change(copy);
        return copy;
    }
};

Planted r(std::string title, std::optional<int> dueIn = std::nullopt) {
    Planted s;
    s.title = std::move(title);
    s.dueIn = dueIn;
    return s;
}

// One row of the table. Without nextAlertIn the test ends right after the start, so atNextAlert
// stays empty in those rows.
struct NextDueCase {
    const char* name;
    std::vector<Planted> reminders;
    Titles atStart;                   // notified when the scheduler starts
    std::optional<int> nextAlertIn;   // minutes from the start
    Titles atNextAlert;               // notified then
};

class NextDueChoice : public DueReminderSchedulerTest, public ::testing::WithParamInterface<NextDueCase> {};

TEST_P(NextDueChoice, NotifiesWhatIsDueOnceAndArmsForTheNext) {
    const auto& c = GetParam();
    const Instant startedAt = clock.now();
    for (const auto& planted : c.reminders) {
        const auto id = add(planted.title, planted.dueIn ? std::optional(inMinutes(*planted.dueIn)) : std::nullopt);
        auto& r = stored(id);
        r.isCompleted = planted.completed;
        if (planted.otherList) r.listIdentifier = *data->defaultListId;
        if (planted.notified || planted.notifiedDueIn) {
            DueNotificationState state;
            // wasNotified() takes the due date the reminder has, so it needs one. notifiedFor(-60)
            // on a reminder due in 15 records 08:00 against a due time of 09:15, and that mismatch
            // makes it due again.
            state.notifiedDueDate = planted.notifiedDueIn ? inMinutes(*planted.notifiedDueIn) : *r.dueDateComponents;
            if (planted.snoozedUntilIn) state.snoozedUntil = startedAt + minutes(*planted.snoozedUntilIn);
            data->notificationStates[id] = state;
        }
        // Removed last, because r refers to the stored record and must not be used once that is
        // gone.
        if (planted.deleted) {
            ASSERT_TRUE(store.removeReminder(r));
        }
    }

    start();
    EXPECT_EQ(notifications.titles(), c.atStart);
    EXPECT_EQ(scheduler->nextAlert(),
              c.nextAlertIn ? std::optional<Instant>(startedAt + minutes(*c.nextAlertIn)) : std::nullopt);
    if (!c.nextAlertIn) return;

    // Emptied so that the titles below come from this alert alone: the case with two overdue
    // reminders has already sent a and b.
    notifications.sent.clear();
    // Stops 1.2 seconds short, at 29.98 minutes for an alert in 30; the second step covers the
    // rest.
    advanceMinutes(*c.nextAlertIn - 0.02);
    EXPECT_TRUE(notifications.sent.empty()) << "not before its time";
    advanceMinutes(0.02);
    EXPECT_EQ(notifications.titles(), c.atNextAlert);

    // Each once: a day later, and after a restart, nothing more.
    advanceMinutes(24 * 60);
    notifications.sent.clear();
    restart();
    EXPECT_TRUE(notifications.sent.empty());
}

// Expected order is by due time, then by place in the store: a at -600 comes before b at -10
// though planted later, while e1 and e2, both at 20, keep their order and share one alert. A
// snooze replaces the due time: s, due at -20 and snoozed to 4, waits until 4, and the one snoozed
// to -30 is sent at the start. The names become part of the test names, so they must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextDueChoice,
    ::testing::Values(
        NextDueCase{"past", {r("p", -90)}, {"p"}, std::nullopt, {}},
        NextDueCase{"now", {r("n", 0)}, {"n"}, std::nullopt, {}},
        NextDueCase{"future", {r("f", 30)}, {}, 30, {"f"}},
        NextDueCase{"completed", {r("c", -5).done(), r("c2", 5).done()}, {}, std::nullopt, {}},
        NextDueCase{"deleted", {r("d", -5).gone(), r("d2", 5).gone()}, {}, std::nullopt, {}},
        NextDueCase{"withoutDueDateOrInAnotherList", {r("none"), r("other", -5).inOtherList()}, {}, std::nullopt, {}},
        NextDueCase{"alreadyNotified", {r("a", -30).wasNotified()}, {}, std::nullopt, {}},
        NextDueCase{"dueDateMovedSinceNotified", {r("moved", 15).notifiedFor(-60), r("movedBack", -1).notifiedFor(-60)},
                    {"movedBack"}, 15, {"moved"}},
        NextDueCase{"snoozed", {r("s", -20).snoozedTo(4)}, {}, 4, {"s"}},
        NextDueCase{"snoozeEndedWhileNotRunning", {r("s", -40).snoozedTo(-30)}, {"s"}, std::nullopt, {}},
        NextDueCase{"equalDueTimesInStoreOrder", {r("later", 50), r("e1", 20), r("e2", 20)}, {}, 20, {"e1", "e2"}},
        NextDueCase{"overdueInDueOrderThenTheNext", {r("b", -10), r("future", 120), r("a", -600)}, {"a", "b"}, 120,
                    {"future"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DueReminderSchedulerTest, TheNotificationNamesTheReminderItsDueTimeAndItsActions) {
    const auto due = inMinutes(-1);
    const auto callMom = add("call mom", due, "remind me to call mom at 9");
    // Due in the same minute as the first, so the two go out in store order and sent[0] is the one
    // with a title.
    add("", inMinutes(-1));
    start();
    ASSERT_EQ(notifications.sent.size(), 2u);

    const auto& request = notifications.sent[0].request;
    EXPECT_EQ(request.title, "call mom");
    EXPECT_EQ(request.body, "Due " + f.calendar.formatMediumDateShortTime(localTime(f.calendar, 2025, 11, 18, 8, 59)) +
                                "\nremind me to call mom at 9");
    EXPECT_EQ(request.icon, "jotwing");
    EXPECT_EQ(request.actions, (std::vector<NotificationAction>{{"default", "Open Reminders"},
                                                                {"complete", "Complete"},
                                                                {"snooze", "Snooze 10 min"}}));
    EXPECT_EQ(notifications.sent[1].request.title, "Untitled");
    EXPECT_EQ(notifications.sent[1].request.body.find('\n'), std::string::npos) << "no notes, no second line";
    // The log names the reminder by its id, never by the user's title.
    EXPECT_TRUE(f.log.contains("🔔 Reminder due: reminder " + callMom))
        << ::testing::PrintToString(f.log.lines());
    for (const auto& line : f.log.lines()) EXPECT_EQ(line.find("call mom"), std::string::npos) << line;
    // Both reminders have the same due date, so it does not matter whose state comes first.
    EXPECT_EQ(data->notificationStates.begin()->second, (DueNotificationState{due, std::nullopt}));
}

// A reminder for a day has no time of day: it is notified at the hour the settings give for
// those, on that day, and a change of that hour re-arms at once.
TEST_F(DueReminderSchedulerTest, ADayWithoutATimeIsNotifiedAtTheSettingsHourOfThatDay) {
    auto day = [&](int d) {
        DueDateComponents c;
        c.year = 2025;
        c.month = 11;
        c.day = d;
        return c;
    };
    f.preferences.setInt("dateOnlyReminderHour", 10);
    add("today's", day(18));
    add("passport", day(19));
    const auto told = add("yesterday's, already told", day(17));
    // Recorded for the very day it is due, so it stays quiet although its hour on the 17th is
    // past; without the state it would be sent at the start.
    data->notificationStates[told] = DueNotificationState{day(17), std::nullopt};
    start();
    EXPECT_TRUE(notifications.sent.empty()) << "09:00: the day has come, its hour not yet";
    EXPECT_EQ(scheduler->nextAlert(), localTime(f.calendar, 2025, 11, 18, 10, 0));

    // Earlier than now: today's is due at once; tomorrow's moves to the new hour.
    f.preferences.setInt("dateOnlyReminderHour", 8);
    // Posted after the value is set, because the scheduler reads the hour in answer to this. With
    // 8 in force at 09:00, the 18th is overdue and the 19th is armed for 08:00.
    f.notifications.post("dateOnlyReminderHourChanged");
    f.time.runUntilIdle();
    EXPECT_EQ(notifications.titles(), (Titles{"today's"}));
    EXPECT_EQ(notifications.last().request.body, "Due Nov 18, 2025") << "a day without a time shows no time";
    EXPECT_EQ(scheduler->nextAlert(), localTime(f.calendar, 2025, 11, 19, 8, 0));

    // From 09:00 to 08:00 the next day is 23 hours; this stops one second short.
    f.time.advance(23 * 60 * 60 - 1);
    EXPECT_EQ(notifications.titles(), (Titles{"today's"}));
    f.time.advance(1);
    EXPECT_EQ(notifications.titles(), (Titles{"today's", "passport"}));
    restart();
    EXPECT_EQ(notifications.titles(), (Titles{"today's", "passport"})) << "told once, also after a restart";
}

TEST_F(DueReminderSchedulerTest, AnHourOutOfRangeInTheSettingsReadsAsNine) {
    DueDateComponents tomorrow;
    tomorrow.year = 2025;
    tomorrow.month = 11;
    tomorrow.day = 19;
    // Hours run from 0 to 23, so 24 is the first value past the end.
    f.preferences.setInt("dateOnlyReminderHour", 24);
    add("passport", tomorrow);
    start();
    EXPECT_EQ(scheduler->nextAlert(), localTime(f.calendar, 2025, 11, 19, 9, 0));
}

TEST_F(DueReminderSchedulerTest, TheNotificationShowsTheReminderAsStoredWhenItFallsDue) {
    const auto renamed = add("draft title", inMinutes(10), "draft notes");
    const auto completed = add("done before", inMinutes(10));
    start();

    // Changed by another store object, and the change not (yet) announced.
    stored(renamed).title = "final title";
    stored(renamed).notes = "";
    stored(completed).isCompleted = true;
    const int fetches = data->dueFetches;
    advanceMinutes(10);
    EXPECT_EQ(notifications.titles(), Titles{"final title"});
    EXPECT_EQ(notifications.last().request.body.find('\n'), std::string::npos);
    EXPECT_EQ(data->dueFetches, fetches + 1) << "a reminder found changed is read again";
    // The completed reminder has left the watch; the renamed one stays in it, notified but still
    // open.
    EXPECT_EQ(scheduler->watchedCount(), 1u);
}

TEST_F(DueReminderSchedulerTest, ChangesToTheRemindersReArmTheOneTimer) {
    const auto later = add("later", inMinutes(60));
    start();
    EXPECT_EQ(scheduler->nextAlert(), clock.now() + minutes(60));

    // Saved by another store object: the scheduler learns of it only from the announcement.
    add("sooner", inMinutes(10));
    // Goes past the due time of the new reminder, but nobody has announced it, so the timer is
    // still set for minute 60.
    advanceMinutes(15);
    EXPECT_TRUE(notifications.sent.empty());
    storeChanges.announce();
    f.time.runUntilIdle();
    EXPECT_EQ(notifications.titles(), Titles{"sooner"}) << "overdue by the time it was seen: at once";

    // Moved earlier, then deleted before it fell due.
    stored(later).dueDateComponents = inMinutes(5);
    storeChanges.announce();
    f.time.runUntilIdle();
    // The clock stands at minute 15, so the alert has moved from minute 60 to minute 20.
    EXPECT_EQ(scheduler->nextAlert(), clock.now() + minutes(5));
    ASSERT_TRUE(store.removeReminder(stored(later)));
    storeChanges.announce();
    f.time.runUntilIdle();
    EXPECT_EQ(scheduler->nextAlert(), std::nullopt);
    // Runs past minutes 20 and 60, where a timer left over from before the deletion would fire.
    advanceMinutes(120);
    EXPECT_EQ(notifications.titles(), Titles{"sooner"});

    // A notified reminder whose due date is changed is due again at the new time.
    auto& sooner = stored(data->reminders[0].identifier);
    // It is minute 135 now, so the new due time is 165; the recorded state is for minute 10 and no
    // longer matches.
    sooner.dueDateComponents = inMinutes(30);
    storeChanges.announce();
    advanceMinutes(30);
    EXPECT_EQ(notifications.titles(), (Titles{"sooner", "sooner"}));
}

TEST_F(DueReminderSchedulerTest, TheStoreIsReadOnlyAtStartAndOnChangesNotPolled) {
    add("far", inMinutes(3 * 24 * 60));
    start();
    const int fetches = data->dueFetches;
    EXPECT_EQ(fetches, 1);
    advanceMinutes(2 * 24 * 60);
    EXPECT_EQ(data->dueFetches, fetches);
    EXPECT_TRUE(notifications.sent.empty());
    advanceMinutes(24 * 60);
    EXPECT_EQ(notifications.titles(), Titles{"far"}) << "a due time beyond the longest wait is still met";
    // The reminder was unchanged when it fell due, so sending it needed no new read, unlike the
    // changed ones in the test of the stored title.
    EXPECT_EQ(data->dueFetches, fetches);
    storeChanges.announce();
    f.time.runUntilIdle();
    EXPECT_EQ(data->dueFetches, fetches + 1);
}

TEST_F(DueReminderSchedulerTest, TheInboxMadeAfterTheStartIsFoundOnTheNextChange) {
    data->lists.clear(); // no "Jotwing Inbox" yet
    start();
    EXPECT_EQ(scheduler->watchedCount(), 0u);
    ReminderList list{"", std::string(ReminderEngine::inboxTitle), ReminderSource{"local", "Local"}};
    ASSERT_TRUE(store.saveList(list));
    // The list made by the fixture is gone, so inbox has to hold the new one before add() files
    // anything under it.
    inbox = list;
    add("first", inMinutes(-1));
    storeChanges.announce();
    f.time.runUntilIdle();
    EXPECT_EQ(notifications.titles(), Titles{"first"});
}

struct ClockCase {
    const char* name;
    ClockChange change;
    std::string log;
};

class ClockMoves : public DueReminderSchedulerTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockMoves, ForwardTheReminderThatFellDueMeanwhileIsNotifiedAtOnce) {
    add("meeting", inMinutes(90));
    add("tomorrow", inMinutes(26 * 60));
    start();
    advanceMinutes(5);

    // From 09:05 to 17:05: the meeting at 10:30 is overdue by the wall clock, while the queue
    // still has 85 minutes to count.
    clock.jump = minutes(8 * 60); // the wall clock moves on; the queue's timers did not run
    EXPECT_TRUE(notifications.sent.empty());
    clockChanges.announce(GetParam().change);
    f.time.runUntilIdle();
    EXPECT_EQ(notifications.titles(), Titles{"meeting"});
    EXPECT_TRUE(f.log.contains(GetParam().log));
    // 26 hours after 09:00 is 11:00 on the 19th; that is a wall clock time, so the jump does not
    // shift it.
    EXPECT_EQ(scheduler->nextAlert(), localTime(f.calendar, 2025, 11, 19, 11, 0));
}

TEST_P(ClockMoves, BackTheTimerWaitsForTheWallClock) {
    add("meeting", inMinutes(90));
    start();
    // The clock now reads 08:00, so the meeting at 10:30 is 150 minutes away instead of 90.
    clock.jump = -minutes(60);
    clockChanges.announce(GetParam().change);
    // A timer that was not re-armed would run out here, with the wall clock at 09:30.
    advanceMinutes(90);
    EXPECT_TRUE(notifications.sent.empty()) << "only 30 minutes of the wall clock have passed";
    advanceMinutes(60);
    EXPECT_EQ(notifications.titles(), Titles{"meeting"});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ClockMoves,
    ::testing::Values(ClockCase{"clockSet", ClockChange::wallClockSet, "🔄 Reminders re-armed after the clock was set"},
                      ClockCase{"wake", ClockChange::resumedFromSleep, "🔄 Reminders re-armed after waking from sleep"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DueReminderSchedulerTest, CompleteMarksTheStoredReminderCompleteKeepingEditsMadeMeanwhile) {
    const auto id = add("call mom", inMinutes(-1));
    add("other", inMinutes(30));
    start();
    const NotificationId shown = notifications.last().id;

    // Written after the scheduler read the reminder: completing from a copy kept since then would
    // put the old empty notes back.
    stored(id).notes = "edited in the browser";
    notifications.invokeAction(shown, "complete");
    EXPECT_TRUE(stored(id).isCompleted);
    EXPECT_EQ(stored(id).notes, "edited in the browser");
    EXPECT_EQ(stored(id).title, "call mom");
    EXPECT_TRUE(f.log.contains("✅ Reminder completed: reminder " + id));
    EXPECT_EQ(notifications.closedByCall, std::vector<NotificationId>{shown});

    notifications.invokeAction(shown, "complete"); // the server may repeat itself
    // Two saves come from add() and one from completing; the repeated action adds none.
    EXPECT_EQ(data->reminderSaves, 3);
    advanceMinutes(30);
    EXPECT_EQ(notifications.titles(), (Titles{"call mom", "other"}));
}

TEST_F(DueReminderSchedulerTest, SnoozeNotifiesAgainTenMinutesLaterAlsoAfterARestart) {
    const auto id = add("stretch", inMinutes(0));
    start();
    ASSERT_EQ(notifications.sent.size(), 1u);
    const NotificationId first = notifications.last().id;

    // Pressed at 09:02, the snooze runs to 09:12: it is counted from the press and not from the
    // due time of 09:00.
    advanceMinutes(2);
    notifications.invokeAction(first, "snooze");
    EXPECT_TRUE(f.log.contains("⏰ Reminder snoozed for 10 minutes: reminder " + id));
    EXPECT_EQ(data->notificationStates[id].snoozedUntil, clock.now() + minutes(10));

    advanceMinutes(9.9);
    EXPECT_EQ(notifications.sent.size(), 1u);
    advanceMinutes(0.1);
    ASSERT_EQ(notifications.sent.size(), 2u);
    EXPECT_EQ(notifications.last().request.title, "stretch");
    EXPECT_EQ(notifications.closedByCall, std::vector<NotificationId>{first}) << "the earlier one is replaced";
    // Cleared once the reminder is shown again, so it counts as notified and no longer as snoozed.
    EXPECT_EQ(data->notificationStates[id].snoozedUntil, std::nullopt);

    // Snoozed again, then the application quits and starts again within the ten minutes.
    notifications.invokeAction(notifications.last().id, "snooze");
    // The second snooze was pressed at 09:12 and ends at 09:22. The restart comes at 09:15, and
    // the wait goes on to the stored time instead of beginning anew.
    advanceMinutes(3);
    restart();
    EXPECT_EQ(notifications.sent.size(), 2u);
    advanceMinutes(7);
    EXPECT_EQ(notifications.sent.size(), 3u);
    restart();
    advanceMinutes(60);
    EXPECT_EQ(notifications.sent.size(), 3u);
}

TEST_F(DueReminderSchedulerTest, AClickOpensTheRemindersBrowser) {
    add("a", inMinutes(-1));
    start();
    notifications.invokeAction(notifications.last().id, "default");
    EXPECT_EQ(browsersOpened, 1);
    // Opening the browser does not answer the reminder, which stays open.
    EXPECT_TRUE(data->reminders[0].isCompleted == false);

    scheduler->setOpenRemindersBrowser(nullptr); // before there is a browser: nothing
    notifications.invokeAction(notifications.last().id, "default");
    EXPECT_EQ(browsersOpened, 1);
}

TEST_F(DueReminderSchedulerTest, ActionsForRemindersDeletedMeanwhileOrUnknownDoNothing) {
    for (const std::string action : {"complete", "snooze", "default", "unheard-of"}) {
        SCOPED_TRACE(action);
        data->reminders.clear();
        data->notificationStates.clear();
        notifications.sent.clear();
        const auto id = add("gone", inMinutes(-1));
        const auto kept = add("kept", inMinutes(20));
        restart();
        ASSERT_EQ(notifications.sent.size(), 1u);
        const NotificationId shown = notifications.last().id;
        ASSERT_TRUE(store.removeReminder(stored(id))); // deleted in the browser; not yet announced
        // Taken after both adds, so a difference later means that an action wrote something back.
        const int saves = data->reminderSaves;
        f.log.clear();

        notifications.invokeAction(shown, action);
        notifications.invokeAction(shown + 1000, "complete"); // not ours
        advanceMinutes(30);
        EXPECT_EQ(data->reminderSaves, saves);
        EXPECT_FALSE(stored(kept).isCompleted);
        // Saving a remembered copy would bring the deleted reminder back and make this 2.
        EXPECT_EQ(data->reminders.size(), 1u);
        EXPECT_EQ(notifications.titles(), (Titles{"gone", "kept"}));
        for (const auto& line : f.log.lines()) EXPECT_EQ(line.find("gone"), std::string::npos) << line;
    }
}

TEST_F(DueReminderSchedulerTest, WithoutANotificationServiceDueRemindersWaitForOne) {
    const auto id = add("water plants", inMinutes(-1));
    // The fake lists an attempt in sent even while unavailable, so sent counts tries here and not
    // what the user saw.
    notifications.available = false;
    start();
    EXPECT_EQ(notifications.sent.size(), 1u);
    EXPECT_FALSE(data->notificationStates.contains(id)) << "not shown, so not notified";

    add("later", inMinutes(5));
    storeChanges.announce();
    advanceMinutes(30);
    EXPECT_EQ(notifications.titles(), (Titles{"water plants", "later"})) << "each tried once, no retry loop";
    restart();
    // Two tries before the restart and two after it: no state was saved, so the new scheduler
    // finds both reminders still due.
    EXPECT_EQ(notifications.sent.size(), 4u) << "still due after a restart";

    // Set through the method this time, since a scheduler is running and has to react: both
    // reminders go out again without a restart, and now their states are saved.
    notifications.setAvailable(true);
    f.time.runUntilIdle();
    EXPECT_EQ(notifications.titles(), (Titles{"water plants", "later", "water plants", "later", "water plants", "later"}));
    EXPECT_EQ(data->notificationStates[id].notifiedDueDate, stored(id).dueDateComponents);
    restart();
    EXPECT_EQ(notifications.sent.size(), 6u);
}

TEST_F(DueReminderSchedulerTest, ANotificationOnItsWayIsNeitherRepeatedNorRecordedBeforeItIsShown) {
    const auto id = add("a", inMinutes(-1));
    notifications.holdDeliveries = true;
    start();
    // Both announcements make the scheduler look again at what is due while the first send is
    // unanswered; it has to remember that send, or the overdue reminder would go out twice.
    storeChanges.announce();
    clockChanges.announce(ClockChange::wallClockSet);
    f.time.runUntilIdle();
    EXPECT_EQ(notifications.sent.size(), 1u);
    EXPECT_FALSE(data->notificationStates.contains(id));

    // Quit before the desktop answered: never shown, so shown after the restart.
    restart();
    EXPECT_EQ(notifications.sent.size(), 2u);
    // The desktop's answer is what leads to the state being written; a quit before it leaves the
    // reminder to be sent again.
    notifications.deliverHeld(true);
    EXPECT_TRUE(data->notificationStates.contains(id));
}

TEST_F(DueReminderSchedulerTest, ARemindersCompletedOrDeletedElsewhereTakesItsNotificationAlong) {
    // Due a minute before the others, so it is sent first; the other two follow in store order,
    // which fixes sent[0] and sent[1] for the comparison at the end.
    const auto done = add("done elsewhere", inMinutes(-2));
    const auto removed = add("removed elsewhere", inMinutes(-1));
    add("stays", inMinutes(-1));
    start();
    ASSERT_EQ(notifications.sent.size(), 3u);
    stored(done).isCompleted = true;
    ASSERT_TRUE(store.removeReminder(stored(removed)));
    storeChanges.announce();
    f.time.runUntilIdle();
    auto closed = notifications.closedByCall;
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (std::vector<NotificationId>{notifications.sent[0].id, notifications.sent[1].id}));
}

TEST_F(DueReminderSchedulerTest, StoreFaultsAreLoggedAndLoseNothing) {
    add("soon", inMinutes(10));
    start();

    // A read that fails keeps what was known.
    data->fetchFails = true;
    storeChanges.announce();
    f.time.runUntilIdle();
    // Taking the failed read for an empty store would leave 0 here and lose the alert ten minutes
    // on.
    EXPECT_EQ(scheduler->watchedCount(), 1u);
    data->fetchFails = false;

    // A state that cannot be saved: told once in this run, and again after a restart.
    data->notificationSaveError = "disk I/O error";
    advanceMinutes(10);
    EXPECT_EQ(notifications.titles(), Titles{"soon"});
    EXPECT_TRUE(f.log.hasError("Failed to save that a reminder was notified: disk I/O error"));
    advanceMinutes(60);
    EXPECT_EQ(notifications.sent.size(), 1u);

    // Completing fails: the reminder stays open and due for the next run.
    data->reminderSaveError = "database is locked";
    notifications.invokeAction(notifications.last().id, "complete");
    EXPECT_TRUE(f.log.hasError("Failed to complete reminder: database is locked"));
    EXPECT_FALSE(data->reminders[0].isCompleted);
    data->notificationSaveError.reset();
    // Neither the completion nor the state was stored, so the new scheduler finds the reminder
    // open and due. The error on saving reminders is still set, but showing one does not depend on
    // it.
    restart();
    EXPECT_EQ(notifications.sent.size(), 2u);
}

TEST_F(DueReminderSchedulerTest, AStoreThatAnswersOnAnotherThreadIsReadOnTheMainQueue) {
    FakeReminderStore threaded(data, &f.worker);
    add("a", inMinutes(-1));
    DueReminderScheduler s(DueReminderServices{threaded, notifications, storeChanges, clockChanges, f.time, clock,
                                               f.calendar, f.log, f.preferences, f.notifications});
    f.time.runUntilIdle();
    EXPECT_TRUE(notifications.sent.empty());
    // Until this runs, the answer waits on the worker and the main queue has nothing to send;
    // afterwards the main queue needs another run to take it up.
    f.worker.runAll();
    f.time.runUntilIdle();
    EXPECT_EQ(notifications.titles(), Titles{"a"});
}

TEST_F(DueReminderSchedulerTest, NothingIsReadWithoutAccess) {
    add("a", inMinutes(-1));
    // Set before the start: without access the scheduler must not even try to read, hence the
    // check on the count of reads.
    data->status = ReminderAuthorization::denied;
    start();
    EXPECT_TRUE(notifications.sent.empty());
    EXPECT_EQ(data->dueFetches, 0);
}

TEST_F(DueReminderSchedulerTest, ARemindersAlarmShownByTheDesktopIsNotToldTwice) {
    struct Case {
        const char* name;
        bool serviceRuns;
        bool alarmed;
        bool toldByJotwing;
    };
    // The desktop tells a reminder when its service runs and the reminder carries an alarm; if
    // either is missing, the scheduler has to send it.
    for (const Case c : {Case{"the desktop tells it", true, true, false}, Case{"no service runs", false, true, true},
                         Case{"no alarm on it", true, false, true}}) {
        SCOPED_TRACE(c.name);
        // Ends the scheduler of the round before, so that it does not react to the emptied data or
        // to the service being switched.
        scheduler.reset();
        data->reminders.clear();
        data->notificationStates.clear();
        data->desktopAlarmed.clear();
        notifications.sent.clear();
        desktopAlarms.setRunning(c.serviceRuns);
        const auto due = inMinutes(5);
        const auto id = add("call mom", due);
        if (c.alarmed) data->desktopAlarmed.insert(id);
        start();
        advanceMinutes(6);
        EXPECT_EQ(notifications.sent.size(), c.toldByJotwing ? 1u : 0u);
        // Recorded as told either way: a service that ends later, or a restart, tells nothing more.
        EXPECT_EQ(data->notificationStates[id], (DueNotificationState{due, std::nullopt}));
        // With the service gone, the alarm no longer holds the scheduler back after the restart;
        // the recorded state does.
        desktopAlarms.setRunning(false);
        restart();
        advanceMinutes(60);
        EXPECT_EQ(notifications.sent.size(), c.toldByJotwing ? 1u : 0u);
    }
}

TEST_F(DueReminderSchedulerTest, TheDesktopsAlarmServiceStartingOrEndingDecidesWhoTellsWhatIsStillDue) {
    const auto first = add("first", inMinutes(10));
    const auto second = add("second", inMinutes(20));
    data->desktopAlarmed = {first, second};
    start();
    desktopAlarms.setRunning(true);
    advanceMinutes(11);
    EXPECT_TRUE(notifications.sent.empty()) << "left to the desktop";
    EXPECT_TRUE(f.log.contains("🔔 Reminder due, told by the desktop's alarm service: reminder " + first));
    // Switched at minute 11, between the two due times. The first is recorded as told and is not
    // sent now; the second, due at 20, falls to the scheduler.
    desktopAlarms.setRunning(false);
    advanceMinutes(10);
    EXPECT_EQ(notifications.titles(), Titles{"second"}) << "the service ended before it was due";
}

} // namespace
} // namespace jotwing::test
