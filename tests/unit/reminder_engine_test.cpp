/*
 * Checks how ReminderEngine finds or makes the "Jotwing Inbox" list, saves reminders into it, and
 * reports trouble through the log, the returned outcome and an alert. A table of cases runs
 * against both the in-memory store and the SQLite store, each wrapped in a StoreRig, and reads the
 * result back through a second store object. The engine looks for its list as soon as it is
 * constructed, so a test arranges the store's status, lists and errors before that point unless it
 * is about a later change. Alerts are posted to the main queue and appear only when f.time runs.
 * The last group checks the conversion of an instant to due date components across zones and
 * calendars.
 */
#include "stores/reminder_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_reminder_store.h"
#include "support/fakes/status_override_reminder_store.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace jotwing::test {
namespace {

using ::testing::Combine;
using ::testing::TestWithParam;
using ::testing::Values;
using ::testing::ValuesIn;

// A store under test with a settable status, and a second object on the same data to check what
// was really kept.
class StoreRig {
public:
    // Virtual because the test owns its rig through a pointer to this base class.
    virtual ~StoreRig() = default;
    virtual ReminderStore& store() = 0;
    virtual void setStatus(int status) = 0;
    // Reading through another object keeps anything the first one merely holds in memory from
    // passing as saved.
    virtual std::unique_ptr<ReminderStore> secondObject() = 0;
};

// Keeps everything in memory. The second object is built on the same shared data, so it sees what
// the first one saved without any file.
class FakeRig final : public StoreRig {
public:
    explicit FakeRig(int status) { store_.data().status = status; }
    ReminderStore& store() override { return store_; }
    void setStatus(int status) override { store_.data().status = status; }
    std::unique_ptr<ReminderStore> secondObject() override { return std::make_unique<FakeReminderStore>(store_.shared()); }

private:
    FakeReminderStore store_;
};

// Puts a status override in front of a real SQLite store, so the authorization can be set freely
// while lists and reminders go to the file. The second object opens the same files without the
// override. Both references must outlive the rig; in the test they come from the fixture.
class SqliteRig final : public StoreRig {
public:
    SqliteRig(FileSystem& files, Log& log, int status) : files_(files), log_(log), real_(files, log), store_(real_, status) {}
    ReminderStore& store() override { return store_; }
    void setStatus(int status) override { store_.setStatus(status); }
    std::unique_ptr<ReminderStore> secondObject() override {
        return std::make_unique<SqliteReminderStore>(files_, log_);
    }

private:
    FileSystem& files_;
    Log& log_;
    // Must stay declared before store_, which is constructed from it: members are initialised in
    // declaration order, whatever the initialiser list says.
    SqliteReminderStore real_;
    StatusOverrideReminderStore store_;
};

enum class StoreKind { fake, sqlite };

// One row of the table: how the store looks before the engine starts, what is asked of it, and
// what must be found afterwards. Defaults describe the plain case, with access granted, no due
// date and no alert.
struct EngineCase {
    std::string name;
    // Status 3 is the one value in the table with which the engine uses its list; 0, 1, 2 and 4
    // are refused.
    int statusAtConstruction = 3;
    // Applied after the engine is constructed and before the reminder is created; when empty, the
    // status stays as it was.
    std::optional<int> statusBeforeReminder;
    std::vector<std::string> listsBefore; // made after the default "Reminders" list
    std::optional<std::array<int, 6>> dueLocal; // y, m, d, h, min, s in New York
    bool dueHasTimeOfDay = true;
    // The complete log in order, from the engine's construction to the end of createReminder. An
    // extra line fails the case just as a missing one does.
    std::vector<std::string> expectedLog;
    std::vector<std::string> expectedLists;
    std::optional<std::size_t> reminderInList; // index into expectedLists; none = nothing saved
    // Left empty, it demands that the saved reminder has no due date, since the two optionals are
    // compared directly.
    std::optional<DueDateComponents> expectedDue;
    bool alertShown = false;
};

// These lines fit the title used by the table, Call mom "now", whose quotes count too: 4 + 1 + 3 +
// 1 + 5 = 14 characters. A different title length needs different constants.
const std::string kStatus3 = "📋 Reminders authorization status: 3";
// The title is the user's: the log gives its length.
const std::string kCreating = "🔔 Creating reminder: (14 characters)";
const std::string kCreated1 = "✅ Reminder created successfully: (14 characters)";
const std::string kCreated2 = "✅ Reminder created: (14 characters)";
const std::string kListMade = "Created Jotwing Inbox calendar";

std::vector<EngineCase> engineCases() {
    std::vector<EngineCase> cases;
    // Starts each case from the defaults and lets fill set what differs. It calls fill at once, so
    // the lambdas below may capture loop variables by reference.
    auto add = [&](std::string name, auto&& fill) {
        EngineCase c;
        c.name = std::move(name);
        fill(c);
        cases.push_back(std::move(c));
    };
    for (int status : {0, 1, 2, 4}) {
        add("status" + std::to_string(status), [&](EngineCase& c) {
            const std::string statusLine = "📋 Reminders authorization status: " + std::to_string(status);
            c.statusAtConstruction = status;
            // The list already exists, so the status alone causes the failure.
            c.listsBefore = {"Jotwing Inbox"};
            // The status and its warning appear twice: once from construction and once more
            // because createReminder finds no list and checks access again before giving up.
            c.expectedLog = {statusLine, "⚠️ Reminders not authorized yet", kCreating, statusLine,
                             "⚠️ Reminders not authorized yet", "❌ Jotwing calendar not available - permission not granted"};
            c.expectedLists = {"Reminders", "Jotwing Inbox"};
            c.alertShown = true;
        });
    }
    add("listPresent", [](EngineCase& c) {
        c.listsBefore = {"Groceries", "Jotwing Inbox"};
        // The status line appears once: the list was found at construction, so creating the
        // reminder has no reason to check again.
        c.expectedLog = {kStatus3, kCreating, kCreated1, kCreated2};
        c.expectedLists = {"Reminders", "Groceries", "Jotwing Inbox"};
        // The default list counts as well: "Reminders" is 0, "Groceries" 1 and the inbox 2.
        c.reminderInList = 2;
    });
    // Made twice (two processes at once): one list, which takes the reminder.
    add("anInboxMadeTwiceIsOneList", [](EngineCase& c) {
        // Both saves must report success in the test body, yet a single list is expected
        // afterwards.
        c.listsBefore = {"Jotwing Inbox", "Jotwing Inbox"};
        c.expectedLog = {kStatus3, kCreating, kCreated1, kCreated2};
        c.expectedLists = {"Reminders", "Jotwing Inbox"};
        c.reminderInList = 1;
    });
    add("listMissingIsCreated", [](EngineCase& c) {
        // The list is made during construction, which is why its line comes before the one for the
        // reminder.
        c.expectedLog = {kStatus3, kListMade, kCreating, kCreated1, kCreated2};
        c.expectedLists = {"Reminders", "Jotwing Inbox"};
        c.reminderInList = 1;
    });
    add("otherCaseOrSpacingDoesNotMatch", [](EngineCase& c) {
        // One differs in case, one in a trailing space and one in a doubled space. None may be
        // taken for the inbox, so a fifth list is made and the reminder lands at index 4.
        c.listsBefore = {"jotwing inbox", "Jotwing Inbox ", "Jotwing  Inbox"};
        c.expectedLog = {kStatus3, kListMade, kCreating, kCreated1, kCreated2};
        c.expectedLists = {"Reminders", "jotwing inbox", "Jotwing Inbox ", "Jotwing  Inbox", "Jotwing Inbox"};
        c.reminderInList = 4;
    });
    add("dueWithSecondsKeepsTheMinute", [](EngineCase& c) {
        c.listsBefore = {"Jotwing Inbox"};
        // New York is five hours behind UTC in November, so 17:00:30 is logged as 22:00:30. The
        // log keeps the seconds, while the stored components end at the minute.
        c.dueLocal = std::array{2025, 11, 18, 17, 0, 30};
        c.expectedLog = {kStatus3, kCreating, "📅 Due date set to: 2025-11-18 22:00:30 +0000", kCreated1, kCreated2};
        c.expectedLists = {"Reminders", "Jotwing Inbox"};
        c.reminderInList = 1;
        c.expectedDue = DueDateComponents{2025, 11, 18, 17, 0};
    });
    add("dueAcrossUtcMidnightKeepsTheLocalDay", [](EngineCase& c) {
        c.listsBefore = {"Jotwing Inbox"};
        // 21:45 plus five hours is 02:45 on 1 January in UTC. Components taken from the UTC time
        // would move the reminder to the next day and year.
        c.dueLocal = std::array{2025, 12, 31, 21, 45, 0};
        c.expectedLog = {kStatus3, kCreating, "📅 Due date set to: 2026-01-01 02:45:00 +0000", kCreated1, kCreated2};
        c.expectedLists = {"Reminders", "Jotwing Inbox"};
        c.reminderInList = 1;
        c.expectedDue = DueDateComponents{2025, 12, 31, 21, 45};
    });
    add("aDayWithoutATimeIsStoredAsTheDayAlone", [](EngineCase& c) {
        c.listsBefore = {"Jotwing Inbox"};
        // The engine still receives an instant, here local midnight. The flag, not the midnight,
        // makes it a day without a time; the same instant with the flag set would carry hour 0 and
        // minute 0.
        c.dueLocal = std::array{2025, 12, 31, 0, 0, 0};
        c.dueHasTimeOfDay = false;
        c.expectedLog = {kStatus3, kCreating, "📅 Due date set to: 2025-12-31, no time of day", kCreated1, kCreated2};
        c.expectedLists = {"Reminders", "Jotwing Inbox"};
        c.reminderInList = 1;
        // Fields are set one by one so that hour and minute keep their defaults; the five-value
        // form used above would fill them in.
        DueDateComponents day;
        day.year = 2025;
        day.month = 12;
        day.day = 31;
        c.expectedDue = day;
    });
    add("accessGrantedBeforeTheFirstReminder", [](EngineCase& c) {
        c.statusAtConstruction = 0;
        c.statusBeforeReminder = 3;
        // Nothing is made while access is missing. The second check, inside createReminder, sees
        // status 3, so the list line now follows the reminder's first line instead of preceding
        // it.
        c.expectedLog = {"📋 Reminders authorization status: 0", "⚠️ Reminders not authorized yet", kCreating, kStatus3,
                         kListMade, kCreated1, kCreated2};
        c.expectedLists = {"Reminders", "Jotwing Inbox"};
        c.reminderInList = 1;
    });
    return cases;
}

class ReminderEngineCases : public TestWithParam<std::tuple<StoreKind, EngineCase>> {
protected:
    FakeFoundation f;
    FakeAlerts alerts;
    FakeDesktop desktop;
};

// Prepares the store, constructs the engine, creates one reminder, and then compares the log, the
// alerts and the stored data with the case.
TEST_P(ReminderEngineCases, CreatesTheReminderInTheInbox) {
    const auto& [kind, c] = GetParam();
    std::unique_ptr<StoreRig> rig;
    if (kind == StoreKind::fake) rig = std::make_unique<FakeRig>(c.statusAtConstruction);
    else rig = std::make_unique<SqliteRig>(f.files, f.log, c.statusAtConstruction);

    // New lists borrow their source from the default list. It is kept here to check further down
    // that a list made by the engine has the same one.
    const auto defaultList = rig->store().defaultListForNewReminders();
    ASSERT_TRUE(defaultList);
    for (const auto& title : c.listsBefore) {
        ReminderList list{"", title, defaultList->source};
        ASSERT_TRUE(rig->store().saveList(list));
    }

    // The lists must be saved before this line, because the constructor already searches for the
    // inbox and makes it if it is missing.
    ReminderEngine engine(rig->store(), f.calendar, f.time, f.log, alerts, desktop);
    if (c.statusBeforeReminder) rig->setStatus(*c.statusBeforeReminder);
    std::optional<Instant> due;
    if (c.dueLocal) {
        const auto& d = *c.dueLocal;
        due = localTime(f.calendar, d[0], d[1], d[2], d[3], d[4], d[5]);
    }
    engine.createReminder("Call mom \"now\"", "from the kitchen", due, c.dueHasTimeOfDay);

    // Compared before the queue runs, so the log must be complete when createReminder returns.
    EXPECT_EQ(f.log.lines(), c.expectedLog);
    EXPECT_TRUE(alerts.shown.empty()) << "the alert waits for the main queue";
    f.time.runUntilIdle();
    EXPECT_EQ(alerts.shown.size(), c.alertShown ? 1u : 0u);

    auto second = rig->secondObject();
    const auto lists = second->reminderLists();
    std::vector<std::string> titles;
    for (const auto& l : lists) titles.push_back(l.title);
    EXPECT_EQ(titles, c.expectedLists);
    for (const auto& l : lists) EXPECT_EQ(l.source, defaultList->source) << l.title;

    std::size_t total = 0;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        // Asserted right after the call, so both stores have to answer before
        // fetchIncompleteReminders returns. A late answer would write to a variable that has gone
        // out of scope.
        std::optional<std::vector<Reminder>> fetched;
        second->fetchIncompleteReminders(lists[i], [&](auto r) { fetched = std::move(r); });
        ASSERT_TRUE(fetched);
        // The sum over all lists shows that the reminder was saved once and that no copy went to
        // another list.
        total += fetched->size();
        if (c.reminderInList && *c.reminderInList == i) {
            ASSERT_EQ(fetched->size(), 1u);
            const auto& r = fetched->front();
            EXPECT_EQ(r.title, "Call mom \"now\"");
            EXPECT_EQ(r.notes, "from the kitchen");
            EXPECT_EQ(r.dueDateComponents, c.expectedDue);
            EXPECT_FALSE(r.isCompleted);
            EXPECT_FALSE(r.identifier.empty());
            ASSERT_TRUE(engine.quillpadCalendar());
            // The engine must refer to the very list that holds the reminder, compared by
            // identifier because titles alone do not prove it.
            EXPECT_EQ(engine.quillpadCalendar()->identifier, lists[i].identifier);
        }
    }
    EXPECT_EQ(total, c.reminderInList ? 1u : 0u);
}

