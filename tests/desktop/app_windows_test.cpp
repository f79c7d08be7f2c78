// The application's windows, real, under a private X server: each opens through QuickAppWindows
// with its title, size and style; the settings record a new hotkey that the hotkey monitor then
// uses and refuse the other hotkey's shortcut; the notes browser searches, copies and deletes; the
// reminders browser completes; the tutorial is finished from the keyboard. Input comes from
// xdotool, as a user's would.

#include "capture/notification_names.h"
#include "capture/preference_keys.h"
#include "input/hotkey_monitor.h"
#include "stores/reminder_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_accessibility_api.h"
#include "support/harness/sanitizers.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <iostream>

// Last: Xlib's macros clash with names in Qt's headers.
#include "app_windows_rig.h"

namespace jotwing {
namespace {

using test::AppWindowsRig;
using test::processEventsUntil;

// The tests share one rig, and with it the notes, reminders and preferences that earlier tests
// left. So they compare counts with the number they found at the start, and remove the preferences
// whose defaults they rely on. Windows are the exception: TearDown closes them after each test.
class AppWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rig_ = new AppWindowsRig; }
    // Deletes the rig while main is still running, so that the QApplication does not live on into
    // the destruction of static objects.
    static void TearDownTestSuite() {
        delete rig_;
        rig_ = nullptr;
    }

    // Without an X server, a D-Bus session or key monitors the tests are skipped with the reason,
    // not failed. Each test that runs starts in the light scheme.
    void SetUp() override {
        if (test::underThreadSanitizer) GTEST_SKIP() << "Qt's event loop and the browser worker are not instrumented";
        if (!rig_->ready()) GTEST_SKIP() << rig_->whyNotReady();
        rig_->scheme->setOverride(false);
    }
    void TearDown() override {
        // Google Test calls TearDown after a skip in SetUp too, and then there may be no windows
        // object to ask.
        if (!rig_ || !rig_->ready()) return;
        // Whatever happened, no window of this test stays for the next one.
        for (QQuickWindow* window : rig_->windows->openWindows()) window->close();
        // The next test finds its windows by title, so one that lingers here could be taken for
        // the new one.
        AppWindowsRig::waitFor([] { return rig_->windows->openWindows().isEmpty(); });
    }

    AppWindowsRig& rig() { return *rig_; }
    static QQuickItem* item(QQuickWindow* window, const char* name) { return AppWindowsRig::item(window, name); }

    // The item's centre on the screen, where xdotool points.
    bool click(QQuickItem* target, int button = 1, QPointF at = QPointF(-1, -1)) {
        // A missing item gives false, so an ASSERT_TRUE around the click reports it instead of
        // crashing.
        if (!target) return false;
        // A negative x stands for the centre: an item of 80x24 is clicked at (40, 12).
        if (at.x() < 0) at = QPointF(target->width() / 2, target->height() / 2);
        const QPoint p = target->mapToGlobal(at).toPoint();
        // WORKAROUND: xdotool's --sync waits for the pointer to move, forever when it is there already.
        if (QCursor::pos() == p) return rig().xdotool({"click", QString::number(button)});
        return rig().xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click",
                              QString::number(button)});
    }
    // A null item reads as empty text, so lookups can be nested without a check of their own.
    static QString text(QQuickItem* target) { return target ? target->property("text").toString() : QString(); }
    // isVisible is also false when a parent is hidden, so this tells what the user can see, not
    // just the item's own setting.
    static bool shown(QQuickItem* target) { return target && target->isVisible(); }
    static bool waitFor(const std::function<bool()>& done) { return AppWindowsRig::waitFor(done); }

    // Static, because the suite's set-up and tear-down run without a fixture object, while each
    // test gets a new one.
    static inline AppWindowsRig* rig_ = nullptr;
};

// ---- every window

