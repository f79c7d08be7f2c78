/*
 * Checks the model behind the reminders window: which reminders it lists and in what order, how it
 * completes and deletes them, and the texts it gives for a row. Most tests about stored data fill
 * a real SQLite file through one store and open the model on another; the rest use the fake store,
 * where access, order and threads can be arranged. The model receives its answers through the main
 * queue, so after each action a test runs f.time before looking at the list. Models on the same
 * file share nothing but that file and each refresh by themselves.
 */
#include "stores/reminder_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_reminder_store.h"
#include "windows/reminders_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sqlite3.h>
#include <memory>
#include <string>
#include <vector>

namespace jotwing::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct RemindersBrowserTest : ::testing::Test {
    FakeFoundation f;
    // Initialised from f, so it must stay declared after it.
    std::filesystem::path file = f.files.applicationSupportDirectory() / "Reminders.sqlite";

    // One test writes the file directly, without a store, so the directory has to exist
    // beforehand.
    RemindersBrowserTest() { f.files.createDirectories(f.files.applicationSupportDirectory()); }

    RemindersBrowserServices services() { return {f.time, f.clock(), f.calendar, f.log}; }
    // Running the queue lets the access answer, the search for the inbox and the first fetch
    // finish, so the returned model is already loaded. A test that needs the steps between must
    // construct the model itself.
    std::unique_ptr<RemindersViewModel> open(std::unique_ptr<ReminderStore> store) {
        auto model = std::make_unique<RemindersViewModel>(services(), std::move(store));
        f.time.runUntilIdle();
        return model;
    }
    // Makes a new store object on each call, so two models opened this way meet only in the file.
    std::unique_ptr<RemindersViewModel> openSqlite() { return open(std::make_unique<SqliteReminderStore>(file, f.log)); }

    // An inbox list with reminders, and one more list beside it, in the real store.
    ReminderList makeInbox(SqliteReminderStore& store) {
        // The identifier starts empty and is filled in by saveList. The returned list must be the
        // saved one, since add() files reminders under its identifier.
        ReminderList inbox{"", std::string(ReminderEngine::inboxTitle), store.defaultListForNewReminders()->source};
        EXPECT_TRUE(store.saveList(inbox));
        return inbox;
    }
    Reminder add(SqliteReminderStore& store, const ReminderList& list, std::optional<std::string> title,
                 bool completed = false) {
        Reminder r;
        r.title = std::move(title);
        r.listIdentifier = list.identifier;
        r.isCompleted = completed;
        EXPECT_TRUE(store.saveReminder(r));
        return r;
    }
    static std::vector<std::string> titles(const RemindersViewModel& model) {
        std::vector<std::string> out;
        for (const auto& r : model.reminders.get()) out.push_back(RemindersViewModel::rowTitle(r));
        return out;
    }
};

TEST_F(RemindersBrowserTest, WithoutTheInboxListTheWindowStaysEmptyAndMakesNoList) {
    auto model = openSqlite();
    EXPECT_FALSE(model->quillpadCalendar());
    EXPECT_THAT(model->reminders.get(), IsEmpty());
    EXPECT_EQ(model->countText(), "0 active");
    // An explicit fetch without an inbox must not make the list either; unlike the engine, this
    // window only looks for it.
    model->fetchReminders();
    f.time.runUntilIdle();
    EXPECT_THAT(model->reminders.get(), IsEmpty());
    // Looks at the file through a separate store: the default list is the only one there.
    SqliteReminderStore check(file, f.log);
    ASSERT_EQ(check.reminderLists().size(), 1u);
    EXPECT_EQ(check.reminderLists()[0].title, "Reminders");
}

TEST_F(RemindersBrowserTest, ListsTheOpenRemindersOfTheInboxOnly) {
    {
        // The block ends this store before the model opens its own on the same file.
        SqliteReminderStore store(file, f.log);
        const ReminderList inbox = makeInbox(store);
        add(store, inbox, "call mom");
        add(store, inbox, "done already", true);
        add(store, *store.defaultListForNewReminders(), "elsewhere");
        add(store, inbox, std::nullopt);
    }
    auto model = openSqlite();
    ASSERT_TRUE(model->quillpadCalendar());
    // Of the four reminders, the completed one and the one in the default list are left out. The
    // one without a title stays and is shown under a substitute.
    EXPECT_THAT(titles(*model), ElementsAre("call mom", "Untitled"));
    EXPECT_EQ(model->countText(), "2 active");
}

