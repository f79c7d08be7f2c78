/*
 * Tests the tray icon and its menu on a private X display and D-Bus session, set up once for the
 * program. For each test the fixture builds a DesktopAppearance, a QtTray that uses it, and one
 * item; MenuItem models go in through setMenu and are checked on the resulting QMenu. Trays,
 * colour hints, the portal's colour scheme and xdotool input act from outside, so the tests
 * process events until the effect shows. The last test checks the glyph colour rules on plain
 * values.
 */
#include "support/fakes/captured_log.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/harness/child_process.h"
#include "support/harness/private_dbus_session.h"
#include "support/harness/session_services.h"
#include "support/harness/xvfb_session.h"
#include "ui/desktop_appearance.h"
#include "ui/qt_tray.h"

#include <QApplication>
#include <QKeySequence>
#include <QTimer>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace jotwing {
namespace {

using test::ChildProcess;
using test::processEventsUntil;

// A private display and bus for the whole program (Qt binds to both once), with the settings
// portal reporting a light desktop, and no tray of any kind until a test starts one.
class DesktopEnvironment final : public ::testing::Environment {
public:
    // The display and the bus must be up before QApplication is built, since Qt connects to them
    // then.
    void SetUp() override {
        ::unsetenv("XDG_CURRENT_DESKTOP");
        xvfb = std::make_unique<test::XvfbSession>();
        bus = std::make_unique<test::PrivateDbusSession>();
        // Returning early leaves `app` null, which the fixture takes as the sign to skip.
        if (!xvfb->started() || !bus->started()) return;
        services = std::make_unique<test::SessionServices>(test::SessionServices::Options{false, "light"});
        // Static because QApplication keeps using argc and argv after SetUp has returned.
        static int argc = 1;
        static char name[] = "qt_status_bar_test";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        // Reverse order of creation: the application has to let go of the display and the bus
        // while both still run.
        app.reset();
        services.reset();
        bus.reset();
        xvfb.reset();
    }
    // Static, so that the fixture can reach these without the environment object, which GoogleTest
    // owns and deletes.
    static inline std::unique_ptr<test::XvfbSession> xvfb;
    static inline std::unique_ptr<test::PrivateDbusSession> bus;
    static inline std::unique_ptr<test::SessionServices> services;
    static inline std::unique_ptr<QApplication> app;
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// Goes through the shell, so builtins such as `command -v` work. Output is dropped, and only exit
// status 0 counts as success.
bool runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Without an action the item gets an empty lambda, so there is still something to call.
MenuItem entry(const std::string& title, std::function<void()> action = [] {}) {
    MenuItem item;
    item.title = title;
    item.action = std::move(action);
    return item;
}

class QtStatusBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also skips the test body, but TearDown still runs; its resets then meet null
        // pointers and do nothing.
        if (!DesktopEnvironment::app) GTEST_SKIP() << "no Xvfb or dbus-daemon";
        ASSERT_TRUE(DesktopEnvironment::services->started()) << DesktopEnvironment::services->error();
        appearance = std::make_unique<DesktopAppearance>();
        bar = std::make_unique<QtTray>(log, *appearance);
        item = bar->makeItem();
        // A view of the object `item` owns, valid until item.reset(). The cast relies on QtTray
        // making items of type QtTrayItem.
        qtItem = static_cast<QtTrayItem*>(item.get());
    }
    void TearDown() override {
        // Item, tray, appearance: the tray was given a reference to the appearance and so must go
        // first.
        item.reset();
        bar.reset();
        appearance.reset();
        QApplication::processEvents();
    }

    QMenu* menu() const { return qtItem->menu(); }

    // Opens the menu as a click on the icon does, and waits until it is on screen.
    void openMenu() {
        // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
        menu()->popup(QPoint(200, 150));
        ASSERT_TRUE(processEventsUntil([&] { return menu()->isVisible(); }));
        // Qt grabs the pointer and keyboard for a popup once it is mapped.
        ASSERT_TRUE(processEventsUntil([&] { return QApplication::activePopupWidget() == menu(); }));
        QApplication::processEvents();
    }