TEST_F(AppWindows, EachMenuCallOpensANewCentredWindowWithItsTitleSizeAndStyle) {
    // What each window must look like. onTop is set for the tutorial alone, so it also decides
    // below how many windows a second call leaves.
    struct Case {
        const char* title;
        std::function<void()> open;
        QSize size;
        QSize minimum;
        bool resizable;
        bool minimizable;
        bool onTop;
    } cases[] = {
        {"Jotwing Settings", [&] { rig().windows->openSettings(); }, {550, 600}, {550, 600}, false, true, false},
        {"Jotwing - All Notes", [&] { rig().windows->openNotesViewer(); }, {700, 500}, {600, 400}, true, true, false},
        {"Jotwing - Reminders", [&] { rig().windows->openRemindersViewer(); }, {600, 500}, {500, 400}, true, true, false},
        {"Welcome to Jotwing", [&] { rig().windows->showOnboarding({}); }, {700, 600}, {700, 600}, false, false, true},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& c : cases) {
        c.open();
        QQuickWindow* window = rig().waitForWindow(c.title);
        ASSERT_TRUE(window) << c.title;
        EXPECT_EQ(window->size(), c.size) << c.title;
        EXPECT_EQ(window->minimumSize(), c.minimum) << c.title;
        // A fixed size shows as a maximum equal to the minimum: 550x600 for both in the settings,
        // while the notes window may grow beyond 600x400.
        EXPECT_EQ(window->maximumSize() == window->minimumSize(), !c.resizable) << c.title;
        EXPECT_EQ(window->flags().testFlag(Qt::WindowMinimizeButtonHint), c.minimizable) << c.title;
        EXPECT_TRUE(window->flags().testFlag(Qt::WindowCloseButtonHint)) << c.title;
        EXPECT_EQ(window->flags().testFlag(Qt::WindowStaysOnTopHint), c.onTop) << c.title;
        // The type bits are compared as a whole, because other types such as Qt::Dialog contain
        // the bit of Qt::Window and would pass a test for that flag.
        EXPECT_EQ(window->flags() & Qt::WindowType_Mask, Qt::Window) << c.title << ": a normal window, with a taskbar entry";
        // One pixel of tolerance, since the centre of a rectangle with an even width or height is
        // rounded to whole pixels.
        EXPECT_LE(std::abs(window->geometry().center().x() - screen.center().x()), 1) << c.title;
        EXPECT_LE(std::abs(window->geometry().center().y() - screen.center().y()), 1) << c.title;
        EXPECT_TRUE(waitFor([&] { return window->isActive(); })) << c.title << ": it has the keyboard focus";

        // Again: a second window, except for the tutorial, which replaces the one that is open.
        c.open();
        // The title alone cannot tell the new window from the first, so the one shown last must
        // also be a different object. The first is compared by address only and not read, since
        // the tutorial's may be gone by now.
        ASSERT_TRUE(waitFor([&] {
            int same = 0;
            for (QQuickWindow* w : rig().windows->openWindows()) same += w->title() == c.title;
            return same == (c.onTop ? 1 : 2) && rig().waitForWindow(c.title) != window;
        })) << c.title;

        // Escape closes the window that has the focus, and only that one.
        QQuickWindow* second = rig().waitForWindow(c.title);
        // xdotool sends keys to whichever window has the focus, so Escape has to wait until that
        // is the second one.
        ASSERT_TRUE(waitFor([&] { return second->isActive(); })) << c.title;
        ASSERT_TRUE(rig().key("Escape"));
        EXPECT_TRUE(waitFor([&] { return !rig().windows->openWindows().contains(second); })) << c.title;
        // The first window is still open in three of the four cases. The next case counts windows,
        // so it must start with none.
        for (QQuickWindow* w : rig().windows->openWindows()) w->close();
        ASSERT_TRUE(waitFor([&] { return rig().windows->openWindows().isEmpty(); }));
    }
}

TEST_F(AppWindows, WindowsFollowTheDesktopsSchemeButTheTutorialStaysDark) {
    rig().windows->openNotesViewer();
    rig().windows->showOnboarding({});
    QQuickWindow* notes = rig().waitForWindow("Jotwing - All Notes");
    QQuickWindow* tutorial = rig().waitForWindow("Welcome to Jotwing");
    ASSERT_TRUE(notes && tutorial);
    // Taken before the scheme changes, for the comparison afterwards.
    const QColor tutorialColor = tutorial->color();
    EXPECT_GT(notes->color().lightnessF(), 0.8);
    rig().scheme->setOverride(true);
    EXPECT_TRUE(waitFor([&] { return notes->color().lightnessF() < 0.2; })) << "changed while open";
    // Compared only once the notes window has turned dark, which shows that the change has reached
    // the windows. Checked earlier, it would prove nothing.
    EXPECT_EQ(tutorial->color(), tutorialColor);
    EXPECT_LT(tutorialColor.lightnessF(), 0.1);
}

// ---- settings

struct HotkeysInUse {
    // A hotkey monitor working on the rig's real key grabs, preferences and notifications, so it
    // follows what the settings window stores. Only the accessibility permission is faked, as
    // granted, and the log is captured for the tests to wait on. The callbacks count the presses
    // that reach the monitor.
    explicit HotkeysInUse(AppWindowsRig& rig)
        : monitor(HotkeyMonitorServices{rig.x11->hotKeys(), rig.x11->keyEventMonitors(), accessibility,
                                        rig.root->preferences, rig.root->notifications, rig.root->mainQueue,
                                        rig.root->clock, log}) {
        accessibility.trusted = true;
        accessibility.setProbe(AXError::success);
        monitor.onHotkeyPressed = [this] { ++captures; };
        monitor.onFlowHotkeyPressed = [this] { ++flows; };
    }
    // Declared before the monitor, as is the log: the monitor is given both, so they must be built
    // before it and destroyed after it.
    test::FakeAccessibilityAPI accessibility;
    test::CapturedLog log;
    HotkeyMonitor monitor;
    int captures = 0;
    int flows = 0;
};