TEST_F(RemindersBrowserTest, MarkCompleteAndDeleteLeaveTheListAfterTheRefetch) {
    {
        SqliteReminderStore store(file, f.log);
        const ReminderList inbox = makeInbox(store);
        add(store, inbox, "one");
        add(store, inbox, "two");
        add(store, inbox, "three");
    }
    auto model = openSqlite();
    // Index 0 is "one". After the refetch "two" moves to 0 and "three" to 1, so the deletion
    // below, at index 1, removes "three".
    model->completeReminder(model->reminders.get()[0]);
    f.time.runUntilIdle();
    EXPECT_THAT(titles(*model), ElementsAre("two", "three"));
    model->deleteReminder(model->reminders.get()[1]);
    f.time.runUntilIdle();
    EXPECT_THAT(titles(*model), ElementsAre("two"));
    EXPECT_EQ(model->notice.get(), std::nullopt);

    // "one" stays in the store, completed; "three" is gone.
    SqliteReminderStore check(file, f.log);
    // Read with plain SQL because the completed row has to be seen too, and the model lists open
    // reminders only.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT title, completed FROM reminders ORDER BY position", -1, &stmt, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    // The text is copied into a string at once, since SQLite may reuse the column's memory at the
    // next step.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + ":" +
                       std::to_string(sqlite3_column_int(stmt, 1)));
    // The statement has to be finalized first; sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_THAT(rows, ElementsAre("one:1", "two:0"));
}

TEST_F(RemindersBrowserTest, AReminderDeletedInAnotherWindowIsReportedAndTheListRefreshed) {
    {
        SqliteReminderStore store(file, f.log);
        const ReminderList inbox = makeInbox(store);
        add(store, inbox, "shared");
        add(store, inbox, "other");
    }
    auto first = openSqlite();
    auto second = openSqlite();
    // Copied before the deletion, so it still describes a reminder that the file no longer has by
    // the time it is used.
    const Reminder shared = second->reminders.get()[0];
    first->deleteReminder(first->reminders.get()[0]);
    f.time.runUntilIdle();
    EXPECT_THAT(titles(*second), ElementsAre("shared", "other")) << "windows refresh independently";

    // The failure does three things: it logs the error, sets a notice that names the reminder, and
    // fetches again, which removes the stale row.
    second->completeReminder(shared);
    f.time.runUntilIdle();
    EXPECT_TRUE(f.log.hasError("Failed to complete reminder: The reminder no longer exists."));
    EXPECT_EQ(second->notice.get(), "Could not mark \"shared\" complete: The reminder no longer exists.");
    EXPECT_THAT(titles(*second), ElementsAre("other"));

    // The old copy is used once more, although the row has already left the list. The new notice
    // replaces the previous one.
    second->deleteReminder(shared);
    f.time.runUntilIdle();
    EXPECT_EQ(second->notice.get(), "Could not delete \"shared\": The reminder no longer exists.");
    EXPECT_THAT(titles(*second), ElementsAre("other"));
}

TEST_F(RemindersBrowserTest, AnUnusableStoreShowsTheEmptyDeniedState) {
    {
        // Closing the block flushes and closes the stream, so the store finds the whole text
        // instead of a database.
        std::ofstream out(file);
        out << "certainly not an SQLite database file, but long enough to look like one";
    }
    auto model = openSqlite();
    EXPECT_FALSE(model->quillpadCalendar());
    EXPECT_THAT(model->reminders.get(), IsEmpty());
    model->fetchReminders();
    // Asking for changes without a usable store must leave the window in the same empty state,
    // even for a reminder with no identifier.
    model->deleteReminder(Reminder{});
    f.time.runUntilIdle();
    EXPECT_THAT(model->reminders.get(), IsEmpty());
    EXPECT_EQ(model->countText(), "0 active");
}