// Crosses both stores with all cases and names each test after the two, such as fake_listPresent.
// GoogleTest allows only letters, digits and underscores here, and names must be unique, so case
// names have to keep to that.
INSTANTIATE_TEST_SUITE_P(BothStores, ReminderEngineCases, Combine(Values(StoreKind::fake, StoreKind::sqlite), ValuesIn(engineCases())),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param) == StoreKind::fake ? "fake_" : "sqlite_") +
                                    std::get<1>(p.param).name;
                         });

// The rest concerns the engine's own failure paths, which only the fake store can inject.
class ReminderEngineTest : public ::testing::Test {
protected:
    FakeFoundation f;
    FakeAlerts alerts;
    FakeDesktop desktop;
    FakeReminderStore store;

    // Called by each test when its store is ready, not in the fixture's setup, because
    // construction already reads the status and may save a list.
    std::unique_ptr<ReminderEngine> makeEngine() {
        return std::make_unique<ReminderEngine>(store, f.calendar, f.time, f.log, alerts, desktop);
    }
};

TEST_F(ReminderEngineTest, PermissionAlertTextsAndButtons) {
    store.data().status = ReminderAuthorization::denied;
    auto engine = makeEngine();
    alerts.answers = {0, 1};
    engine->createReminder("a", "", std::nullopt);
    engine->createReminder("b", "", std::nullopt);
    f.time.runUntilIdle();

    // Two failed reminders give two alerts; they are not merged into one. Neither of the answers
    // supplied above opens a settings panel.
    ASSERT_EQ(alerts.shown.size(), 2u);
    const auto& a = alerts.shown[0];
    EXPECT_EQ(a.style, AlertStyle::warning);
    EXPECT_EQ(a.message, "Reminders Unavailable");
    EXPECT_EQ(a.informativeText, "Jotwing could not save the reminder: its list \"Jotwing Inbox\" is not "
                                 "available.\n\nFix the reminder store by hand.");
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"OK"})) << "no settings panel governs Jotwing's own store";
    EXPECT_TRUE(desktop.openedPanels.empty());
    EXPECT_TRUE(store.data().reminders.empty());
}

