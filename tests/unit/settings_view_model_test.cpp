/*
 * Exercises SettingsViewModel over in-memory preferences, a temporary file system and fakes for
 * autostart, speech models, desktop hotkeys and reminder places. The setters check a value, store
 * it and announce it; the getters check again, because a stored value may have come from
 * elsewhere. Most tests therefore look at both sides: what the view model says and what the
 * preferences, the log or the fake now hold. The reminder tests build their view model only after
 * the fake desktop has been set up, and refresh it when that desktop changes.
 */
#include "capture/notification_names.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_autostart.h"
#include "support/fakes/fake_session_hotkeys.h"
#include "support/fakes/fake_speech_model_catalog.h"
#include "support/fakes/memory_preferences.h"
#include "support/fakes/temp_file_system.h"
#include "windows/settings_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace jotwing::test {
namespace {

using ::testing::ElementsAre;

// The view model is built from the members above it, so it must stay declared after them. The
// preferences, events and log are shared with it, which lets a test change or inspect them behind
// its back.
struct SettingsTest : ::testing::Test {
    MemoryPreferences preferences;
    TempFileSystem files;
    AppEvents notifications;
    FakeAutostart autostart;
    FakeSpeechModelCatalog models;
    CapturedLog log;
    // The optional services at the end, reminder places and session hotkeys, are left out here;
    // the view model has to work without them.
    SettingsViewModel settings{SettingsServices{preferences, files, notifications, autostart, models, log}};

