/*
 * Checks Jotwing's desktop reminder store against a running Evolution Data Server, from both
 * sides: what Jotwing saves is read as raw VTODO text through EdsOtherClient, and what that client
 * changes is read back through the stores. Changes by the other client reach the stores through
 * the main loop, so tests wait for them with runMainQueueUntil. When the desktop cannot take a
 * reminder, it lands in the SQLite store over the same fake files, where tests look for it. The
 * fixture's stores are made at the first call of stores(), so options have to be given there.
 */
#include "backends/desktop/eds_reminder_store.h"
#include "backends/desktop/linux_reminder_stores.h"
#include "capture/preference_keys.h"
#include "stores/combined_reminder_store.h"
#include "stores/reminder_engine.h"
#include "stores/reminder_move.h"
#include "stores/reminder_place.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/run_until.h"
#include "support/harness/eds_other_client.h"
#include "support/harness/private_eds_session.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>

namespace jotwing::test {
namespace {

using namespace std::chrono_literals;

// The callback has to run before the call returns; otherwise the result is empty, as for a list
// with nothing open.
std::vector<Reminder> fetchIncomplete(ReminderStore& store, const ReminderList& list) {
    std::optional<std::vector<Reminder>> result;
    store.fetchIncompleteReminders(list, [&](auto r) { result = std::move(r); });
    return result.value_or(std::vector<Reminder>{});
}

// Same rule as above, for reminders with a due date and their notification state.
std::vector<DueReminder> fetchDue(ReminderStore& store, const ReminderList& list) {
    std::optional<std::vector<DueReminder>> result;
    store.fetchDueReminders(list, [&](auto r) { result = std::move(r); });
    return result.value_or(std::vector<DueReminder>{});
}

// Long iCalendar lines are folded: a line break and a blank continue a line.
bool contains(std::string text, const std::string& part) {
    // Folds with a carriage return go first: taking out "\n " before them would leave the "\r" in
    // the middle of the value. "call m\r\n om" loses three characters and becomes "call mom".
    for (std::size_t at; (at = text.find("\r\n ")) != std::string::npos;) text.erase(at, 3);
    for (std::size_t at; (at = text.find("\n ")) != std::string::npos;) text.erase(at, 2);
    return text.find(part) != std::string::npos;
}

// Jotwing's reminder stores over the test's own Evolution Data Server, in New York time. One
// session serves the whole suite (a process keeps one connection to its session bus); each test
// starts without task lists of its own and removes those it made.
class EdsReminderStoreTest : public ::testing::Test {
protected:
    // Without Evolution Data Server the pointer stays null, and SetUp then skips each test.
    static void SetUpTestSuite() {
        if (PrivateEdsSession::available()) session_ = new PrivateEdsSession();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (!session_) GTEST_SKIP() << "Evolution Data Server is not installed";
        ASSERT_TRUE(session_->started()) << session_->error();
    }
    // GoogleTest calls this after a skipped or failed SetUp too, hence the check of the session.
    // The stores go first, so that they no longer use the lists being removed.
    void TearDown() override {
        stores_.reset();
        if (!session_ || !session_->started()) return;
        EdsOtherClient other;
        // Each element carries a reference of its own, which g_list_free_full releases together
        // with the list.
        GList* lists = e_source_registry_list_sources(other.registry(), E_SOURCE_EXTENSION_TASK_LIST);
        // The list with the UID system-task-list is the desktop's built-in one; it was not made by
        // a test and stays for the next.
        for (GList* l = lists; l; l = l->next)
            if (std::string(e_source_get_uid(E_SOURCE(l->data))) != "system-task-list")
                other.removeList(e_source_get_uid(E_SOURCE(l->data)));
        g_list_free_full(lists, g_object_unref);
    }

    // The stores as the application makes them, with the desktop's task lists chosen.
    LinuxReminderStores& stores(EdsTaskLists::Options options = {}) {
        // Later calls return the same object and ignore their options, so a test that needs other
        // options passes them in its first call. The preference is set beforehand, so the stores
        // start with the desktop chosen.
        if (!stores_) {
            f.preferences.setString(PreferenceKey::saveRemindersTo, std::string(ReminderPlace::desktopTaskLists));
            stores_ = std::make_unique<LinuxReminderStores>(f.files, f.preferences, f.time, f.time, f.calendar, f.log,
                                                            [this](const std::string& why) { told.push_back(why); },
                                                            options);
        }
        return *stores_;
    }