    // Searches one level only, the top menu when `in` is null, and compares with Qt's text, where
    // an ampersand is doubled. The first match wins; null means there is none.
    QAction* action(const QString& text, QMenu* in = nullptr) const {
        for (QAction* a : (in ? in : menu())->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

    // A real click of the X server's pointer on `a`.
    void click(QAction* a) {
        // xdotool wants screen coordinates, while actionGeometry is relative to the menu. With the
        // menu's corner at (200, 150), an item centred at (40, 30) is clicked at (240, 180).
        const QPoint at = menu()->mapToGlobal(menu()->actionGeometry(a).center());
        ASSERT_TRUE(runs("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y())));
        // Lets the menu handle the pointer's arrival before the button is pressed.
        QApplication::processEvents();
        ASSERT_TRUE(runs("xdotool click 1"));
    }

    // Declared first and so destroyed last, after everything that was built in SetUp.
    test::CapturedLog log;
    std::unique_ptr<DesktopAppearance> appearance;
    std::unique_ptr<QtTray> bar;
    std::unique_ptr<TrayItem> item;
    QtTrayItem* qtItem = nullptr;
};

TEST_F(QtStatusBarTest, WithoutATrayTheItemWaitsAndTheLogSaysWhy) {
    EXPECT_FALSE(bar->isAvailable());
    EXPECT_FALSE(item->isShown());
    EXPECT_FALSE(bar->usesStatusNotifierHost());
    // Building the tray and an item together must give one warning, not one each.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "⚠️ No system tray to show the Jotwing icon in (no StatusNotifierItem host on the session bus and no "
              "XEmbed tray manager on the X display) - Jotwing keeps running, its hotkeys work, and the icon appears "
              "when a tray does");
    EXPECT_EQ(log.entries()[0].level, LogLevel::warning) << "Jotwing keeps running";
    EXPECT_TRUE(qtItem->trayIcon()->isVisible()) << "asked to show, so that it appears with a tray";
}

TEST_F(QtStatusBarTest, TheMenuModelBecomesTheMenu) {
    MenuItem notes = entry("View Notes...");
    notes.keyEquivalent = "n";
    MenuItem settings = entry("Settings...");
    settings.keyEquivalent = ",";
    MenuItem shifted = entry("Shifted");
    // Upper case stands for Shift: "Q" becomes Ctrl+Shift+Q, whereas "n" becomes plain Ctrl+N.
    shifted.keyEquivalent = "Q";
    MenuItem disabled = entry("✅ All Permissions Granted");
    disabled.enabled = false;
    MenuItem tipped = entry("✅ Global Hotkey");
    tipped.toolTip = "Hotkey works from any app";
    MenuItem twoLines = entry("⚠️ Voice Capture");
    twoLines.attributedTitle = TwoLineTitle{"⚠️ Voice Capture", "    Click to enable"};
    MenuItem permissions;
    permissions.title = "Permissions";
    permissions.submenu = {disabled, MenuItem::separator(), tipped, twoLines};
    item->setMenu({entry("Notes & Reminders"), MenuItem::separator(), permissions, notes, settings, shifted});

    const auto actions = menu()->actions();
    // Separators count as actions, so the indexes below follow the model: 1 is the separator, 2
    // the submenu, 3 the notes entry.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Notes && Reminders")) << "an ampersand is no mnemonic";
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[3]->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+N"));
    EXPECT_EQ(actions[4]->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(actions[5]->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Shift+Q"));

    QMenu* sub = actions[2]->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->title(), QStringLiteral("Permissions"));
    const auto subActions = sub->actions();
    ASSERT_EQ(subActions.size(), 4);
    EXPECT_FALSE(subActions[0]->isEnabled());
    EXPECT_TRUE(subActions[1]->isSeparator());
    EXPECT_EQ(subActions[2]->toolTip(), QStringLiteral("Hotkey works from any app"));
    // The cast gives null if the two-line entry became an ordinary action instead of one with a
    // widget.
    auto* twoLineAction = qobject_cast<QWidgetAction*>(subActions[3]);
    ASSERT_NE(twoLineAction, nullptr);
    EXPECT_EQ(twoLineAction->text(), QStringLiteral("⚠️ Voice Capture")) << "the plain title stays set";

    // Shown, the two-line item is taller than its one-line neighbour.
    sub->popup(QPoint(50, 50));
    ASSERT_TRUE(processEventsUntil([&] { return sub->isVisible(); }));
    // Half as tall again at least: beside a neighbour of 20 pixels, the two-line item must be
    // taller than 30.
    EXPECT_GT(sub->actionGeometry(subActions[3]).height(), sub->actionGeometry(subActions[2]).height() * 3 / 2);
    sub->hide();
}

TEST_F(QtStatusBarTest, EveryOpeningAsksForAFreshMenuBeforeItShows) {
    int opened = 0;
    // The callback replaces the menu from inside the notification, so setMenu has to work while
    // the menu is about to show.
    item->setMenuAboutToShow([&] {
        ++opened;
        item->setMenu({entry("Opened " + std::to_string(opened)), entry("Quit")});
    });
    // This title would turn up in shownTitles if the refresh came only after the menu had
    // appeared.
    item->setMenu({entry("Stale")});
    // What the menu holds at the moment it appears.
    QStringList shownTitles;
    struct ShowWatch : QObject {
        QStringList* out;
        // The filter sees the Show event before the menu does and notes the titles at that moment.
        // Returning false passes the event on. The cast holds because the filter is installed on a
        // menu only.
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show) {
                out->clear();
                for (QAction* a : static_cast<QMenu*>(o)->actions()) out->append(a->text());
            }
            return false;
        }
    } watch;
    watch.out = &shownTitles;
    menu()->installEventFilter(&watch);

    // The second round shows that the callback runs again for a later opening: it must show
    // "Opened 2", not the menu left from round 1.
    for (int round = 1; round <= 2; ++round) {
        openMenu();
        EXPECT_EQ(opened, round);
        EXPECT_EQ(shownTitles, (QStringList{QStringLiteral("Opened %1").arg(round), QStringLiteral("Quit")}));
        menu()->hide();
        QApplication::processEvents();
    }
    menu()->removeEventFilter(&watch);
}

TEST_F(QtStatusBarTest, AClickRunsTheActionOnceTheMenuHasClosed) {
    if (!runs("command -v xdotool")) GTEST_SKIP() << "xdotool is not installed";
    int runsOfAction = 0;
    // Starts as true, so the check passes only if the action ran and found the menu closed at that
    // moment.
    bool menuWasOpen = true;
    item->setMenu({entry("First"), entry("Second", [&] {
                       ++runsOfAction;
                       menuWasOpen = menu()->isVisible();
                   })});
    openMenu();
    click(action(QStringLiteral("Second")));
    ASSERT_TRUE(processEventsUntil([&] { return runsOfAction > 0; }));
    EXPECT_EQ(runsOfAction, 1);
    EXPECT_FALSE(menuWasOpen);
}

TEST_F(QtStatusBarTest, KeysWorkWhileTheMenuIsOpen) {
    if (!runs("command -v xdotool")) GTEST_SKIP() << "xdotool is not installed";
    std::vector<std::string> chosen;
    MenuItem notes = entry("View Notes...", [&] { chosen.push_back("notes"); });
    notes.keyEquivalent = "n";
    MenuItem voice = entry("⚠️ Voice Capture", [&] { chosen.push_back("voice"); });
    voice.attributedTitle = TwoLineTitle{"⚠️ Voice Capture", "    Click to enable"};
    item->setMenu({entry("Capture", [&] { chosen.push_back("capture"); }), voice, notes});

    // The key equivalent, with Ctrl for the platform's Command key.
    openMenu();
    ASSERT_TRUE(runs("xdotool key ctrl+n"));
    ASSERT_TRUE(processEventsUntil([&] { return !chosen.empty(); }));
    // Comparing the whole list also shows that no other entry was triggered by the key.
    EXPECT_EQ(chosen, (std::vector<std::string>{"notes"}));
    EXPECT_TRUE(processEventsUntil([&] { return !menu()->isVisible(); })) << "the menu closes as after a click";

    // The arrow keys reach the two-line item like any other.
    openMenu();
    // Nothing is selected at first: one Down reaches "Capture", the second "Voice Capture", and
    // Return chooses it.
    ASSERT_TRUE(runs("xdotool key Down Down Return"));
    ASSERT_TRUE(processEventsUntil([&] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen.back(), "voice");
}

TEST_F(QtStatusBarTest, AnActionMayReplaceTheMenuAndAnOpenMenuFollowsChanges) {
    if (!runs("command -v xdotool")) GTEST_SKIP() << "xdotool is not installed";
    bool replaced = false;
    item->setMenu({entry("Replace", [&] {
        // The entry is replaced while its own action is running. The lambda uses its captures
        // again on the next line, so it must stay alive until it returns.
        item->setMenu({entry("Replaced"), entry("Again")});
        replaced = true;
    })});
    openMenu();
    click(action(QStringLiteral("Replace")));
    ASSERT_TRUE(processEventsUntil([&] { return replaced; }));
    QApplication::processEvents();
    ASSERT_EQ(menu()->actions().size(), 2);
    EXPECT_EQ(menu()->actions()[0]->text(), QStringLiteral("Replaced"));

    // A rebuild while the menu is open (the permission check does that) shows at once.
    openMenu();
    item->setMenu({entry("One"), entry("Two"), entry("Three")});
    QApplication::processEvents();
    EXPECT_TRUE(menu()->isVisible());
    EXPECT_EQ(menu()->actions().size(), 3);
    // A height above zero shows that the new third entry was laid out in the open menu, not merely
    // added to its list.
    EXPECT_GT(menu()->actionGeometry(menu()->actions()[2]).height(), 0);
    menu()->hide();
}

TEST_F(QtStatusBarTest, AnUnknownSymbolIsLoggedAndTheBoltStays) {
    // Removes the warning about the absent tray from SetUp, so that the error is the only line
    // left.
    log.clear();
    const QImage before = qtItem->trayIcon()->icon().pixmap(24).toImage();
    item->setImage("star.fill", "Jotwing");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"❌ Unknown tray icon symbol \"star.fill\" - keeping the icon as it is"}));
    EXPECT_EQ(log.entries()[0].level, LogLevel::error);
    EXPECT_EQ(qtItem->trayIcon()->icon().pixmap(24).toImage(), before);
    EXPECT_EQ(qtItem->trayIcon()->toolTip(), QStringLiteral("Jotwing"));
}