TEST_F(RemindersBrowserTest, AnswersFromAnotherThreadReachTheModelOnTheMainQueue) {
    auto data = FakeReminderData::withDefaultList();
    data->lists.push_back(ReminderList{"inbox", "Jotwing Inbox", ReminderSource{"local", "Local"}});
    data->reminders.push_back(Reminder{"r1", "water plants", std::nullopt, "inbox", std::nullopt, false});
    // The second argument makes the store answer on the worker queue. The model is built here and
    // not with open(), which would run the main queue before the worker has answered.
    auto model = std::make_unique<RemindersViewModel>(services(), std::make_unique<FakeReminderStore>(data, &f.worker));
    f.worker.runAll(); // the access answer, on the store's thread
    EXPECT_FALSE(model->quillpadCalendar()) << "the list is looked up on the main thread";
    f.time.runUntilIdle();
    ASSERT_TRUE(model->quillpadCalendar());
    // The list was found in the main-queue run above, which also started a fetch. The worker
    // answers it here, but the rows stay unpublished until the main queue runs again.
    f.worker.runAll();
    EXPECT_THAT(model->reminders.get(), IsEmpty());
    f.time.runUntilIdle();
    EXPECT_THAT(titles(*model), ElementsAre("water plants"));

    // A closed window receives nothing.
    model->fetchReminders();
    // The model goes while its fetch is under way. The answer then passes through both queues and
    // must not reach the destroyed model.
    model.reset();
    f.worker.runAll();
    f.time.runUntilIdle();
}

TEST_F(RemindersBrowserTest, RefusedAccessLeavesTheWindowEmptyWithoutALogLine) {
    auto data = FakeReminderData::withDefaultList();
    data->status = ReminderAuthorization::denied;
    // The request for access is refused as well. The inbox and a reminder exist, so the empty
    // window can only come from the refusal.
    data->grantOnRequest = false;
    data->lists.push_back(ReminderList{"inbox", "Jotwing Inbox", ReminderSource{"local", "Local"}});
    data->reminders.push_back(Reminder{"r1", "hidden", std::nullopt, "inbox", std::nullopt, false});
    auto model = open(std::make_unique<FakeReminderStore>(data));
    EXPECT_FALSE(model->quillpadCalendar());
    EXPECT_THAT(model->reminders.get(), IsEmpty());
    EXPECT_THAT(f.log.lines(), IsEmpty());
}

TEST_F(RemindersBrowserTest, RemindersAreListedByDueTimeOverdueFirstUndatedLast) {
    // Fixes the present at 10:00 on 14 November, which puts two of the dates below in the past and
    // three in the future.
    f.time.setNow(localTime(f.calendar, 2023, 11, 14, 10, 0));
    auto data = FakeReminderData::withDefaultList();
    data->lists.push_back(ReminderList{"inbox", "Jotwing Inbox", ReminderSource{"local", "Local"}});
    // The id serves as the title too, so the expected order can be read from the rows.
    const auto add = [&](const char* id, std::optional<DueDateComponents> due) {
        data->reminders.push_back(Reminder{id, std::string(id), std::nullopt, "inbox", due, false});
    };
    // In the store's order: as they were captured.
    add("undated first", std::nullopt);
    add("next week", DueDateComponents{2023, 11, 21, 9, 0});
    add("overdue by a day", DueDateComponents{2023, 11, 13, 10, 0});
    add("undated second", std::nullopt);
    add("this afternoon", DueDateComponents{2023, 11, 14, 15, 0});
    add("overdue by a week", DueDateComponents{2023, 11, 7, 8, 0});
    // Has the same due time as "this afternoon" and must stay behind it: equal times keep the
    // store's order, and so do the undated ones.
    add("this afternoon too", DueDateComponents{2023, 11, 14, 15, 0});
    auto model = open(std::make_unique<FakeReminderStore>(data));
    EXPECT_THAT(titles(*model), ElementsAre("overdue by a week", "overdue by a day", "this afternoon",
                                            "this afternoon too", "next week", "undated first", "undated second"));
    // And after a change, the same rule.
    model->completeReminder(model->reminders.get()[0]);
    f.time.runUntilIdle();
    EXPECT_THAT(titles(*model), ElementsAre("overdue by a day", "this afternoon", "this afternoon too", "next week",
                                            "undated first", "undated second"));
}