    ReminderEngine engine(ReminderStore& store) {
        return ReminderEngine(store, f.calendar, f.time, f.log, alerts, desktopShell);
    }

    // Static, because the suite's set-up and tear-down run without a fixture object.
    static inline PrivateEdsSession* session_ = nullptr;
    PrivateEdsSession& eds = *session_;
    FakeFoundation f;
    FakeAlerts alerts;
    FakeDesktop desktopShell;
    std::vector<std::string> told;
    std::unique_ptr<LinuxReminderStores> stores_;
};

TEST_F(EdsReminderStoreTest, TheFirstReminderMakesJotwingInboxOnThisComputerWithATimedVtodo) {
    auto store = stores().makeStore();
    ASSERT_EQ(store->authorizationStatus(), ReminderAuthorization::fullAccess);
    // Making the store creates no list; that happens when the engine is first asked for one, just
    // below.
    EXPECT_FALSE(ReminderEngine::findInbox(store->reminderLists()));

    auto e = engine(*store);
    ASSERT_TRUE(e.quillpadCalendar());
    EXPECT_TRUE(f.log.contains("Created Jotwing Inbox calendar"));
    // The due moment is 17:00:30, but DUE is expected as 170000 and the components read back end
    // with the minute: seconds are dropped when saving.
    ASSERT_TRUE(e.createReminder("call mom at 5 pm", "the number is new", localTime(f.calendar, 2026, 3, 10, 17, 0, 30)).stored);

    EdsOtherClient other;
    ASSERT_TRUE(other.ready());
    // Found by title through a registry connection of its own, which shows that the list is known
    // outside Jotwing's stores.
    const auto listUid = other.listUid("Jotwing Inbox");
    ASSERT_TRUE(listUid) << "the list is one of the desktop's";
    const auto tasks = other.tasks(*listUid);
    ASSERT_EQ(tasks.size(), 1u);
    const std::string& vtodo = tasks[0];
    EXPECT_TRUE(contains(vtodo, "SUMMARY:call mom at 5 pm")) << vtodo;
    EXPECT_TRUE(contains(vtodo, "DESCRIPTION:the number is new")) << vtodo;
    // The parameter and the zone's name are checked separately, since the desktop may put a prefix
    // between them.
    EXPECT_TRUE(contains(vtodo, "DUE;TZID=")) << vtodo;
    EXPECT_TRUE(contains(vtodo, "America/New_York:20260310T170000")) << "wall-clock time in the user's zone\n" << vtodo;
    EXPECT_TRUE(contains(vtodo, "STATUS:NEEDS-ACTION")) << vtodo;
    EXPECT_TRUE(contains(vtodo, "BEGIN:VALARM")) << vtodo;
    EXPECT_TRUE(contains(vtodo, "ACTION:DISPLAY")) << vtodo;
    EXPECT_TRUE(contains(vtodo, "TRIGGER;RELATED=END:PT0S")) << "at the due moment\n" << vtodo;

    // Another store object of this process reads it back as it was saved.
    auto second = stores().makeStore();
    const auto inbox = ReminderEngine::findInbox(second->reminderLists());
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->source->title, "On This Computer");
    const auto open = fetchIncomplete(*second, *inbox);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].title, "call mom at 5 pm");
    EXPECT_EQ(open[0].notes, "the number is new");
    EXPECT_EQ(open[0].dueDateComponents, (DueDateComponents{2026, 3, 10, 17, 0}));
    // A notice here would mean that the reminder went to Jotwing's own store instead.
    EXPECT_TRUE(told.empty());
}