// Samples the middle of the 24-pixel icon, so the tests depend on the glyph covering that point.
QColor glyphCentre(const QSystemTrayIcon& tray) {
    return tray.icon().pixmap(24).toImage().pixelColor(12, 12);
}

TEST_F(QtStatusBarTest, AnXEmbedTrayThatComesLaterShowsTheIconInItsColours) {
    if (!runs("command -v trayer")) GTEST_SKIP() << "trayer is not installed";
    // Lightness runs from 0 to 255. The tint 0x202020 has 32 and calls for a glyph above 128;
    // 0xf0f0f0 has 240 and calls for one that is not.
    struct Case {
        const char* tint;
        bool lightGlyph;
    } cases[] = {{"0x202020", true}, {"0xf0f0f0", false}};
    for (const auto& c : cases) {
        // Without this, the second round's waits would be met by messages left from the first.
        log.clear();
        {
            // The tray lives only as long as this scope; the wait after it relies on trayer having
            // ended.
            ChildProcess trayer({{"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                  "28", "--transparent", "true", "--alpha", "0", "--tint", c.tint},
                                 {}});
            ASSERT_TRUE(trayer.started()) << trayer.error();
            ASSERT_TRUE(processEventsUntil([&] { return log.contains("✅ System tray found - the Jotwing icon is shown"); }))
                << trayer.transcript();
            EXPECT_TRUE(item->isShown());
            EXPECT_TRUE(bar->isAvailable());
            // The glyph takes the colour that stands out on the tray's background.
            EXPECT_TRUE(processEventsUntil([&] {
                return (glyphCentre(*qtItem->trayIcon()).lightness() > 128) == c.lightGlyph;
            })) << c.tint;
        }
        EXPECT_TRUE(processEventsUntil(
            [&] { return log.hasWarning("The system tray went away - the Jotwing icon returns when a tray does"); }));
        EXPECT_FALSE(item->isShown());
    }
}

// A stand-in XEmbed tray manager with the colour hint, on a connection of its own.
class HintingTrayManager {
public:
    HintingTrayManager() {
        int screenNumber = 0;
        c_ = xcb_connect(nullptr, &screenNumber);
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        // xcb gives the default screen as a number, and the iterator has to be stepped to it to
        // find that screen's root window.
        for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
        root_ = it.data->root;
        // The selection is named after the screen: screen 0 gives _NET_SYSTEM_TRAY_S0.
        selection_ = atom("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
        colors_ = atom("_NET_SYSTEM_TRAY_COLORS");
        window_ = xcb_generate_id(c_);
        // The window is not mapped. It serves as the owner of the selection and as the holder of
        // the colour property.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          it.data->root_visual, 0, nullptr);
    }
    ~HintingTrayManager() {
        // Destroying the owner window makes the X server release the selection, which is how
        // clients can tell that the tray is gone.
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
        xcb_disconnect(c_);
    }
    void setForeground(uint16_t r, uint16_t g, uint16_t b) {
        // Four RGB triples with 16 bits per channel, each sent as a 32-bit value. The first is the
        // foreground, and the other three stay fixed.
        const uint32_t values[12] = {r, g, b, 0xffff, 0, 0, 0xffff, 0x8000, 0, 0, 0xffff, 0};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, colors_, XCB_ATOM_CARDINAL, 32, 12, values);
        xcb_flush(c_);
    }
    // Takes the tray selection and tells the root window's listeners, as a tray manager does.
    void announce() {
        // Ownership is taken before the message goes out, so a listener that asks for the
        // selection's owner on receiving it finds this window.
        xcb_set_selection_owner(c_, window_, selection_, XCB_CURRENT_TIME);
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = root_;
        event.type = atom("MANAGER");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = selection_;
        event.data.data32[2] = window_;
        // Delivered to the clients that listen for structure events on the root window.
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
        xcb_flush(c_);
    }

private:
    xcb_atom_t atom(const std::string& name) {
        // The 0 asks the server to create the atom if it does not exist yet. Waiting for the reply
        // is a round trip, and the reply is the caller's to free.
        auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
                                            nullptr);
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    }
    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_window_t window_;
    xcb_atom_t selection_;
    xcb_atom_t colors_;
};