TEST_F(AppWindows, SettingsRecordANewCaptureHotkeyThatWorksAtOnceAndRefuseTheFlowHotkeys) {
    auto& prefs = rig().root->preferences;
    // With nothing stored, the defaults apply: Alt+X for capture and Alt+F for Flow Mode.
    for (auto key : {PreferenceKey::hotkeyKeyCode, PreferenceKey::hotkeyModifierFlags, PreferenceKey::flowHotkeyKeyCode,
                     PreferenceKey::flowHotkeyModifierFlags})
        prefs.remove(key);
    HotkeysInUse hotkeys(rig());
    // The old shortcut must be grabbed before the recorder opens, or the test would not show that
    // the recorder gets the keys in spite of a live grab.
    ASSERT_TRUE(waitFor([&] { return hotkeys.log.contains("✅ Capture hotkey registered successfully (X11 key grab)"); }));
    int announced = 0;
    auto observer = rig().root->notifications.addObserver(NotificationName::hotkeyChanged, [&] { ++announced; });

    rig().windows->openSettings();
    QQuickWindow* window = rig().waitForWindow("Jotwing Settings");
    ASSERT_TRUE(window);
    QQuickItem* recorder = item(window, "captureRecorder");
    // Searched below the capture recorder, not in the window, because the window has two recorders
    // whose buttons carry the same names.
    QQuickItem* button = recorder ? recorder->findChild<QQuickItem*>("recorderButton") : nullptr;
    ASSERT_TRUE(button);
    // Reads the text from the first child that has such a property, so it is the label inside the
    // button that is checked.
    auto label = [&] {
        for (QQuickItem* child : button->childItems())
            if (child->property("text").isValid()) return child->property("text").toString();
        return QString();
    };
    EXPECT_EQ(label(), "Alt+X");
    // Kept to show later that keys typed during recording did not end up in the folder field.
    const QString folder = text(item(window, "notesFolder"));

    ASSERT_TRUE(click(button));
    // The click takes effect through the event loop. A key sent before the recorder listens would
    // go to the hotkey monitor instead.
    ASSERT_TRUE(waitFor([&] { return label() == "Press keys..."; }));
    // The flow hotkey: taken by the recorder, refused, and Flow Mode does not start.
    ASSERT_TRUE(rig().key("alt+f"));
    ASSERT_TRUE(waitFor([&] { return shown(item(window, "captureConflict")); }));
    EXPECT_EQ(text(item(window, "captureConflict")), "Alt+F is already the Flow Mode hotkey. Press a different shortcut.");
    // The refusal does not end the recording, so the next shortcut needs no new click.
    EXPECT_EQ(label(), "Press keys...");
    // Typing goes nowhere while the recorder waits.
    ASSERT_TRUE(rig().key("h i Tab"));
    ASSERT_TRUE(rig().key("ctrl+shift+k"));
    // Waits for the label, after which the preferences can be read without waiting.
    ASSERT_TRUE(waitFor([&] { return label() == "Ctrl+Shift+K"; }));
    // Key and modifiers are stored apart: 40 stands for K, and Control with Shift makes the 393216
    // that the monitor logs below.
    EXPECT_EQ(prefs.getInt(PreferenceKey::hotkeyKeyCode), 40);
    EXPECT_EQ(prefs.getInt(PreferenceKey::hotkeyModifierFlags), StoredModifier::control | StoredModifier::shift);
    // Exactly one announcement: neither the refused shortcut nor the plain keys before it were
    // stored.
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(shown(item(window, "captureConflict")));
    EXPECT_EQ(text(item(window, "notesFolder")), folder);
    // The monitor was running all the time, yet Alt+F and the new shortcut did not trigger
    // anything while they were being recorded.
    EXPECT_EQ(hotkeys.flows, 0);
    EXPECT_EQ(hotkeys.captures, 0);

    // The monitor grabbed the new shortcut: it works from another application's window too.
    EXPECT_TRUE(waitFor([&] { return hotkeys.log.contains("✨ Loaded custom hotkey: keyCode=40, modifiers=393216"); }));
    // With all windows closed, no recorder or field can receive the keys, so only the grab can
    // explain the capture counted below.
    window->close();
    ASSERT_TRUE(waitFor([&] { return rig().windows->openWindows().isEmpty(); }));
    ASSERT_TRUE(rig().key("ctrl+shift+k"));
    EXPECT_TRUE(waitFor([&] { return hotkeys.captures == 1; }));

    // The reset button restores Alt+X.
    rig().windows->openSettings();
    window = rig().waitForWindow("Jotwing Settings");
    ASSERT_TRUE(window);
    // Again searched below the capture recorder, since the other one has a button of the same
    // name.
    ASSERT_TRUE(click(item(window, "captureRecorder")->findChild<QQuickItem*>("resetButton")));
    EXPECT_TRUE(waitFor([&] { return prefs.getInt(PreferenceKey::hotkeyKeyCode) == 7; }));
    EXPECT_EQ(prefs.getInt(PreferenceKey::hotkeyModifierFlags), StoredModifier::alt);
}

