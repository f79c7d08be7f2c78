/*
 * Tests a reminder store that joins the desktop's task lists with Jotwing's own store, the move
 * from one to the other, and the one-time choice between them. Both sides are fakes over shared
 * data, so a test acts through the joined store or the engine and then looks directly at where a
 * reminder landed. New reminders go to the desktop when it is chosen and working, and to Jotwing's
 * store otherwise. Reading merges both, and an identifier prefix leads later changes back to the
 * right side.
 */
#include "capture/preference_keys.h"
#include "stores/combined_reminder_store.h"
#include "stores/reminder_engine.h"
#include "stores/reminder_move.h"
#include "stores/reminder_place.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_reminder_store.h"

#include <gtest/gtest.h>

namespace jotwing::test {
namespace {

// A failed fetch and an empty one both give an empty list here, so a test that cares about the
// difference has to look at the optional itself.
std::vector<std::string> titlesOf(const std::optional<std::vector<Reminder>>& reminders) {
    std::vector<std::string> titles;
    if (reminders)
        for (const auto& r : *reminders) titles.push_back(r.title.value_or(""));
    return titles;
}

// The desktop's task lists and Jotwing's own store, both fakes; the desktop has an account that
// syncs, as the default for new lists.
class CombinedReminderStoreTest : public ::testing::Test {
protected:
    // The desktop starts with a list but no inbox, so the first reminder has to make one. The
    // default list's source is the account in which it should appear.
    CombinedReminderStoreTest() {
        desktop->lists = {ReminderList{"personal", "Personal", ReminderSource{"cloud", "Nextcloud"}}};
        desktop->defaultListId = "personal";
    }

    // The stores share their data with the fixture, so tests can read it after the store has
    // changed it. The choice is passed as a function reading `desktopChosen`, which lets a test
    // switch it on a running store. Assigning a new object to `desktop` or `embedded` does not
    // reach a store made earlier.
    std::unique_ptr<CombinedReminderStore> make() {
        return std::make_unique<CombinedReminderStore>(std::make_unique<FakeReminderStore>(desktop),
                                                       std::make_unique<FakeReminderStore>(embedded),
                                                       [this] { return desktopChosen; }, f.log, notice);
    }
    // Relies on the fakes calling back before the fetch returns: the callback writes to a local
    // variable and must not run later. The result is empty if the fetch reported failure or did
    // not call back.
    std::optional<std::vector<Reminder>> fetch(ReminderStore& store, const ReminderList& list) {
        std::optional<std::vector<Reminder>> out;
        store.fetchIncompleteReminders(list, [&](auto r) { out = std::move(r); });
        return out;
    }
    ReminderEngine engine(ReminderStore& store) { return ReminderEngine(store, f.calendar, f.time, f.log, alerts, desktopShell); }
    // A reminder kept in Jotwing's own "Jotwing Inbox" (made when missing).
    std::string ownReminder(const std::string& title) {
        // Works on the embedded data directly and not through the joined store, as if the reminder
        // had been there before the desktop was used.
        FakeReminderStore own(embedded);
        auto inbox = ReminderEngine::findInbox(own.reminderLists());
        if (!inbox) {
            // The list goes in without an identifier; saving fills it in on this object, which is
            // why the copy into `inbox` comes after the save.
            ReminderList list{"", "Jotwing Inbox", own.defaultListForNewReminders()->source};
            own.saveList(list);
            inbox = list;
        }
        Reminder r;
        r.title = title;
        r.listIdentifier = inbox->identifier;
        // Saving fills in the identifier returned below, by which tests find this reminder in the
        // embedded data.
        EXPECT_TRUE(own.saveReminder(r));
        return r.identifier;
    }

    FakeFoundation f;
    FakeAlerts alerts;
    FakeDesktop desktopShell;
    std::shared_ptr<FakeReminderData> desktop = std::make_shared<FakeReminderData>();
    std::shared_ptr<FakeReminderData> embedded = FakeReminderData::withDefaultList();
    bool desktopChosen = true;
    std::vector<std::string> told;
    // Collects the messages the user would get. Tests count them to see that a run of failures is
    // reported once.
    FallbackNotice notice{[this](const std::string& why) { told.push_back(why); }};
};

TEST_F(CombinedReminderStoreTest, ANewReminderGoesToTheDesktopsInboxMadeInItsDefaultAccount) {
    ownReminder("from before");
    auto store = make();
    auto e = engine(*store);
    ASSERT_TRUE(e.quillpadCalendar());
    // The joined list is identified by its title, not by either store's own identifier, so one
    // list can stand for the inboxes of both places.
    EXPECT_EQ(e.quillpadCalendar()->identifier, "list:Jotwing Inbox");
    ASSERT_TRUE(e.createReminder("call mom", "", std::nullopt).stored);

    ASSERT_EQ(desktop->reminders.size(), 1u);
    const ReminderList* made = desktop->list(desktop->reminders[0].listIdentifier);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title, "Jotwing Inbox");
    EXPECT_EQ(made->source->title, "Nextcloud");
    EXPECT_EQ(embedded->reminders.size(), 1u) << "the earlier one stays where it is";
    EXPECT_TRUE(told.empty());