TEST_F(EdsReminderStoreTest, AReminderForADayIsADateValuedDueWithItsAlarmAtTheChosenHour) {
    // Set before the save, because the hour is written into the alarm: 8 becomes PT8H, counted
    // from the start of the due day.
    f.preferences.setInt(PreferenceKey::dateOnlyReminderHour, 8);
    auto store = stores().makeStore();
    auto e = engine(*store);
    // The last argument says that no time of day was meant. Without it, midnight would be saved as
    // a timed reminder at 0:00.
    ASSERT_TRUE(e.createReminder("renew the passport", "", localTime(f.calendar, 2026, 3, 11, 0, 0), false).stored);
    EXPECT_TRUE(told.empty()) << "saved to the desktop, not kept in Jotwing: " << (told.empty() ? "" : told[0]);

    EdsOtherClient other;
    const auto listUid = other.listUid("Jotwing Inbox");
    ASSERT_TRUE(listUid);
    const auto tasks = other.tasks(*listUid);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(contains(tasks[0], "DUE;VALUE=DATE:20260311")) << "the day alone, in no zone\n" << tasks[0];
    EXPECT_TRUE(contains(tasks[0], "TRIGGER;RELATED=END:PT8H")) << "told at 8:00 of that day\n" << tasks[0];

    // The temporary store lives to the end of the statement, long enough for the fetch.
    const auto open = fetchIncomplete(*stores().makeStore(), *e.quillpadCalendar());
    ASSERT_EQ(open.size(), 1u);
    // Hour and minute are absent, not zero, which keeps a day apart from midnight of that day.
    EXPECT_EQ(open[0].dueDateComponents, (DueDateComponents{2026, 3, 11, std::nullopt, std::nullopt}));
}

TEST_F(EdsReminderStoreTest, CompletingAndDeletingChangeTheTaskForEveryApplication) {
    auto store = stores().makeStore();
    auto e = engine(*store);
    ASSERT_TRUE(e.createReminder("water the plants", "", std::nullopt).stored);
    ASSERT_TRUE(e.createReminder("pay the rent", "", localTime(f.calendar, 2026, 4, 1, 9, 0)).stored);
    const auto inbox = *ReminderEngine::findInbox(store->reminderLists());
    auto open = fetchIncomplete(*store, inbox);
    ASSERT_EQ(open.size(), 2u);
    // Looked up by title, so the check does not depend on how reminders with and without a due
    // date are ordered.
    const auto water = std::find_if(open.begin(), open.end(), [](const Reminder& r) { return r.title == "water the plants"; });
    ASSERT_NE(water, open.end());
    EXPECT_FALSE(water->dueDateComponents) << "no due date, no DUE";

    // A copy, because the iterator points into open, which is filled anew below.
    Reminder done = *water;
    done.isCompleted = true;
    ASSERT_TRUE(store->saveReminder(done));
    open = fetchIncomplete(*store, inbox);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].title, "pay the rent");
    const auto stored = store->reminderWithIdentifier(done.identifier);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isCompleted) << "it stays in the list, completed";

    EdsOtherClient other;
    // The list this reminder is in ("desktop:<list>/<task>"): a list of an earlier test may still be
    // going away under the same title.
    const std::string listUid = done.identifier.substr(8, done.identifier.find('/') - 8);
    // The identifier's "desktop:" is 8 characters long. In "desktop:abc/t1" the slash is at 11, so
    // the list is the 11 - 8 = 3 characters from position 8, "abc".
    const auto tasks = other.tasks(listUid);
    ASSERT_EQ(tasks.size(), 2u);
    int completed = 0;
    // "COMPLETED:" does not match inside "STATUS:COMPLETED", which has no colon after the word, so
    // it stands for the separate property with the time of completion.
    for (const auto& t : tasks)
        if (contains(t, "STATUS:COMPLETED") && contains(t, "COMPLETED:") && contains(t, "PERCENT-COMPLETE:100"))
            ++completed;
    EXPECT_EQ(completed, 1);

    // After the refetch open[0] is "pay the rent". Removing it leaves the completed task in the
    // list, hence the one task the other client still counts.
    ASSERT_TRUE(store->removeReminder(open[0]));
    EXPECT_TRUE(fetchIncomplete(*store, inbox).empty());
    EXPECT_EQ(other.tasks(listUid).size(), 1u);
    EXPECT_FALSE(store->removeReminder(open[0])) << "removed already";
}