TEST_F(AppWindows, SettingsControlsWriteTheirPreferenceAtOnce) {
    auto& prefs = rig().root->preferences;
    // Removed so that the first checks see the defaults: automatic action, daily log on, and the
    // sync hint shown.
    for (auto key : {PreferenceKey::defaultAction, PreferenceKey::appendToDailyLog, PreferenceKey::saveNotesTo})
        prefs.remove(key);
    rig().windows->openSettings();
    QQuickWindow* window = rig().waitForWindow("Jotwing Settings");
    ASSERT_TRUE(window);
    EXPECT_TRUE(item(window, "defaultAction-auto")->property("checked").toBool());
    EXPECT_TRUE(item(window, "appendToDailyLog")->property("checked").toBool());
    EXPECT_TRUE(shown(item(window, "syncHint")));

    ASSERT_TRUE(click(item(window, "defaultAction-reminder")));
    EXPECT_TRUE(waitFor([&] { return prefs.getString(PreferenceKey::defaultAction) == "reminder"; }));
    EXPECT_TRUE(waitFor([&] { return item(window, "defaultAction-reminder")->property("checked").toBool(); }));
    // The choices exclude each other, so the earlier one must have lost its mark.
    EXPECT_FALSE(item(window, "defaultAction-auto")->property("checked").toBool());

    ASSERT_TRUE(click(item(window, "appendToDailyLog")));
    // Compared with false because the value is optional: a preference that was never written must
    // not pass for one switched off.
    EXPECT_TRUE(waitFor([&] { return prefs.getBool(PreferenceKey::appendToDailyLog) == false; }));

    auto* scroller = item(window, "scroller");
    ASSERT_TRUE(scroller);
    QQuickItem* local = item(window, "saveNotesTo-local");
    const QQuickItem* form = scroller->property("contentItem").value<QQuickItem*>();
    // The click goes to a real position on the screen, so the control has to be scrolled into view
    // first. It lands 100 pixels below the top: a control at 900 gives an offset of 800.
    scroller->setProperty("contentY", local->mapToItem(form, QPointF(0, 0)).y() - 100);
    ASSERT_TRUE(click(local));
    EXPECT_TRUE(waitFor([&] { return prefs.getString(PreferenceKey::saveNotesTo) == "local"; }));
    EXPECT_TRUE(waitFor([&] { return !shown(item(window, "syncHint")); })) << "the hint goes with the choice";

    // The hour for reminders without a time: 9:00 AM until chosen; from the keyboard, two hours on.
    prefs.remove(PreferenceKey::dateOnlyReminderHour);
    QQuickItem* hour = item(window, "dateOnlyReminderHour");
    ASSERT_TRUE(hour);
    EXPECT_EQ(hour->property("displayText").toString(), "9:00 AM");
    scroller->setProperty("contentY", hour->mapToItem(form, QPointF(0, 0)).y() - 100);
    hour->forceActiveFocus();
    // The keys below go to the focused item, so this waits until the hour has the focus.
    ASSERT_TRUE(waitFor([&] { return hour->hasActiveFocus(); }));
    // Space opens the list, each Down moves one hour on from 9, and Return takes 11.
    ASSERT_TRUE(rig().key("space"));
    ASSERT_TRUE(rig().key("Down"));
    ASSERT_TRUE(rig().key("Down"));
    ASSERT_TRUE(rig().key("Return"));
    EXPECT_TRUE(waitFor([&] { return prefs.getInt(PreferenceKey::dateOnlyReminderHour) == 11; }));
    EXPECT_TRUE(waitFor([&] { return hour->property("displayText").toString() == "11:00 AM"; }));
    prefs.remove(PreferenceKey::dateOnlyReminderHour);

    // A folder that cannot be written is refused with a message; the one in use stays.
    const QString before = text(item(window, "notesFolder"));
    QQuickItem* field = item(window, "notesFolder");
    // The folder field is near the end of the form, so this scrolls all the way down.
    scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
    ASSERT_TRUE(click(field));
    ASSERT_TRUE(waitFor([&] { return field->hasActiveFocus(); }));
    // Selects the old path, so that what is typed replaces it instead of being added to it.
    ASSERT_TRUE(rig().key("ctrl+a"));
    // The kernel's /proc does not let anybody create a directory, not even root, so the refusal
    // does not depend on the user running the test.
    ASSERT_TRUE(rig().type("/proc/jotwing-notes"));
    ASSERT_TRUE(rig().key("Return"));
    ASSERT_TRUE(waitFor([&] { return shown(item(window, "folderMessage")); }));
    EXPECT_FALSE(text(item(window, "folderMessage")).isEmpty());
    // Nothing was stored at all, and the folder worked out from the preferences is still the
    // earlier one.
    EXPECT_EQ(rig().root->settingsServices().preferences.getString(PreferenceKey::notesFolderPath), std::nullopt);
    EXPECT_EQ(QString::fromStdString(NotesFolderLocation(prefs, rig().root->files).current().string()), before);

    // A writable one is taken.
    const QString chosen = QString::fromStdString((rig().home.path() / "Vault").string());
    // The field kept the focus after the refusal, so it can be corrected without another click.
    ASSERT_TRUE(rig().key("ctrl+a"));
    ASSERT_TRUE(rig().type(chosen));
    ASSERT_TRUE(rig().key("Return"));
    EXPECT_TRUE(waitFor([&] { return prefs.getString(PreferenceKey::notesFolderPath) == chosen.toStdString(); }));
    EXPECT_TRUE(waitFor([&] { return !shown(item(window, "folderMessage")); }));
    // Later tests use the same preferences and should find the default folder again.
    prefs.remove(PreferenceKey::notesFolderPath);
}