TEST_F(QtStatusBarTest, TheTrayManagersColourHintDecidesTheGlyph) {
    EXPECT_FALSE(appearance->backdrop().trayForeground);
    {
        HintingTrayManager manager;
        // The hint is in place before the announcement, so it can be read as soon as the manager
        // is noticed. Its 16-bit channels become 8-bit ones: 0xffff gives 255 and 0x8000 gives
        // 128.
        manager.setForeground(0xffff, 0x8000, 0x0000);
        manager.announce();
        ASSERT_TRUE(processEventsUntil([&] { return appearance->backdrop().trayForeground == QColor(255, 128, 0); }));
        EXPECT_TRUE(processEventsUntil([&] { return glyphCentre(*qtItem->trayIcon()) == QColor(255, 128, 0); }));
        // A changed hint is followed.
        manager.setForeground(0x1000, 0x2000, 0x3000);
        EXPECT_TRUE(processEventsUntil([&] { return appearance->backdrop().trayForeground == QColor(16, 32, 48); }));
    }
    EXPECT_TRUE(processEventsUntil([&] { return !appearance->backdrop().trayForeground; })) << "the manager is gone";
}

TEST_F(QtStatusBarTest, TheDesktopsColourSchemeDecidesMenusAndGlyph) {
    auto& services = *DesktopEnvironment::services;
    // The portal's answer may arrive after the fixture is built, so the starting state is waited
    // for as well.
    ASSERT_TRUE(processEventsUntil([&] { return appearance->colorScheme() == ColorScheme::light; }));
    // The menu and the glyph go opposite ways: a light scheme means a light menu background but a
    // dark glyph.
    EXPECT_GE(menu()->palette().color(QPalette::Window).lightness(), 128);
    EXPECT_LT(glyphCentre(*qtItem->trayIcon()).lightness(), 128) << "a dark glyph for a light panel";

    ASSERT_TRUE(services.setColorScheme("dark"));
    ASSERT_TRUE(processEventsUntil([&] { return appearance->colorScheme() == ColorScheme::dark; }));
    EXPECT_TRUE(appearance->prefersDark());
    EXPECT_TRUE(processEventsUntil([&] { return menu()->palette().color(QPalette::Window).lightness() < 128; }));
    EXPECT_GT(glyphCentre(*qtItem->trayIcon()).lightness(), 128);
    // A submenu made while dark is dark too.
    MenuItem sub;
    sub.title = "Permissions";
    sub.submenu = {entry("Why do we need these?")};
    item->setMenu({sub});
    // Checked without processing events, so the submenu must get its dark palette as it is built.
    EXPECT_LT(menu()->actions()[0]->menu()->palette().color(QPalette::Window).lightness(), 128);

    // The services are shared by the whole program, so the light scheme is put back for later
    // tests.
    ASSERT_TRUE(services.setColorScheme("light"));
    EXPECT_TRUE(processEventsUntil([&] { return menu()->palette().color(QPalette::Window).lightness() >= 128; }));
}