TEST_F(EdsReminderStoreTest, AChangeMadeByAnotherApplicationIsSeenWithoutAsking) {
    auto store = stores().makeStore();
    auto e = engine(*store);
    ASSERT_TRUE(e.createReminder("first", "", std::nullopt).stored);
    const auto inbox = *ReminderEngine::findInbox(store->reminderLists());
    ASSERT_EQ(fetchIncomplete(*store, inbox).size(), 1u); // the list is watched from here on

    // Declared before the subscription, whose callback writes to it, and therefore destroyed after
    // it.
    int changes = 0;
    EdsTaskListChanges watch(stores().taskLists());
    auto subscription = watch.observeChanges([&] { ++changes; });

    EdsOtherClient other;
    const auto listUid = *other.listUid("Jotwing Inbox");
    // The UID is fixed here so that the modification and the lookup by identifier below can name
    // the same task.
    ASSERT_TRUE(other.create(listUid, "BEGIN:VTODO\r\nUID:from-the-phone\r\nSUMMARY:buy milk\r\n"
                                      "DUE;VALUE=DATE:20260312\r\nEND:VTODO\r\n"));
    // The view tells; what it told is in the copy it keeps, read without asking the desktop again.
    std::vector<Reminder> open;
    // Both conditions are needed: the count alone would not show that observers were told, and a
    // notice alone not that the task can be read.
    ASSERT_TRUE(runMainQueueUntil(f.time, [&] {
        open = fetchIncomplete(*store, inbox);
        return changes > 0 && open.size() == 2;
    }, 20s));
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[1].title, "buy milk");
    ASSERT_TRUE(open[1].dueDateComponents);
    EXPECT_EQ(open[1].dueDateComponents->day, 12) << "a day without a time of day";

    // Taken after the creation was seen, so that its notices cannot pass for those of the
    // modification.
    const int before = changes;
    // Sends a whole VTODO under the same UID. Completed, the task leaves the open list, which goes
    // from two reminders to one.
    ASSERT_TRUE(other.modify(listUid, "BEGIN:VTODO\r\nUID:from-the-phone\r\nSUMMARY:buy oat milk\r\nSTATUS:COMPLETED\r\n"
                                      "END:VTODO\r\n"));
    std::vector<Reminder> now;
    ASSERT_TRUE(runMainQueueUntil(f.time, [&] {
        now = fetchIncomplete(*store, inbox);
        return changes > before && now.size() == 1;
    }, 20s));
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].title, "first");
    // Two layers make up this identifier: the desktop store's own, from list and task, and the
    // prefix by which the combined store tells the desktop's reminders from Jotwing's.
    const auto phone = store->reminderWithIdentifier(std::string(CombinedReminderStore::desktopPrefix) +
                                                     EdsReminderStore::reminderIdentifier(listUid, "from-the-phone"));
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->title, "buy oat milk");
    EXPECT_TRUE(phone->isCompleted);
}

TEST_F(EdsReminderStoreTest, DueRemindersSayWhichTheDesktopTellsAndWhatWasNotified) {
    auto store = stores().makeStore();
    auto e = engine(*store);
    ASSERT_TRUE(e.createReminder("with alarm", "", localTime(f.calendar, 2026, 3, 10, 17, 0)).stored);
    EdsOtherClient other;
    const auto listUid = *other.listUid("Jotwing Inbox");
    // New York is on summer time on that day, four hours behind UTC, so 22:00Z is 18:00 there.
    // That puts this task after the one due at 17:00, and the checks by index rely on this order.
    ASSERT_TRUE(other.create(listUid, "BEGIN:VTODO\r\nUID:no-alarm\r\nSUMMARY:no alarm\r\n"
                                      "DUE:20260310T220000Z\r\nEND:VTODO\r\n"));
    const auto inbox = *ReminderEngine::findInbox(store->reminderLists());
    ASSERT_TRUE(runMainQueueUntil(f.time, [&] { return fetchDue(*store, inbox).size() == 2; }, 20s));
    auto due = fetchDue(*store, inbox);
    EXPECT_TRUE(due[0].alarmedByDesktop);
    EXPECT_FALSE(due[1].alarmedByDesktop);
    EXPECT_EQ(due[1].dueDateComponents, (DueDateComponents{2026, 3, 10, 18, 0})) << "UTC read in New York time";

    // Remembers the due date for which the user was notified, so the same task with another due
    // date would not match this state.
    const DueNotificationState notified{due[1].dueDateComponents, std::nullopt};
    ASSERT_TRUE(store->saveDueNotificationState(due[1].identifier, notified));
    EXPECT_EQ(fetchDue(*stores().makeStore(), inbox)[1].notification, notified) << "kept for every store object";
    // The list exists but the task does not, so there is nothing to attach the state to and the
    // save reports failure.
    EXPECT_FALSE(store->saveDueNotificationState("desktop:" + listUid + "/gone", notified));
}