    // Runs after settings has been built, so the installed models must be looked up when asked for
    // and not once at construction.
    SettingsTest() { models.models = {{"pocketsphinx-en-us", "PocketSphinx – English (United States)"}}; }
};

TEST_F(SettingsTest, AFreshStoreShowsTheDefaultsAndWritesNothing) {
    EXPECT_EQ(settings.defaultAction(), "auto");
    EXPECT_TRUE(settings.appendToDailyLog());
    EXPECT_EQ(settings.saveNotesTo(), "apple-notes");
    EXPECT_TRUE(settings.showsSyncHint());
    EXPECT_EQ(settings.speechModel(), "pocketsphinx-en-us") << "the default model is not installed: the one that is";
    EXPECT_EQ(settings.hotkeyKeyCode(), 7);
    EXPECT_EQ(settings.hotkeyModifierFlags(), 0x80000u);
    EXPECT_EQ(settings.flowHotkeyKeyCode(), 3);
    EXPECT_EQ(settings.flowHotkeyModifierFlags(), 0x80000u);
    EXPECT_FALSE(settings.startAtLogin());
    EXPECT_EQ(settings.dateOnlyReminderHour(), 9);
    EXPECT_EQ(settings.notesFolder(), (files.homeDirectory() / "Notes" / "Jotwing").string());
    // Reading a default must not store it. All the getters above have run by now and the
    // preferences are still empty.
    EXPECT_TRUE(preferences.all().empty());
}

TEST_F(SettingsTest, PickersOfferTheirChoices) {
    std::vector<std::string> labels, values;
    // The label is what the user reads and the value is what gets stored, so changing a value
    // would orphan settings already saved, while a label can change freely.
    for (const auto& o : SettingsViewModel::defaultActionOptions()) {
        labels.push_back(o.label);
        values.push_back(o.value);
    }
    EXPECT_THAT(labels, ElementsAre("Auto-detect", "Always Note", "Always Reminder"));
    EXPECT_THAT(values, ElementsAre("auto", "note", "reminder"));
    EXPECT_THAT(SettingsViewModel::saveLocationOptions(),
                ElementsAre(SettingsOption{"Jotwing Only", "local", "internaldrive"},
                            SettingsOption{"Notes Folder", "apple-notes", "note.text"}));
    // Unlike the two lists above, this one depends on the instance, as it comes from the model
    // catalog.
    EXPECT_THAT(settings.speechModelOptions(),
                ElementsAre(SettingsOption{"PocketSphinx – English (United States)", "pocketsphinx-en-us", ""}));
}

TEST_F(SettingsTest, TheHintUnderTheNotesFolderChoiceNamesTheFolder) {
    EXPECT_EQ(settings.syncHintText(), "Notes are also written to ~/Notes/Jotwing");
    // A folder below home is shortened: home + "/Vault" is shown as "~/Vault".
    const auto vault = files.homeDirectory() / "Vault";
    ASSERT_TRUE(settings.setNotesFolder(vault.string()));
    EXPECT_EQ(settings.syncHintText(), "Notes are also written to ~/Vault");
    // A sibling of the home folder lies outside it, so the hint gives its path in full.
    const auto outside = files.homeDirectory().parent_path() / "shared-notes";
    ASSERT_TRUE(settings.setNotesFolder(outside.string()));
    EXPECT_EQ(settings.syncHintText(), "Notes are also written to " + outside.string());
}

TEST_F(SettingsTest, EveryChangeIsStoredAtOnceAndAnnounced) {
    std::uint64_t seen = 0;
    // The subscription is held in a variable for the whole test, since every count below depends
    // on it.
    auto sub = settings.revision.subscribeChanges([&](const std::uint64_t& r) { seen = r; });

    settings.setSaveNotesTo("local");
    EXPECT_EQ(preferences.getString("saveNotesTo"), "local");
    EXPECT_FALSE(settings.showsSyncHint());
    settings.setSaveNotesTo("apple-notes");
    EXPECT_TRUE(settings.showsSyncHint());
    settings.setDefaultAction("reminder");
    EXPECT_EQ(preferences.getString("defaultAction"), "reminder");
    settings.setAppendToDailyLog(false);
    EXPECT_EQ(preferences.getBool("appendToDailyLog"), false);
    settings.setHotkeyKeyCode(40);
    settings.setHotkeyModifierFlags(0x100000 | 0x20000);
    EXPECT_EQ(preferences.getInt("hotkeyKeyCode"), 40);
    // The two flags are stored as one combined number: 0x100000 | 0x20000 is 0x120000.
    EXPECT_EQ(preferences.getInt("hotkeyModifierFlags"), 0x120000);
    EXPECT_EQ(settings.hotkeyKeyCode(), 40);
    // Six accepted calls, six steps: two for the save location and one each for the action, the
    // daily log, the key code and the modifier flags.
    EXPECT_EQ(seen, 6u);

    // A value no control offers is refused and logged; the stored one stays.
    settings.setDefaultAction("sometimes");
    EXPECT_EQ(preferences.getString("defaultAction"), "reminder");
    EXPECT_TRUE(log.hasError("Settings: \"sometimes\" is not a choice for defaultAction"));
    settings.setSpeechModel("parakeet");
    // No such model is in the catalog, so the key is not even created.
    EXPECT_FALSE(preferences.has("speechModel"));

    // A hotkey recorded elsewhere moves the revision too.
    notifications.post(NotificationName::flowHotkeyChanged);
    // Going from 6 to just 7 also proves that the two refused values above did not move the
    // revision.
    EXPECT_EQ(seen, 7u);
}

TEST_F(SettingsTest, TheHourForRemindersWithoutATimeIsAnHourOfTheDay) {
    // The index, the hour and the stored value agree: entry 9 has the value "9". The two twelves
    // are the edge cases, with hour 0 as 12:00 AM and hour 12 as 12:00 PM.
    const auto& options = SettingsViewModel::dateOnlyReminderHourOptions();
    ASSERT_EQ(options.size(), 24u);
    EXPECT_EQ(options[0], (SettingsOption{"12:00 AM", "0", ""}));
    EXPECT_EQ(options[9], (SettingsOption{"9:00 AM", "9", ""}));
    EXPECT_EQ(options[12], (SettingsOption{"12:00 PM", "12", ""}));
    EXPECT_EQ(options[23], (SettingsOption{"11:00 PM", "23", ""}));

    int told = 0;
    auto observer = notifications.addObserver(NotificationName::dateOnlyReminderHourChanged, [&] { ++told; });
    EXPECT_TRUE(settings.setDateOnlyReminderHour(7));
    EXPECT_EQ(preferences.getInt("dateOnlyReminderHour"), 7);
    EXPECT_EQ(settings.dateOnlyReminderHour(), 7);
    EXPECT_EQ(told, 1) << "the scheduler re-arms on it";

    // Valid hours are 0 to 23, so -1 and 24 are the nearest values outside on either side. Each is
    // refused with a false result and an error, and the stored 7 stays.
    for (const int refused : {-1, 24, 99}) {
        EXPECT_FALSE(settings.setDateOnlyReminderHour(refused));
        EXPECT_EQ(preferences.getInt("dateOnlyReminderHour"), 7);
        EXPECT_TRUE(log.hasError("Settings: " + std::to_string(refused) + " is not an hour for dateOnlyReminderHour"));
    }
    // Still the one announcement from setting 7; a refused hour tells observers nothing.
    EXPECT_EQ(told, 1);
    // This goes around the setter, so the getter has to do its own range check: 30 is no hour, and
    // the default 9 is shown.
    preferences.setInt("dateOnlyReminderHour", 30); // written from outside the system
    EXPECT_EQ(settings.dateOnlyReminderHour(), 9);
}

TEST_F(SettingsTest, SpeechModelFollowsWhatIsInstalled) {
    models.models.push_back({"pocketsphinx-de", "PocketSphinx – German"});
    settings.setSpeechModel("pocketsphinx-de");
    EXPECT_EQ(preferences.getString("speechModel"), "pocketsphinx-de");
    EXPECT_EQ(settings.speechModel(), "pocketsphinx-de");
    // The preference was last set to the German model, but a model that is gone cannot be used.
    // The getter falls back to the one still installed, and to nullopt once the catalog is empty.
    models.models.pop_back(); // uninstalled
    EXPECT_EQ(settings.speechModel(), "pocketsphinx-en-us");
    models.models.clear();
    EXPECT_EQ(settings.speechModel(), std::nullopt);
}

TEST_F(SettingsTest, HotkeysFromOutsideTheRecordersRangeShowTheDefaults) {
    // Written straight into the preferences, past the setters. The getters answer 70000 and -1
    // with the defaults 7 and 0x80000 instead of passing them on.
    preferences.setInt("hotkeyKeyCode", 70000);
    preferences.setInt("hotkeyModifierFlags", -1);
    preferences.setString("flowHotkeyKeyCode", "3");
    EXPECT_EQ(settings.hotkeyKeyCode(), 7);
    EXPECT_EQ(settings.hotkeyModifierFlags(), 0x80000u);
    EXPECT_EQ(settings.flowHotkeyKeyCode(), 3);
}

// Where the desktop owns the shortcuts, the recorders show what it assigned and offer its own
// dialog; elsewhere (no session hotkeys, or a desktop that says nothing) neither.
TEST_F(SettingsTest, ShowsTheDesktopsOwnTriggersAndOpensItsDialog) {
    EXPECT_EQ(settings.hotkeyDesktopTrigger(), "");
    EXPECT_FALSE(settings.canOpenDesktopShortcuts());
    settings.openDesktopShortcuts(); // nothing to open: no crash, nothing logged
    FakeSessionHotkeys desktop;
    // The nullptr fills the place of the reminder service, which comes before the session hotkeys.
    // This second view model shares the fixture's other services.
    SettingsViewModel withDesktop{SettingsServices{preferences, files, notifications, autostart, models, log, nullptr, &desktop}};
    // A desktop is connected now but has reported no triggers, and the answers are the same as
    // with no desktop at all.
    EXPECT_EQ(withDesktop.hotkeyDesktopTrigger(), "");
    EXPECT_FALSE(withDesktop.canOpenDesktopShortcuts());
    // Number 1 is the capture hotkey and 2 the flow hotkey. Both are set after withDesktop was
    // built, so the view model must ask the desktop anew.
    desktop.triggers = {{1, "Press ALT+x"}, {2, "Ctrl+Alt+F"}};
    desktop.configurable = true;
    EXPECT_EQ(withDesktop.hotkeyDesktopTrigger(), "Press ALT+x");
    EXPECT_EQ(withDesktop.flowHotkeyDesktopTrigger(), "Ctrl+Alt+F");
    ASSERT_TRUE(withDesktop.canOpenDesktopShortcuts());
    withDesktop.openDesktopShortcuts();
    EXPECT_EQ(desktop.configured, 1);
}

TEST_F(SettingsTest, StartAtLoginGoesThroughTheAutostartEntry) {
    settings.setStartAtLogin(true);
    EXPECT_TRUE(autostart.enabled);
    EXPECT_TRUE(settings.startAtLogin());
    EXPECT_EQ(settings.message.get(), std::nullopt);

    // The fake now refuses changes, so the entry stays enabled. The getter reports that entry and
    // not the value just requested, and the user gets a message.
    autostart.failing = true;
    settings.setStartAtLogin(false);
    EXPECT_TRUE(settings.startAtLogin()) << "the switch shows the entry as it is";
    EXPECT_EQ(settings.message.get(), "Jotwing could not be kept from starting at login.");
    EXPECT_FALSE(preferences.has("startAtLogin")) << "the entry itself is the setting";
}

TEST_F(SettingsTest, NotesFolderChangesOrIsRefusedWithAMessage) {
    // The tilde is expanded before storing, so the getter returns the full path below the home
    // folder.
    EXPECT_TRUE(settings.setNotesFolder("~/Vault"));
    EXPECT_EQ(settings.notesFolder(), (files.homeDirectory() / "Vault").string());
    EXPECT_TRUE(log.contains("📁 Notes folder: " + (files.homeDirectory() / "Vault").string()));

    // A relative path depends on the working directory, so it is refused: the user gets a message,
    // the log gets the same text, and the folder accepted before stays in force.
    EXPECT_FALSE(settings.setNotesFolder("somewhere/relative"));
    EXPECT_EQ(settings.message.get(),
              "\"somewhere/relative\" is not a full path. Choose a folder such as ~/Notes/Jotwing.");
    EXPECT_EQ(settings.notesFolder(), (files.homeDirectory() / "Vault").string());
    EXPECT_TRUE(log.hasError("Notes folder refused: \"somewhere/relative\" is not a full path. Choose a folder such "
                             "as ~/Notes/Jotwing."));
}

} // namespace
} // namespace jotwing::test