TEST_F(AppWindows, TabMovesThroughTheSettingsControlsInOrder) {
    rig().windows->openSettings();
    QQuickWindow* window = rig().waitForWindow("Jotwing Settings");
    ASSERT_TRUE(window);
    std::vector<std::string> visited;
    // One press for each of the 16 names expected below.
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(rig().key("Tab"));
        QQuickItem* focus = nullptr;
        ASSERT_TRUE(waitFor([&] {
            focus = window->activeFocusItem();
            // Waits until the focus has left the item visited last. Names are enough to tell,
            // since two neighbours never share one, although the recorders' names come twice.
            return focus && (visited.empty() || focus->objectName().toStdString() != visited.back());
        }));
        visited.push_back(focus->objectName().toStdString());
    }
    // The first four names are the buttons of the two recorders, one pair after the other.
    const std::vector<std::string> expected{"recorderButton", "resetButton",        "recorderButton",
                                            "resetButton",    "defaultAction-auto", "defaultAction-note",
                                            "defaultAction-reminder", "appendToDailyLog", "saveNotesTo-local",
                                            "saveNotesTo-apple-notes", "saveRemindersTo", "dateOnlyReminderHour", "speechModel", "startAtLogin",
                                            "notesFolder", "chooseFolder"};
    EXPECT_EQ(visited, expected);
}

// ---- notes browser

TEST_F(AppWindows, TheNotesBrowserSearchesCopiesAndDeletes) {
    // Added before the window opens, so that its first load includes them.
    rig().addNotes({"Buy milk on the way home", "Call the dentist", "Ideas for the garden"});
    rig().windows->openNotesViewer();
    QQuickWindow* window = rig().waitForWindow("Jotwing - All Notes");
    ASSERT_TRUE(window);
    QQuickItem* list = item(window, "notesList");
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() >= 3; }));
    // Earlier tests may have left notes, so later counts are measured against this number and not
    // against three.
    const int all = list->property("count").toInt();
    EXPECT_EQ(text(item(window, "count")), QString::number(all) + " notes");

    ASSERT_TRUE(waitFor([&] { return item(window, "searchField")->hasActiveFocus(); })) << "the search has the focus";
    // Typed in capitals to show that the search ignores case: the note says "milk".
    ASSERT_TRUE(rig().type("MILK"));
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 1; }));
    EXPECT_EQ(text(item(window, "count")), "1 note");

    // Copy, from the row's menu.
    QQuickItem* row = nullptr;
    // The list creates its rows some time after the count has changed, so the row is looked up
    // until it is there. Rows are visual children of the list's content item and are told apart by
    // their text.
    ASSERT_TRUE(waitFor([&] {
        for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems())
            if (child->property("noteText").toString() == "Buy milk on the way home") row = child;
        return row != nullptr;
    }));
    // Button 3 is the right mouse button.
    ASSERT_TRUE(click(row, 3));
    QQuickItem* copy = nullptr;
    // The entry can exist before the menu is open, so finding it is not enough: a click needs it
    // on the screen.
    ASSERT_TRUE(waitFor([&] { return (copy = item(window, "menuItem-Copy")) && copy->isVisible(); }));
    ASSERT_TRUE(click(copy));
    EXPECT_TRUE(waitFor([] { return QGuiApplication::clipboard()->text() == "Buy milk on the way home"; }));

    // Delete, from the keyboard: Down to the row, the menu key, Down to "Delete", Return.
    ASSERT_TRUE(click(item(window, "searchField")));
    // Down leaves the search field for the first row, which is the only match.
    ASSERT_TRUE(rig().key("Down Menu"));
    QQuickItem* remove = nullptr;
    ASSERT_TRUE(waitFor([&] { return (remove = item(window, "menuItem-Delete")) && remove->isVisible(); }));
    // Opened with the menu key, the menu does not start on "Delete", so the entry has to be
    // reached with Down before Return.
    ASSERT_TRUE(rig().key("Down Down Return"));
    // The search text is still there, so the list is empty although other notes remain. That is
    // why the empty state speaks of results.
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 0 && shown(item(window, "emptyState")); }));
    EXPECT_EQ(text(item(window, "emptyTitle")), "No results found");
    EXPECT_EQ(text(item(window, "emptyHint")), "Try a different search term");
    EXPECT_EQ(text(item(window, "count")), "0 notes");

    // Cleared, the search shows the rest.
    ASSERT_TRUE(click(item(window, "searchField")));
    ASSERT_TRUE(rig().key("ctrl+a BackSpace"));
    // One less than at the start, since the deleted note must not come back when the filter goes.
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == all - 1; }));
    // A new engine reads the store itself, which shows that the note was deleted there and not
    // just taken off the list.
    auto engine = rig().root->makeNotesEngine();
    EXPECT_EQ(engine->viewContext()->fetchAll().notes.size(), static_cast<std::size_t>(all - 1));
}