TEST(TrayGlyph, ColourFromWhatTheDesktopTells) {
    const QColor light(0xF2, 0xF2, 0xF2);
    const QColor dark(0x2E, 0x34, 0x36);
    const QColor lightWindow(0xEF, 0xEF, 0xEF);
    const QColor darkWindow(0x30, 0x30, 0x30);
    struct Case {
        const char* name;
        // The rows show which source wins: the tray's hint, then the panel colour seen, then
        // GNOME's dark bar, then the scheme, and last the palette's window colour. In "dark panel
        // seen", the colour 0x202020 gives a light glyph although the scheme and the window are
        // light.
        TrayBackdrop backdrop;
        QColor glyph;
    } cases[] = {
        {"hint wins", {QColor(1, 2, 3), QColor(0, 0, 0), ColorScheme::dark, true, darkWindow}, QColor(1, 2, 3)},
        {"dark panel seen", {std::nullopt, QColor(0x20, 0x20, 0x20), ColorScheme::light, false, lightWindow}, light},
        {"light panel seen", {std::nullopt, QColor(0xF0, 0xF0, 0xF0), ColorScheme::dark, false, darkWindow}, dark},
        {"GNOME's bar is dark", {std::nullopt, std::nullopt, ColorScheme::light, true, lightWindow}, light},
        {"dark scheme", {std::nullopt, std::nullopt, ColorScheme::dark, false, lightWindow}, light},
        {"light scheme", {std::nullopt, std::nullopt, ColorScheme::light, false, darkWindow}, dark},
        {"no preference, dark palette", {std::nullopt, std::nullopt, ColorScheme::noPreference, false, darkWindow}, light},
        {"no preference, light palette", {std::nullopt, std::nullopt, ColorScheme::noPreference, false, lightWindow}, dark},
    };
    for (const auto& c : cases) EXPECT_EQ(trayGlyphColor(c.backdrop), c.glyph) << c.name;

    // Only the first three values are used; the other nine do not affect the result.
    EXPECT_EQ(trayForegroundFromHint({0xffff, 0x8000, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), QColor(255, 128, 0));
    // 0x1ffff does not fit in 16 bits and counts as 0xffff, giving 255 rather than wrapping round.
    EXPECT_EQ(trayForegroundFromHint({0x1ffff, 0, 0}), QColor(255, 0, 0)) << "out of range channels are clamped";
    // Fewer than three channels make no colour, so two values, like an empty list, give no result.
    EXPECT_FALSE(trayForegroundFromHint({0xffff, 0x8000}));
    EXPECT_FALSE(trayForegroundFromHint({}));
}

} // namespace
} // namespace jotwing