namespace jotwing::test {
namespace {

// Where reminders go, as the settings see it: a desktop whose answers the test sets.
struct FakeReminderPlaces final : ReminderPlaces {
    std::optional<Destination> destination;
    std::optional<std::string> reason;
    // The number of reminders still in the app's own list; moveToDesktop lowers it.
    int waiting = 0;
    // What the next move reports: how many were moved, how many stayed, and the reason if some
    // did.
    Moved nextMove;
    int moves = 0;
    std::optional<Destination> desktopDestination() override { return destination; }
    std::optional<std::string> unavailableReason() override { return reason; }
    std::optional<int> remindersToMove() override { return waiting; }
    Moved moveToDesktop() override {
        ++moves;
        // Keeps the count in step with the reported move, so that title and offer are right when
        // the view model asks again.
        waiting -= nextMove.moved;
        return nextMove;
    }
};

struct ReminderSettingsTest : ::testing::Test {
    MemoryPreferences preferences;
    TempFileSystem files;
    AppEvents notifications;
    FakeAutostart autostart;
    FakeSpeechModelCatalog models;
    CapturedLog log;
    FakeReminderPlaces places;
    // Built on demand and not as a member, so a test can first set the stored choice and the
    // desktop's answers that the view model starts from.
    std::unique_ptr<SettingsViewModel> open() {
        return std::make_unique<SettingsViewModel>(
            SettingsServices{preferences, files, notifications, autostart, models, log, &places});
    }
};

TEST_F(ReminderSettingsTest, TheChoiceIsStoredAndAnnouncedAndSaysWhereRemindersGo) {
    preferences.setString("saveRemindersTo", "jotwing");
    // The account, the list in it, and whether that list exists yet. The last one decides between
    // "made there with the next reminder" and the plain sentence.
    places.destination = ReminderPlaces::Destination{"Nextcloud", "Jotwing Inbox", false};
    auto settings = open();
    EXPECT_EQ(settings->saveRemindersTo(), "jotwing");
    EXPECT_EQ(settings->reminderDestinationText(), "Reminders stay on this computer, in Jotwing's own list 'Jotwing Inbox'.");
    int announced = 0;
    auto observer = notifications.addObserver("saveRemindersToChanged", [&] { ++announced; });

    settings->setSaveRemindersTo("desktop");
    EXPECT_EQ(preferences.getString("saveRemindersTo"), "desktop");
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(settings->reminderDestinationText(),
              "Reminders go to 'Jotwing Inbox' in Nextcloud, made there with the next reminder.");
    places.destination->exists = true;
    // The fake changes without telling anyone, so the view model has to be asked to look again
    // before the text is compared.
    settings->refreshReminderPlaces();
    EXPECT_EQ(settings->reminderDestinationText(), "Reminders go to 'Jotwing Inbox' in Nextcloud.");

    // No destination but a reason is how an unreachable desktop looks. The choice itself stays
    // "desktop"; the text says where reminders are kept meanwhile.
    places.destination.reset();
    places.reason = "Evolution Data Server's source registry is not running in this session";
    settings->refreshReminderPlaces();
    EXPECT_EQ(settings->reminderDestinationText(),
              "The desktop's task lists do not answer now (Evolution Data Server's source registry is not running in "
              "this session): reminders are kept in Jotwing until they do.");

    // "desktop" is already stored, so this call changes nothing, and "somewhere" is no choice. The
    // count stays at the 1 from the real change.
    settings->setSaveRemindersTo("desktop");
    settings->setSaveRemindersTo("somewhere");
    EXPECT_EQ(announced, 1) << "no change, no announcement; an unknown choice is refused";
    EXPECT_EQ(preferences.getString("saveRemindersTo"), "desktop");
}

TEST_F(ReminderSettingsTest, TheMoveIsOfferedWhileOwnRemindersWaitAndSaysHowItWent) {
    preferences.setString("saveRemindersTo", "desktop");
    places.destination = ReminderPlaces::Destination{"On This Computer", "Jotwing Inbox", true};
    places.waiting = 3;
    auto settings = open();
    // The offer needs two things: the desktop as the stored choice and at least one waiting
    // reminder.
    ASSERT_TRUE(settings->offersReminderMove());
    EXPECT_EQ(settings->reminderMoveTitle(), "Move 3 Reminders to the Desktop");

    // A partial move: of 3 waiting, 1 goes and 2 stay, so the next title asks about 2. The reason
    // ends up in the result text.
    places.nextMove = ReminderPlaces::Moved{1, 2, std::string("did not answer within 3000 ms")};
    settings->moveRemindersToDesktop();
    EXPECT_EQ(settings->reminderMoveResult(),
              "Moved 1; 2 stay in Jotwing (did not answer within 3000 ms). Moving again takes the rest.");
    EXPECT_EQ(settings->reminderMoveTitle(), "Move 2 Reminders to the Desktop");

    places.nextMove = ReminderPlaces::Moved{2, 0, std::nullopt};
    settings->moveRemindersToDesktop();
    EXPECT_EQ(settings->reminderMoveResult(), "Moved 2 reminders.");
    // The second move took the last 2, so the count is 0 and the offer disappears.
    EXPECT_FALSE(settings->offersReminderMove());

    places.waiting = 4;
    settings->setSaveRemindersTo("jotwing");
    EXPECT_FALSE(settings->offersReminderMove()) << "only while the desktop is chosen";
    settings->moveRemindersToDesktop();
    // The two moves from before. The third call came while "jotwing" was chosen and did not reach
    // the desktop, although 4 reminders were waiting.
    EXPECT_EQ(places.moves, 2);
}

} // namespace
} // namespace jotwing::test