TEST_F(RemindersBrowserTest, RowTextsAndTheOverdueRule) {
    auto model = open(std::make_unique<FakeReminderStore>());
    // Converts through the engine, so the rows hold the same components a captured reminder would.
    const auto components = [&](Instant at) { return ReminderEngine::dueDateComponents(at, f.calendar); };
    // On a whole minute nothing is lost when the seconds are dropped. At 10:00:40, a reminder due
    // in 30 minutes would be stored as 10:30:00, less than 30 minutes away.
    f.time.setNow(localTime(f.calendar, 2023, 11, 14, 10, 0)); // due dates keep whole minutes only
    const Instant now = f.time.now();
    // A due time, whether it is done, and the relative text and overdue state that must follow.
    // Without a due time there is no text, and a completed reminder is not overdue however old it
    // is.
    struct Case {
        std::optional<Instant> due;
        bool completed;
        std::optional<std::string> text;
        bool overdue;
    } cases[] = {
        {std::nullopt, false, std::nullopt, false},
        {now - std::chrono::hours(24), false, "1d ago", true},
        {now - std::chrono::hours(24), true, "1d ago", false},
        {now + std::chrono::hours(24), false, "in 1d", false},
        {now - std::chrono::hours(2), false, "2h ago", true},
        {now + std::chrono::minutes(30), false, "in 30m", false},
    };
    for (const auto& c : cases) {
        Reminder r;
        r.isCompleted = c.completed;
        if (c.due) r.dueDateComponents = components(*c.due);
        // The date and time themselves, then how far off they are.
        const auto expected =
            c.text ? std::optional(f.calendar.formatMediumDateShortTime(*c.due) + " \u00B7 " + *c.text) : std::nullopt;
        EXPECT_EQ(model->dueText(r), expected);
        EXPECT_EQ(model->isOverdue(r), c.overdue) << c.text.value_or("none");
    }
    Reminder shown;
    shown.dueDateComponents = DueDateComponents{2023, 11, 15, 17, 30};
    // The date takes up exactly the first 12 characters, and 17:30 is read on the twelve-hour
    // clock as 5:30. What stands between and after them is left open.
    EXPECT_EQ(model->dueText(shown)->substr(0, 12), "Nov 15, 2023") << *model->dueText(shown);
    EXPECT_NE(model->dueText(shown)->find("5:30"), std::string::npos) << *model->dueText(shown);
    // A day without a time of day reads by day, and is overdue once that day has passed.
    const auto day = [&](int d) {
        // Hour and minute are not set, which is what marks the date as a day without a time.
        DueDateComponents c;
        c.year = 2023;
        c.month = 11;
        c.day = d;
        return c;
    };
    // Counted in calendar days from the 14th: the 17th is three days off, and the 28th is
    // fourteen, which reads as two weeks. The 14th itself is not overdue, though its midnight has
    // passed.
    struct DayCase {
        DueDateComponents due;
        bool completed;
        std::string text;
        bool overdue;
    } days[] = {
        {day(14), false, "today", false},
        {day(15), false, "tomorrow", false},
        {day(13), false, "yesterday", true},
        {day(13), true, "yesterday", false},
        {day(17), false, "in 3d", false},
        {day(28), false, "in 2w", false},
    };
    for (const auto& c : days) {
        Reminder r;
        r.isCompleted = c.completed;
        r.dueDateComponents = c.due;
        // The day itself, then how far off it is by day.
        EXPECT_EQ(model->dueText(r), f.calendar.formatMediumDate(*model->dueDate(r)) + " \u00B7 " + c.text);
        EXPECT_EQ(model->isOverdue(r), c.overdue) << c.text;
    }
    // The edge of the rule, one minute apart: at 23:59 the day is still running, and at 0:00 on
    // the 15th the reminder is overdue.
    f.time.setNow(localTime(f.calendar, 2023, 11, 14, 23, 59));
    Reminder lateToday;
    lateToday.dueDateComponents = day(14);
    EXPECT_FALSE(model->isOverdue(lateToday)) << "due all day";
    f.time.setNow(localTime(f.calendar, 2023, 11, 15, 0, 0));
    EXPECT_TRUE(model->isOverdue(lateToday));
    f.time.setNow(localTime(f.calendar, 2023, 11, 14, 10, 0));

    Reminder bare;
    EXPECT_EQ(RemindersViewModel::rowTitle(bare), "Untitled");
    EXPECT_EQ(RemindersViewModel::rowNotes(bare), std::nullopt);
    // Empty notes count as none, so a row does not get a blank line for them.
    bare.notes = "";
    EXPECT_EQ(RemindersViewModel::rowNotes(bare), std::nullopt);
    bare.notes = "bring the blue folder";
    EXPECT_EQ(RemindersViewModel::rowNotes(bare), "bring the blue folder");
    // Due dates are wall-clock components in the user's zone.
    Reminder due;
    due.dueDateComponents = DueDateComponents{2025, 11, 18, 17, 0};
    EXPECT_EQ(model->dueDate(due), localTime(f.calendar, 2025, 11, 18, 17, 0));
}

} // namespace
} // namespace jotwing::test