TEST_F(AppWindows, ANoteDeletedElsewhereIsReportedAndTheListRefreshed) {
    rig().addNotes({"A note about to vanish"});
    rig().windows->openNotesViewer();
    QQuickWindow* window = rig().waitForWindow("Jotwing - All Notes");
    ASSERT_TRUE(window);
    QQuickItem* list = item(window, "notesList");
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() >= 1; }));
    // Counted before the other deletion, because the open window still shows the note afterwards.
    const int before = list->property("count").toInt();
    // Another window (or process) deletes the newest note first.
    auto other = rig().root->makeNotesEngine();
    // The note just added is the newest, and the window's first row, which Down selects below, has
    // to be the same one for the two deletions to meet.
    auto notes = other->viewContext()->fetchNewest(1).notes;
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_TRUE(other->deleteNote(notes.front()));
    ASSERT_TRUE(click(item(window, "searchField")));
    // The row is still in the list, so the window asks about it as usual. Only the confirmed
    // deletion finds that the note is gone.
    ASSERT_TRUE(rig().key("Down Delete"));
    QQuickItem* remove = nullptr;
    ASSERT_TRUE(waitFor([&] { return (remove = item(window, "menuItem-Delete")) && remove->isVisible(); }));
    ASSERT_TRUE(rig().key("Return"));
    ASSERT_TRUE(waitFor([&] { return shown(item(window, "notice")); }));
    EXPECT_EQ(text(item(window, "notice")), "This note was already deleted elsewhere. The list has been refreshed.");
    // One row less, though this window deleted nothing itself: the refresh dropped the note.
    EXPECT_TRUE(waitFor([&] { return list->property("count").toInt() == before - 1; }));
}

TEST_F(AppWindows, TheDeleteKeyAsksAsTheMenuDoesBeforeANoteGoes) {
    rig().addNotes({"Keep this unless asked twice"});
    rig().windows->openNotesViewer();
    QQuickWindow* window = rig().waitForWindow("Jotwing - All Notes");
    ASSERT_TRUE(window);
    QQuickItem* list = item(window, "notesList");
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() >= 1; }));
    const int before = list->property("count").toInt();
    // Starts from the search field, so that Down leads to the first row.
    ASSERT_TRUE(click(item(window, "searchField")));

    // Delete opens the row's menu on "Delete"; Escape keeps the note.
    ASSERT_TRUE(rig().key("Down Delete"));
    QQuickItem* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = item(window, "menuItem-Delete")) && menu->isVisible(); }));
    // The highlight matters because Return follows directly in the second half, without a Down.
    EXPECT_TRUE(menu->property("highlighted").toBool()) << "Return would choose Delete";
    ASSERT_TRUE(rig().key("Escape"));
    // The entry is hidden, not destroyed, so the same pointer serves again when the menu reopens.
    ASSERT_TRUE(waitFor([&] { return !menu->isVisible(); }));
    EXPECT_EQ(list->property("count").toInt(), before) << "nothing deleted without the answer";
    EXPECT_TRUE(window->isVisible()) << "Escape closed the menu, not the window";

    // Delete, then Return: it goes.
    ASSERT_TRUE(rig().key("Delete"));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    ASSERT_TRUE(rig().key("Return"));
    EXPECT_TRUE(waitFor([&] { return list->property("count").toInt() == before - 1; }));
}

// ---- reminders browser