    // Both places in one list, the desktop's first, with identifiers that say where they live.
    const auto all = fetch(*store, *e.quillpadCalendar());
    EXPECT_EQ(titlesOf(all), (std::vector<std::string>{"call mom", "from before"}));
    EXPECT_TRUE((*all)[0].identifier.starts_with("desktop:"));
    EXPECT_EQ((*all)[1].listIdentifier, "list:Jotwing Inbox");
}

// The fetched reminders carry the joined store's identifiers and are handed back unchanged, so the
// store has to find the right side from them. The first is the desktop's, the second Jotwing's
// own.
TEST_F(CombinedReminderStoreTest, CompletingAndDeletingReachTheReminderWhereverItLives) {
    const std::string own = ownReminder("own");
    auto store = make();
    auto e = engine(*store);
    ASSERT_TRUE(e.createReminder("desktop's", "", std::nullopt).stored);
    auto all = *fetch(*store, *e.quillpadCalendar());
    ASSERT_EQ(all.size(), 2u);

    all[0].isCompleted = true;
    ASSERT_TRUE(store->saveReminder(all[0]));
    EXPECT_TRUE(desktop->reminders[0].isCompleted);
    ASSERT_TRUE(store->removeReminder(all[1]));
    EXPECT_FALSE(embedded->reminder(own));
    // Empty for two reasons: one reminder is completed, which this fetch leaves out, and the other
    // has been removed.
    EXPECT_TRUE(fetch(*store, *e.quillpadCalendar())->empty());
    EXPECT_FALSE(store->removeReminder(all[1])) << "gone already";
}

// The failures strike at different points: the desktop is unavailable, the reminder can't be
// written, or the inbox can't be made. In each, the create still reports success, because the
// reminder is kept in Jotwing's store.
TEST_F(CombinedReminderStoreTest, WhenTheDesktopFailsTheReminderIsKeptInJotwingAndTheUserToldOnce) {
    struct Case {
        const char* name;
        std::function<void(FakeReminderData&)> fail;
    };
    const Case cases[] = {
        {"not answering", [](FakeReminderData& d) {
             d.status = ReminderAuthorization::denied;
             d.unavailableReason = "did not answer within 3000 ms";
         }},
        {"read-only list", [](FakeReminderData& d) { d.reminderSaveError = "Permission denied"; }},
        {"no list can be made", [](FakeReminderData& d) { d.listSaveError = "Cannot create calendar"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New data for each case, so the store and engine have to be made again below. The
        // recovery later in the loop changes the same object in place instead, so that the running
        // store sees it.
        desktop = std::make_shared<FakeReminderData>();
        desktop->lists = {ReminderList{"personal", "Personal", ReminderSource{"cloud", "Nextcloud"}}};
        desktop->defaultListId = "personal";
        embedded = FakeReminderData::withDefaultList();
        told.clear();
        // The notice is shared by the cases and remembers that it has spoken. Without this reset
        // the second case would find it silent.
        notice.recovered();
        c.fail(*desktop);
        auto store = make();
        auto e = engine(*store);
        ASSERT_TRUE(e.createReminder("first", "", std::nullopt).stored);
        ASSERT_TRUE(e.createReminder("second", "", std::nullopt).stored);
        EXPECT_EQ(embedded->reminders.size(), 2u) << "nothing lost";
        EXPECT_TRUE(desktop->reminders.empty());
        EXPECT_EQ(told.size(), 1u);

        // The desktop works again: the next goes there, and a later failure is told again.
        *desktop = FakeReminderData();
        desktop->lists = {ReminderList{"personal", "Personal", ReminderSource{"cloud", "Nextcloud"}}};
        desktop->defaultListId = "personal";
        // Success also rearms the notice, which is why the failure after it brings the count to 2.
        ASSERT_TRUE(e.createReminder("third", "", std::nullopt).stored);
        EXPECT_EQ(desktop->reminders.size(), 1u);
        cases[0].fail(*desktop); // the list exists by now: only a desktop that stops answering fails
        ASSERT_TRUE(e.createReminder("fourth", "", std::nullopt).stored);
        EXPECT_EQ(told.size(), 2u);
        std::vector<std::string> kept;
        for (const auto& r : embedded->reminders) kept.push_back(r.title.value_or(""));
        // "third" is missing because it went to the desktop. Reminders kept during a failure are
        // not sent there when it recovers; moving them is a separate step.
        EXPECT_EQ(kept, (std::vector<std::string>{"first", "second", "fourth"}));
    }
}

// The engine has already used the first list when it disappears. The next reminder must neither go
// to the dead identifier nor fall back to Jotwing's store, but get a new list with the same title.
TEST_F(CombinedReminderStoreTest, ADeletedDesktopListIsMadeAgainAtTheNextReminder) {
    auto store = make();
    auto e = engine(*store);
    ASSERT_TRUE(e.createReminder("one", "", std::nullopt).stored);
    // A copy, because the reminder it comes from is cleared below.
    const std::string firstList = desktop->reminders[0].listIdentifier;
    std::erase_if(desktop->lists, [&](const ReminderList& l) { return l.identifier == firstList; });
    desktop->reminders.clear();

    ASSERT_TRUE(e.createReminder("two", "", std::nullopt).stored);
    ASSERT_EQ(desktop->reminders.size(), 1u);
    EXPECT_NE(desktop->reminders[0].listIdentifier, firstList);
    EXPECT_EQ(desktop->list(desktop->reminders[0].listIdentifier)->title, "Jotwing Inbox");
    EXPECT_TRUE(embedded->reminders.empty());
}

// With the desktop not chosen, not even an inbox may be made there, hence the check on list saves.
// Identifiers stay exactly those of Jotwing's store, with no prefix.
TEST_F(CombinedReminderStoreTest, JotwingOnlyLeavesTheDesktopAloneAndKeepsTheIdentifiers) {
    desktopChosen = false;
    auto store = make();
    auto e = engine(*store);
    ASSERT_TRUE(e.createReminder("own", "", std::nullopt).stored);
    EXPECT_TRUE(desktop->reminders.empty());
    EXPECT_EQ(desktop->listSaves, 0);
    EXPECT_EQ(embedded->reminders.size(), 1u);
    EXPECT_TRUE(told.empty());
    const auto listed = *fetch(*store, *e.quillpadCalendar());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].identifier, embedded->reminders[0].identifier);

    // Switched to the desktop while the engine runs: the list it holds still works.
    desktopChosen = true;
    ASSERT_TRUE(e.createReminder("desktop's", "", std::nullopt).stored);
    EXPECT_EQ(desktop->reminders.size(), 1u);
}

// Both reminders are due now. The desktop's is marked as alarmed by the desktop itself, and that
// mark must come through for it alone.
TEST_F(CombinedReminderStoreTest, DueRemindersOfBothPlacesSaveTheirStateWhereTheyLive) {
    auto store = make();
    auto e = engine(*store);
    const auto due = ReminderEngine::dueDateComponents(f.time.now(), f.calendar);
    const std::string own = ownReminder("own");
    // Set directly in the stored data, as the helper makes reminders without a date.
    embedded->reminder(own)->dueDateComponents = due;
    ASSERT_TRUE(e.createReminder("desktop's", "", f.time.now()).stored);
    const std::string onDesktop = desktop->reminders[0].identifier;
    desktop->desktopAlarmed.insert(onDesktop);

    std::optional<std::vector<DueReminder>> loaded;
    store->fetchDueReminders(*e.quillpadCalendar(), [&](auto r) { loaded = std::move(r); });
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_EQ((*loaded)[0].identifier, "desktop:" + onDesktop);
    EXPECT_TRUE((*loaded)[0].alarmedByDesktop);
    EXPECT_FALSE((*loaded)[1].alarmedByDesktop);

    const DueNotificationState state{due, std::nullopt};
    ASSERT_TRUE(store->saveDueNotificationState((*loaded)[0].identifier, state));
    ASSERT_TRUE(store->saveDueNotificationState((*loaded)[1].identifier, state));
    // The state is filed under the desktop's own identifier: the "desktop:" prefix belongs to the
    // joined store and is taken off before the call goes on.
    EXPECT_EQ(desktop->notificationStates.at(onDesktop), state);
    EXPECT_EQ(embedded->notificationStates.at(own), state);
    EXPECT_EQ(store->reminderWithIdentifier("desktop:" + onDesktop)->listIdentifier, "list:Jotwing Inbox");
}

// A reminder is removed from Jotwing's store only once its copy is stored, so an interrupted move
// can simply be run again. Only "a" has a notification state, to show that it travels with the
// copy.
TEST_F(CombinedReminderStoreTest, TheMoveCopiesEachOnceAndRemovesOnlyWhatWasCopied) {
    const std::string a = ownReminder("a"), b = ownReminder("b"), c = ownReminder("c");
    embedded->notificationStates[a] = DueNotificationState{DueDateComponents{2025, 1, 2, 3, 4}, std::nullopt};
    embedded->reminder(a)->dueDateComponents = DueDateComponents{2025, 1, 2, 3, 4};
    FakeReminderStore own(embedded), onDesktop(desktop);
    ReminderMove move(own, onDesktop, f.log);
    EXPECT_EQ(move.waiting(), 3);

    // Halfway, the desktop fails: what was not copied stays, nothing is lost.
    int saves = 0;
    // Lets the first copy through and refuses the rest: the counter is 1 at the first call, then 2
    // and 3. The two failures reported below show that the move goes on to the remaining reminders
    // after one fails.
    struct FailAfterOne final : FakeReminderStore {
        using FakeReminderStore::FakeReminderStore;
        int* saves = nullptr;
        ReminderStoreResult saveCopy(Reminder& r, const std::string& origin) override {
            if (++*saves > 1) return ReminderStoreResult::failure("did not answer");
            return FakeReminderStore::saveCopy(r, origin);
        }
    } failing(desktop);
    failing.saves = &saves;
    const auto cut = ReminderMove(own, failing, f.log).moveAll();
    EXPECT_EQ(cut.moved, 1);
    EXPECT_EQ(cut.failed, 2);
    EXPECT_EQ(cut.error, "did not answer");
    EXPECT_EQ(embedded->reminders.size(), 2u) << "the two not copied";
    EXPECT_EQ(desktop->reminders.size(), 1u);
    // The first copied reminder is "a". Without its state, the user could be notified again about
    // something already announced.
    EXPECT_EQ(desktop->notificationStates.at(desktop->reminders[0].identifier),
              (DueNotificationState{DueDateComponents{2025, 1, 2, 3, 4}, std::nullopt}))
        << "what was told goes with it";

    // Made again: the rest, none twice.
    const auto rest = move.moveAll();
    EXPECT_EQ(rest.moved, 2);
    EXPECT_EQ(rest.failed, 0);
    EXPECT_EQ(desktop->reminders.size(), 3u);
    EXPECT_EQ(move.waiting(), 0);
    // Copies are recorded by the reminder they came from, so three entries mean that each was
    // copied under its own origin.
    EXPECT_EQ(desktop->copiesOf.size(), 3u);
    EXPECT_TRUE(desktop->copiesOf.contains(b) && desktop->copiesOf.contains(c));
}

// The copy succeeds and the removal fails, so the reminder is in both places and counts as failed.
// The second run recognises the copy by its origin, makes no other and only removes the original,
// which then counts as moved.
TEST_F(CombinedReminderStoreTest, ACopyMadeBeforeARemovalThatFailedIsNotMadeTwice) {
    const std::string a = ownReminder("a");
    FakeReminderStore own(embedded), onDesktop(desktop);
    embedded->removeError = "database is locked";
    EXPECT_EQ(ReminderMove(own, onDesktop, f.log).moveAll().failed, 1);
    EXPECT_EQ(desktop->reminders.size(), 1u);
    embedded->removeError.reset();
    EXPECT_EQ(ReminderMove(own, onDesktop, f.log).moveAll().moved, 1);
    EXPECT_EQ(desktop->reminders.size(), 1u);
    EXPECT_FALSE(embedded->reminder(a));
}

// An existing installation stays with Jotwing's store without asking the desktop; a new one takes
// the desktop if it answers. The choice is written to the preferences, which later calls read
// instead of deciding again.
TEST(ReminderPlace, DecidedOnceByWhetherTheInstallIsNewAndTheDesktopAnswers) {
    struct Case {
        bool existing, answers;
        const char* decided;
        bool asksDesktop;
    };
    for (const Case c : {Case{false, true, "desktop", true}, Case{false, false, "jotwing", true},
                         Case{true, true, "jotwing", false}}) {
        SCOPED_TRACE(std::string(c.decided) + (c.existing ? " existing" : " new"));
        FakeFoundation f;
        int asked = 0;
        ReminderPlace::decideOnce(
            f.preferences, [&] { return c.existing; },
            [&] {
                ++asked;
                return c.answers;
            },
            f.log);
        EXPECT_EQ(f.preferences.getString(PreferenceKey::saveRemindersTo), c.decided);
        // Read before the second call below, so it tells only whether the first decision asked the
        // desktop.
        EXPECT_EQ(asked > 0, c.asksDesktop);
        EXPECT_EQ(ReminderPlace::desktopChosen(f.preferences), std::string(c.decided) == "desktop");
        // Decided: later starts do not ask again, whatever changed.
        ReminderPlace::decideOnce(f.preferences, [] { return false; }, [&] { return ++asked, !c.answers; }, f.log);
        // The second call was given a new installation and the opposite desktop answer. For the
        // first case that would have meant "jotwing", yet the stored "desktop" stands.
        EXPECT_EQ(f.preferences.getString(PreferenceKey::saveRemindersTo), c.decided);
    }
}

} // namespace
} // namespace jotwing::test