TEST_F(ReminderEngineTest, AlertPostedByAnEngineThatIsGoneIsNotShown) {
    store.data().status = ReminderAuthorization::notDetermined;
    auto engine = makeEngine();
    engine->createReminder("a", "", std::nullopt);
    // The alert is still queued when its engine goes. Running the queue afterwards must neither
    // show it nor touch the destroyed engine.
    engine.reset();
    f.time.runUntilIdle();
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(ReminderEngineTest, FailedListCreationIsLoggedAndRetriedAtTheNextReminder) {
    store.data().listSaveError = "The disk is full.";
    auto engine = makeEngine();
    // Status 3 lets the engine try, so the failure comes from saving the list and is logged with
    // the store's own message.
    EXPECT_EQ(f.log.lines(), (std::vector<std::string>{kStatus3, "Failed to create calendar: The disk is full."}));
    EXPECT_FALSE(engine->quillpadCalendar());

    f.log.clear();
    engine->createReminder("Call mom \"now\"", "", std::nullopt);
    // With no list kept from construction, createReminder checks the status and tries to make the
    // list again before it gives up.
    EXPECT_EQ(f.log.lines(), (std::vector<std::string>{kCreating, kStatus3, "Failed to create calendar: The disk is full.",
                                                       "❌ Jotwing calendar not available - permission not granted"}));
    f.time.runUntilIdle();
    EXPECT_EQ(alerts.shown.size(), 1u);

    store.data().listSaveError.reset();
    f.log.clear();
    engine->createReminder("Call mom \"now\"", "", std::nullopt);
    EXPECT_EQ(f.log.lines(), (std::vector<std::string>{kCreating, kStatus3, kListMade, kCreated1, kCreated2}));
    EXPECT_EQ(store.data().reminders.size(), 1u);
    // One attempt at construction and one for each of the two reminders; the failed attempts are
    // counted too.
    EXPECT_EQ(store.data().listSaves, 3);
}

// The one line of `jotwing capture` names what really went wrong where the store can tell.
TEST_F(ReminderEngineTest, AFailedReminderSaysWhyTheInboxIsMissing) {
    struct Case {
        const char* name;
        std::function<void(FakeReminderData&)> arrange;
        std::string failure;
    } cases[] = {
        {"no access, no reason", [](FakeReminderData& d) { d.status = ReminderAuthorization::denied; },
         "not saved to the reminder store: the list \"Jotwing Inbox\" is not available"},
        {"a store file that cannot be used",
         [](FakeReminderData& d) {
             // The status is the same as in the case before; the added reason alone replaces the
             // general text about the list.
             d.status = ReminderAuthorization::denied;
             d.unavailableReason = "cannot open /home/u/Reminders.sqlite: the store file is read-only";
         },
         "not saved to the reminder store: cannot open /home/u/Reminders.sqlite: the store file is read-only"},
        {"the list cannot be made", [](FakeReminderData& d) { d.listSaveError = "The disk is full."; },
         "not saved to the reminder store: the list \"Jotwing Inbox\" could not be made: The disk is full."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the engine, which refers to it, so the engine is destroyed first at the
        // end of each round.
        FakeReminderStore fresh;
        c.arrange(fresh.data());
        ReminderEngine engine(fresh, f.calendar, f.time, f.log, alerts, desktop);
        const SaveOutcome outcome = engine.createReminder("Call mom", "", std::nullopt);
        EXPECT_FALSE(outcome.stored);
        EXPECT_EQ(outcome.failures(), std::vector<std::string>{c.failure});
    }
    // Runs what the engines in the loop left in the queue. They and their stores are gone by now,
    // so those jobs must do nothing with them.
    f.time.runUntilIdle();
}

TEST_F(ReminderEngineTest, WithoutADefaultListTheNewListHasNoSourceAndFails) {
    // Without a default list there is no source to borrow, and the store refuses a list that has
    // none.
    store.data().defaultListId.reset();
    auto engine = makeEngine();
    EXPECT_TRUE(f.log.hasError("Failed to create calendar: The reminder list has no source."));
    EXPECT_FALSE(engine->quillpadCalendar());
}

TEST_F(ReminderEngineTest, FailedSaveIsLoggedOnly) {
    auto engine = makeEngine();
    // Set after construction, so the inbox exists and the failure can only concern the reminder
    // itself.
    store.data().reminderSaveError = "The store is locked.";
    f.log.clear();
    engine->createReminder("Call mom \"now\"", "", std::nullopt);
    f.time.runUntilIdle();
    EXPECT_EQ(f.log.lines(), (std::vector<std::string>{kCreating, "❌ Failed to create reminder: The store is locked."}));
    EXPECT_TRUE(f.log.hasError("Failed to create reminder: The store is locked."));
    // A missing list raises an alert, but a failed save into an existing one does not. The engine
    // also keeps its list, so the next reminder can use it.
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(engine->quillpadCalendar());
}

TEST_F(ReminderEngineTest, ADeletedListStaysReferencedAndSavesIntoItFail) {
    auto engine = makeEngine();
    ASSERT_TRUE(engine->quillpadCalendar());
    // Removes the list behind the engine's back. The engine goes on using the one it found at
    // construction instead of searching again, so the save fails; the one list left is the
    // default.
    std::erase_if(store.data().lists, [](const ReminderList& l) { return l.title == "Jotwing Inbox"; });
    f.log.clear();
    engine->createReminder("Call mom \"now\"", "", std::nullopt);
    EXPECT_EQ(f.log.lines(),
              (std::vector<std::string>{kCreating, "❌ Failed to create reminder: The reminder list no longer exists."}));
    EXPECT_EQ(store.data().lists.size(), 1u) << "no new list is made";
}

TEST_F(ReminderEngineTest, TextsArePassedThroughUnchanged) {
    auto engine = makeEngine();
    // Accents, an emoji, both kinds of quotes, a backslash and a line break must come back byte
    // for byte, as must 102,400 characters of notes.
    const std::string title = "Zoë's \"café\" ✓ 🎉 'quoted' \\ back\nslash";
    const std::string notes(100 * 1024, 'x');
    engine->createReminder(title, notes, std::nullopt);
    ASSERT_EQ(store.data().reminders.size(), 1u);
    EXPECT_EQ(store.data().reminders[0].title, title);
    EXPECT_EQ(store.data().reminders[0].notes, notes);
}

// One conversion: a wall-clock time in a zone, the locale whose calendar the user has, and the
// components expected from the two.
struct ComponentsCase {
    const char* name;
    const char* zone;
    const char* locale;
    std::array<int, 6> local; // Gregorian wall-clock time in `zone`
    DueDateComponents expected;
};

class DueDateComponentsCases : public TestWithParam<ComponentsCase> {};

TEST_P(DueDateComponentsCases, AreTheWallClockTimeInTheUsersZone) {
    const auto& c = GetParam();
    const auto gregorian = fixedCalendar(c.zone, "en_US");
    const auto& l = c.local;
    // The instant is built with a Gregorian calendar and converted back with the user's own, so a
    // locale that counts years differently would show up as a difference in the result.
    const Instant due = localTime(gregorian, l[0], l[1], l[2], l[3], l[4], l[5]);
    EXPECT_EQ(ReminderEngine::dueDateComponents(due, fixedCalendar(c.zone, c.locale)), c.expected);
}

// Seconds are cut, not rounded: 17:00:59 stays 17:00, and 23:59:59 stays on its day. On 9 March
// 2025 New York clocks jump from 2:00 to 3:00, so 3:30 lies in the first hour after the change and
// must not shift.
INSTANTIATE_TEST_SUITE_P(
    Zones, DueDateComponentsCases,
    Values(ComponentsCase{"secondsDropped", "America/New_York", "en_US", {2025, 11, 18, 17, 0, 59}, {2025, 11, 18, 17, 0}},
           ComponentsCase{"afterSpringForward", "America/New_York", "en_US", {2025, 3, 9, 3, 30, 0}, {2025, 3, 9, 3, 30}},
           ComponentsCase{"halfHourZone", "Asia/Kolkata", "en_IN", {2025, 11, 18, 23, 59, 59}, {2025, 11, 18, 23, 59}},
           // Thai users have a Buddhist calendar (year 2568); the stored components stay Gregorian.
           ComponentsCase{"buddhistCalendarLocale", "Asia/Bangkok", "th_TH", {2025, 11, 18, 9, 5, 0}, {2025, 11, 18, 9, 5}},
           ComponentsCase{"leapDay", "UTC", "en_GB", {2028, 2, 29, 0, 0, 0}, {2028, 2, 29, 0, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace jotwing::test