TEST_F(AppWindows, TheRemindersBrowserMarksAReminderComplete) {
    // A store of the test's own on the same files as the application's, used to prepare the data
    // and to check the result.
    SqliteReminderStore store(rig().root->files, rig().root->log);
    const auto existing = ReminderEngine::findInbox(store.reminderLists());
    // Takes the inbox that is already there, as an earlier test may have made it, and otherwise
    // creates one in the source of the default list. A second inbox could leave the browser
    // showing a different list from the one filled here.
    ReminderList inbox = existing.value_or(ReminderList{"", std::string(ReminderEngine::inboxTitle), std::nullopt});
    if (!existing) {
        if (auto defaultList = store.defaultListForNewReminders()) inbox.source = defaultList->source;
        ASSERT_TRUE(store.saveList(inbox));
    }
    Reminder first;
    first.title = "Call mom";
    first.notes = "About the weekend";
    first.listIdentifier = inbox.identifier;
    // A date long past, so the reminder is overdue on whatever day the test runs.
    first.dueDateComponents = DueDateComponents{2020, 1, 2, 9, 0};
    // Has neither a title nor a due date: it must appear as "Untitled" and can never be overdue.
    Reminder second;
    second.listIdentifier = inbox.identifier;
    ASSERT_TRUE(store.saveReminder(first));
    ASSERT_TRUE(store.saveReminder(second));

    rig().windows->openRemindersViewer();
    QQuickWindow* window = rig().waitForWindow("Jotwing - Reminders");
    ASSERT_TRUE(window);
    QQuickItem* list = item(window, "remindersList");
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() >= 2; }));
    // Includes what earlier tests left active, so the checks below expect one less than this
    // number.
    const int before = list->property("count").toInt();
    EXPECT_EQ(text(item(window, "count")), QString::number(before) + " active");
    QQuickItem* row = nullptr;
    QQuickItem* untitled = nullptr;
    // Both rows must be found in the list before their properties are compared.
    ASSERT_TRUE(waitFor([&] {
        for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (child->property("title").toString() == "Call mom") row = child;
            if (child->property("title").toString() == "Untitled") untitled = child;
        }
        return row && untitled;
    }));
    EXPECT_TRUE(row->property("overdue").toBool());
    EXPECT_FALSE(untitled->property("overdue").toBool());

    ASSERT_TRUE(click(row, 3));
    QQuickItem* complete = nullptr;
    // The entry's object name is the prefix with the visible label, including its space.
    ASSERT_TRUE(waitFor([&] { return (complete = item(window, "menuItem-Mark Complete")) && complete->isVisible(); }));
    ASSERT_TRUE(click(complete));
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == before - 1; }));
    EXPECT_EQ(text(item(window, "count")), QString::number(before - 1) + " active");
    // Completing removes the row just as deleting would, so only the stored reminder can show
    // which of the two happened.
    const auto stored = store.reminderWithIdentifier(first.identifier);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isCompleted) << "completed, not deleted";
}

TEST_F(AppWindows, AClickOnTheCircleCompletesTheReminder) {
    SqliteReminderStore store(rig().root->files, rig().root->log);
    const auto existing = ReminderEngine::findInbox(store.reminderLists());
    ReminderList inbox = existing.value_or(ReminderList{"", std::string(ReminderEngine::inboxTitle), std::nullopt});
    if (!existing) {
        if (auto defaultList = store.defaultListForNewReminders()) inbox.source = defaultList->source;
        ASSERT_TRUE(store.saveList(inbox));
    }
    Reminder reminder;
    // The line break tests a title of two lines. The row is found by how its title starts, so it
    // does not matter how the rest is shown.
    reminder.title = "Water the plants\nthe ones on the balcony too";
    reminder.listIdentifier = inbox.identifier;
    ASSERT_TRUE(store.saveReminder(reminder));

    rig().windows->openRemindersViewer();
    QQuickWindow* window = rig().waitForWindow("Jotwing - Reminders");
    ASSERT_TRUE(window);
    QQuickItem* list = item(window, "remindersList");
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems())
            if (child->property("title").toString().startsWith("Water the plants")) row = child;
        return row != nullptr;
    }));
    // Read after the row was found, when the list has surely been loaded.
    const int before = list->property("count").toInt();
    // Searched below this row, since the name belongs to the circle of a row and not to one item
    // in the window.
    QQuickItem* circle = row->findChild<QQuickItem*>(QStringLiteral("completionCircle"));
    ASSERT_TRUE(circle);
    ASSERT_TRUE(click(circle));
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == before - 1; }));
    const auto stored = store.reminderWithIdentifier(reminder.identifier);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isCompleted);
}

// ---- tutorial