TEST_F(EdsReminderStoreTest, TheMoveCopiesEachOwnReminderOnceUnderItsOwnIdentifier) {
    SqliteReminderStore embedded(f.files, f.log);
    // The identifier starts empty and is filled in by saveList; the reminders below need it to
    // name their list.
    auto inboxOwn = ReminderList{"", "Jotwing Inbox", embedded.defaultListForNewReminders()->source};
    ASSERT_TRUE(embedded.saveList(inboxOwn));
    std::vector<Reminder> own;
    for (const char* title : {"one", "two", "three"}) {
        Reminder r;
        r.title = title;
        r.listIdentifier = inboxOwn.identifier;
        r.dueDateComponents = DueDateComponents{2026, 5, 1, 8, 30};
        ASSERT_TRUE(embedded.saveReminder(r));
        // Stored after the save, which gave the reminder its identifier. The copies are later
        // looked for under these identifiers.
        own.push_back(r);
    }
    // Given to the first reminder alone, so exactly one of the three copies may carry it after the
    // move.
    const DueNotificationState notified{DueDateComponents{2026, 5, 1, 8, 30}, std::nullopt};
    ASSERT_TRUE(embedded.saveDueNotificationState(own[0].identifier, notified));

    auto desktop = stores().makeDesktopStore();
    // A move cut short before: "two" was copied, and not yet removed here.
    {
        auto lists = desktop->reminderLists();
        ReminderList made{"", "Jotwing Inbox", desktop->defaultListForNewReminders()->source};
        ASSERT_TRUE(desktop->saveList(made));
        // The copy's own identifier is cleared, because it names a reminder in the other store.
        // The original one goes to saveCopy separately and becomes the task's UID, by which the
        // move can recognise the copy.
        Reminder copy = own[1];
        copy.identifier.clear();
        copy.listIdentifier = made.identifier;
        ASSERT_TRUE(desktop->saveCopy(copy, own[1].identifier));
    }

    ReminderMove move(embedded, *desktop, f.log);
    // "two" still counts as waiting, since its original has not been removed, although a copy
    // exists.
    EXPECT_EQ(move.waiting(), 3);
    const auto outcome = move.moveAll();
    // The reminder copied before counts as moved as well: its move is finished by removing the
    // original, with no second copy made.
    EXPECT_EQ(outcome.moved, 3);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(move.waiting(), 0);

    EdsOtherClient other;
    const auto listUid = *other.listUid("Jotwing Inbox");
    const auto tasks = other.tasks(listUid);
    ASSERT_EQ(tasks.size(), 3u) << "none twice";
    for (const auto& r : own) EXPECT_TRUE(other.task(listUid, r.identifier)) << "the UID carried over: " << r.identifier;
    const auto due = fetchDue(*desktop, *ReminderEngine::findInbox(desktop->reminderLists()));
    ASSERT_EQ(due.size(), 3u);
    // Counted over all copies, so the order in which they come back does not matter.
    int stillNotified = 0;
    for (const auto& d : due)
        if (d.notification == notified) ++stillNotified;
    EXPECT_EQ(stillNotified, 1) << "what was told is not told again";
    // Nothing waits any more, so running the move again changes nothing.
    EXPECT_EQ(move.moveAll().moved, 0);
}

TEST_F(EdsReminderStoreTest, ADeletedListIsMadeAgainAtTheNextReminder) {
    auto store = stores().makeStore();
    auto e = engine(*store);
    ASSERT_TRUE(e.createReminder("before", "", std::nullopt).stored);
    EdsOtherClient other;
    const auto first = *other.listUid("Jotwing Inbox");
    ASSERT_TRUE(other.removeList(first));
    // The removal was made by another client, so the store learns of it through the main loop.
    // Without the wait, the next reminder might be saved before the store knows that the list is
    // gone.
    ASSERT_TRUE(runMainQueueUntil(f.time, [&] { return !ReminderEngine::findInbox(store->reminderLists()); }, 20s));

    ASSERT_TRUE(e.createReminder("after", "", std::nullopt).stored) << "the engine still holds the list it found";
    const auto again = other.listUid("Jotwing Inbox");
    ASSERT_TRUE(again);
    // A new UID under the old title: the list was made again, and it holds the one reminder saved
    // since.
    EXPECT_NE(*again, first);
    EXPECT_EQ(other.tasks(*again).size(), 1u);
    EXPECT_TRUE(told.empty());
}