TEST_F(AppWindows, TheTutorialIsFinishedFromTheKeyboardAndRemembered) {
    auto& prefs = rig().root->preferences;
    // An earlier run of the tutorial may have stored it, and the checks below need it unset.
    prefs.remove(PreferenceKey::hasCompletedOnboarding);
    int completed = 0;
    // The completion counts its calls, so that one that comes early or twice is noticed.
    rig().windows->showOnboarding([&] {
        // The preference is stored before the completion runs.
        EXPECT_EQ(rig().root->preferences.getBool(PreferenceKey::hasCompletedOnboarding), true);
        ++completed;
    });
    QQuickWindow* window = rig().waitForWindow("Welcome to Jotwing");
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitFor([&] { return window->isActive(); }));
    QQuickItem* back = item(window, "backButton");
    EXPECT_FALSE(shown(back)) << "no Back on the first page";
    // The last page is "You're All Set!", or "Almost Set" where something is missing.
    const char* titles[] = {"Your Magic Hotkey", "Grant Permissions", "You're All Set!|Almost Set"};
    // The object behind the pages. The test reads the current page's title, key caps and
    // description from it.
    QObject* view = qvariant_cast<QObject*>(window->property("view"));
    for (const char* title : titles) {
        // Three presses lead to the second, third and fourth page. A fourth, after the loop,
        // finishes the tutorial.
        ASSERT_TRUE(rig().key("Return"));
        // A bar separates the titles that are accepted: the last entry splits into two, the others
        // stay as they are.
        ASSERT_TRUE(waitFor([&] { return QString(title).split('|').contains(view->property("title").toString()); }))
            << title << " / shown: " << view->property("title").toString().toStdString();
        EXPECT_TRUE(shown(back)) << title;
        // Key caps belong to the hotkey page and permission rows to the permissions page, so each
        // must be hidden on the other pages.
        EXPECT_EQ(shown(item(window, "keyCaps")), std::string(title) == "Your Magic Hotkey") << title;
        EXPECT_EQ(shown(item(window, "permissionRows")), std::string(title) == "Grant Permissions") << title;
        if (std::string(title) != "Your Magic Hotkey") continue;
        // The hotkey the user has, followed as it changes while the tutorial is open.
        auto& stored = rig().root->preferences;
        EXPECT_EQ(view->property("keyCaps").toStringList(), (QStringList{"Alt", "X"}));
        // Both values are optional and kept as such, so that an unset preference can be put back
        // as unset.
        const auto key = stored.getInt(PreferenceKey::hotkeyKeyCode);
        const auto flags = stored.getInt(PreferenceKey::hotkeyModifierFlags);
        stored.setInt(PreferenceKey::hotkeyKeyCode, 40);
        stored.setInt(PreferenceKey::hotkeyModifierFlags, StoredModifier::control | StoredModifier::shift);
        // Posted once both values are stored, so that whoever listens reads the new key together
        // with its new modifiers.
        rig().root->notifications.post(NotificationName::hotkeyChanged);
        EXPECT_TRUE(waitFor([&] { return view->property("keyCaps").toStringList() == QStringList{"Ctrl", "Shift", "K"}; }));
        EXPECT_TRUE(view->property("description").toString().startsWith("Press Ctrl+Shift+K from anywhere"));
        // Puts the user's hotkey back, by removing it where nothing was stored. The second post
        // lets the open tutorial and other listeners follow.
        if (key) stored.setInt(PreferenceKey::hotkeyKeyCode, *key);
        else stored.remove(PreferenceKey::hotkeyKeyCode);
        if (flags) stored.setInt(PreferenceKey::hotkeyModifierFlags, *flags);
        else stored.remove(PreferenceKey::hotkeyModifierFlags);
        rig().root->notifications.post(NotificationName::hotkeyChanged);
    }
    // Reaching the last page is not finishing: until its button is pressed, nothing has been
    // called or stored.
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(prefs.getBool(PreferenceKey::hasCompletedOnboarding), std::nullopt);
    ASSERT_TRUE(rig().key("Return")); // "Start Capturing"
    EXPECT_TRUE(waitFor([&] { return rig().windows->openWindows().isEmpty(); })) << "closed after the last page";
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(prefs.getBool(PreferenceKey::hasCompletedOnboarding), true);
}

TEST_F(AppWindows, ClosingTheTutorialEarlyLeavesItForTheNextStart) {
    auto& prefs = rig().root->preferences;
    prefs.remove(PreferenceKey::hasCompletedOnboarding);
    // Fails the test if the completion is called at any time, including while the window closes.
    rig().windows->showOnboarding([] { ADD_FAILURE() << "not finished"; });
    QQuickWindow* window = rig().waitForWindow("Welcome to Jotwing");
    ASSERT_TRUE(window);
    ASSERT_TRUE(click(item(window, "primaryButton")));
    QObject* view = qvariant_cast<QObject*>(window->property("view"));
    // Steps count from 0, so the button leads to 1 and Back returns to 0.
    ASSERT_TRUE(waitFor([&] { return view->property("currentStep").toInt() == 1; }));
    ASSERT_TRUE(click(item(window, "backButton")));
    ASSERT_TRUE(waitFor([&] { return view->property("currentStep").toInt() == 0; }));
    window->close();
    ASSERT_TRUE(waitFor([&] { return rig().windows->openWindows().isEmpty(); }));
    // Unset rather than false: closing early writes nothing.
    EXPECT_EQ(prefs.getBool(PreferenceKey::hasCompletedOnboarding), std::nullopt);
}

} // namespace
} // namespace jotwing