TEST_F(EdsReminderStoreTest, ADesktopThatDoesNotAnswerGetsNothingAndLosesNothing) {
    // A short bound keeps the test quick. It takes effect because the call two lines down is the
    // first to make the stores.
    EdsTaskLists::Options quick;
    quick.answerBound = 700ms;
    auto store = stores(quick).makeStore();
    auto e = engine(*store);
    // Makes the list and saves once while the service still answers, so what hangs later is the
    // save and not the search for a list.
    ASSERT_TRUE(e.createReminder("while it answers", "", std::nullopt).stored);

    // SIGSTOP freezes the process without closing its bus connection, so calls to it stay
    // unanswered instead of failing at once.
    const auto factory = eds.serviceProcess(PrivateEdsSession::calendarService);
    ASSERT_TRUE(factory);
    ASSERT_EQ(::kill(*factory, SIGSTOP), 0);
    // Reading what is known needs no answer; saving does.
    const auto started = std::chrono::steady_clock::now();
    // Results are stored and checked after SIGCONT, so that no check runs while the service is
    // still frozen.
    const bool kept = e.createReminder("while it hangs", "", std::nullopt).stored;
    const bool keptToo = e.createReminder("still hanging", "", std::nullopt).stored;
    const auto took = std::chrono::steady_clock::now() - started;
    ::kill(*factory, SIGCONT);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(keptToo);
    // The first save may wait 700 ms for its answer; the limit of 5 s leaves ample room for slow
    // machines while still catching an unbounded wait.
    EXPECT_LT(took, 5s) << "bounded, then at once while the first call is still under way";
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_TRUE(contains(told[0], "did not answer")) << told[0];

    // Read through a separate store, which proves that both reminders are in Jotwing's files and
    // not just in the memory of the engine's store.
    SqliteReminderStore embedded(f.files, f.log);
    const auto own = fetchIncomplete(embedded, *ReminderEngine::findInbox(embedded.reminderLists()));
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].title, "while it hangs");

    // Once it answers again, new reminders go there; the save it was too late for is withdrawn.
    auto desktop = stores().makeDesktopStore();
    const auto desktopInbox = *ReminderEngine::findInbox(desktop->reminderLists());
    // A fetch that brings the earlier reminder shows that the desktop's list can be read again;
    // the next save relies on it.
    ASSERT_TRUE(runMainQueueUntil(f.time, [&] { return !fetchIncomplete(*desktop, desktopInbox).empty(); }, 20s));
    // The same engine goes back to the desktop by itself, and the notice count stays at one.
    ASSERT_TRUE(e.createReminder("answered", "", std::nullopt).stored);
    EXPECT_EQ(told.size(), 1u);
    std::vector<std::string> titles;
    for (const auto& r : fetchIncomplete(*desktop, desktopInbox)) titles.push_back(r.title.value_or(""));
    // Neither "while it hangs" nor "still hanging" may appear here: a late save that went through
    // would leave the reminder in both places.
    EXPECT_EQ(titles, (std::vector<std::string>{"while it answers", "answered"}));
    // Two reminders from the desktop and two from Jotwing's own store make the four.
    EXPECT_EQ(fetchIncomplete(*store, *ReminderEngine::findInbox(store->reminderLists())).size(), 4u)
        << "both places are listed";
}

TEST_F(EdsReminderStoreTest, ANewInstallTakesTheDesktopsTaskListsAndAnEarlierOneKeepsItsOwn) {
    // Built directly, because stores() would set the preference that decidePlace is to choose
    // here. Its fake files hold no reminder store yet, which makes this a new install.
    LinuxReminderStores fresh(f.files, f.preferences, f.time, f.time, f.calendar, f.log, [](const std::string&) {});
    fresh.decidePlace();
    EXPECT_EQ(f.preferences.getString(PreferenceKey::saveRemindersTo), "desktop");

    // Has files and preferences of its own, so the choice just made above does not carry over.
    FakeFoundation earlier;
    { SqliteReminderStore existing(earlier.files, earlier.log); }
    // The block before opened and closed a store over these files. What it left there is what
    // marks an earlier install, even with no reminder saved.
    LinuxReminderStores upgraded(earlier.files, earlier.preferences, earlier.time, earlier.time, earlier.calendar,
                                 earlier.log, [](const std::string&) {});
    upgraded.decidePlace();
    // The preference was unset here too; the existing store alone turns the choice to "jotwing".
    EXPECT_EQ(earlier.preferences.getString(PreferenceKey::saveRemindersTo), "jotwing");
}

} // namespace
} // namespace jotwing::test
