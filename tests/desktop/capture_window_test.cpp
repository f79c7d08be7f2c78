// gtest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "capture_window_rig.h"

#include <QClipboard>
#include "stores/sqlite_reminder_store.h"
#include "support/fixtures/contrast.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace jotwing {
namespace {

using test::CaptureWindowRig;
using test::processEventsUntil;

// The tests share one rig, and with it one set of stores, so notes and reminders saved by one test
// are still there in the next. Tests therefore compare counts with a value taken beforehand
// instead of expecting fixed totals. What is reset around each test is the window state: SetUp
// gives the focus to a foreign window, TearDown closes the panel and destroys that window.
class CaptureWindowTest : public ::testing::Test {
protected:
    // Runs even where Xvfb is missing: the rig's constructor then returns early and SetUp decides
    // whether to skip. With no recording passed, the window runs without an audio server.
    static void SetUpTestSuite() { rig = new CaptureWindowRig(); }
    static void TearDownTestSuite() {
        delete rig;
        rig = nullptr;
    }
    // gtest runs TearDown even when this skips or fails, so TearDown has to cope with a rig that
    // is not ready and with `other` still None.
    void SetUp() override {
        if (!test::XvfbSession::available()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(rig->xvfb.started()) << rig->xvfb.error();
        ASSERT_TRUE(rig->ready());
        other = rig->openOtherApplicationWindow();
        ASSERT_EQ(rig->focus(), other);
    }
    void TearDown() override {
        // Whatever the test left open goes, so that the next one starts from a closed window.
        if (rig && rig->ready()) {
            // As Escape does: hiding would keep unsaved text for the next test's window.
            processEventsUntil([] { return !rig->controller->saveInProgress(); });
            // Closing waits for a running save first, and the next wait lets the hide finish, so
            // no late event reaches the following test.
            if (rig->panel().isVisible()) rig->controller->view()->closeCaptureWindow();
            processEventsUntil([] { return !rig->panel().isVisible(); });
        }
        // Still None when SetUp stopped before opening the window. The sync makes the server
        // handle the destruction before the next test asks for the focus.
        if (other != None) {
            XDestroyWindow(rig->observer, other);
            XSync(rig->observer, False);
        }
    }

    // Shows the window as the hotkey does, and waits until it holds the keyboard focus.
    void showAndWaitForFocus() {
        rig->controller->show();
        // Two views of the same change: the server moves the focus first, and Qt marks its window
        // active only after handling the resulting event. Keys sent by a test should find both
        // done.
        ASSERT_TRUE(processEventsUntil([] { return rig->focus() == rig->panelWindow(); }))
            << "the capture window did not get the focus";
        ASSERT_TRUE(processEventsUntil([] { return rig->panel().window()->isActive(); }));
    }

    // Reads through a second store object over the rig's files, so a reminder counts only once it
    // has been written there, not when it is merely held by the controller. `found` is returned
    // right after the loop, so this relies on the callback running before fetchIncompleteReminders
    // returns. A list that yields no value adds nothing.
    std::vector<Reminder> inboxReminders() {
        SqliteReminderStore store(rig->root->files, rig->root->log);
        std::vector<Reminder> found;
        for (const auto& list : store.reminderLists()) {
            if (list.title != "Jotwing Inbox") continue;
            store.fetchIncompleteReminders(list, [&](std::optional<std::vector<Reminder>> r) {
                if (r) found.insert(found.end(), r->begin(), r->end());
            });
        }
        return found;
    }

    // Counts only notes whose tags are unset; a tagged note leaves the number unchanged.
    std::size_t storedNotes() {
        std::size_t count = 0;
        for (const auto& note : rig->controller->captureEngine().notesEngine().fetchAllNotes().notes)
            if (!note.tags) ++count;
        return count;
    }

    // Static, so the capture-less lambdas in the tests can use it; those that need `other` have to
    // capture.
    static inline CaptureWindowRig* rig = nullptr;
    Window other = None;
};

// Turns a window property into strings: atoms become their names, 32-bit values of other types
// become decimal numbers. At most 64 values are read. A property that is not set still reports
// Success but with format 0, so the loop is skipped and the list is empty.
std::vector<std::string> atomNames(Display* d, Window w, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 64, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
        return names;
    for (unsigned long i = 0; data && format == 32 && i < count; ++i) {
        // Xlib hands out format-32 data as an array of long, which is 8 bytes per item on 64-bit
        // Linux, so the data must not be read as 32-bit integers.
        const long value = reinterpret_cast<long*>(data)[i];
        if (type == XA_ATOM) {
            char* name = XGetAtomName(d, static_cast<Atom>(value));
            names.emplace_back(name ? name : "?");
            if (name) XFree(name);
        } else {
            // The mask drops sign extension: 0xFFFFFFFF may arrive as the long -1 and must print
            // as 4294967295, not as 18446744073709551615.
            names.push_back(std::to_string(static_cast<unsigned long>(value) & 0xFFFFFFFFul));
        }
    }
    if (data) XFree(data);
    return names;
}

TEST_F(CaptureWindowTest, TheWindowFloatsOnEveryWorkspaceAtTheTopCentreWithoutATaskbarEntry) {
    showAndWaitForFocus();
    const auto states = atomNames(rig->observer, rig->panelWindow(), "_NET_WM_STATE");
    for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                              "_NET_WM_STATE_ABOVE"})
        EXPECT_NE(std::find(states.begin(), states.end(), state), states.end()) << state;
    // 4294967295 is 0xFFFFFFFF, the value by which a window asks to be on all desktops.
    EXPECT_EQ(atomNames(rig->observer, rig->panelWindow(), "_NET_WM_DESKTOP"), std::vector<std::string>{"4294967295"});

    // 1280 × 800 with no panels: the card's top edge 60 points below the top, centred.
    XWindowAttributes attributes{};
    // These coordinates are relative to the parent window. They serve as screen positions here
    // because the panel is a direct child of the root window.
    XGetWindowAttributes(rig->observer, rig->panelWindow(), &attributes);
    // In the composited layout the window is larger than the card by the shadow's margins, so
    // adding the left and top margins gives the card's own edge, x = 350 and y = 60.
    const QMargins margins = rig->panel().composited() ? ui::QuickFloatingWindow::shadowMargins : QMargins();
    EXPECT_EQ(attributes.x + margins.left(), (1280 - 580) / 2);
    EXPECT_EQ(attributes.y + margins.top(), 60);
    // The controller's frame counts y from the bottom of the screen: 800 - 60 - 240 = 500.
    EXPECT_EQ(rig->controller->window()->frame(), (Rect{350, 500, 580, 240}));
}

TEST_F(CaptureWindowTest, WithoutACompositorTheWindowIsCutToItsRoundedCard) {
    ASSERT_FALSE(rig->panel().composited()) << "Xvfb runs no compositing manager";
    Display* d = rig->observer;
    const Window root = DefaultRootWindow(d);
    // A new background shows only once the window is cleared, hence the XClearWindow that follows.
    XSetWindowBackground(d, root, 0x00FF00); // a green desktop
    XClearWindow(d, root);
    XSync(d, False);
    showAndWaitForFocus();
    auto* window = rig->panel().window();
    ASSERT_TRUE(processEventsUntil([&] { return window->isExposed(); }));
    // The window's origin is the offset for pixel(), which reads from the root window and so sees
    // what is really on screen, panel and desktop together. A failed read gives 0, the same as
    // black, and the checks below accept neither.
    XWindowAttributes a{};
    XGetWindowAttributes(d, rig->panelWindow(), &a);
    auto pixel = [&](int x, int y) {
        XImage* image = XGetImage(d, root, a.x + x, a.y + y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long value = image ? XGetPixel(image, 0, 0) : 0;
        if (image) XDestroyImage(image);
        return value & 0xFFFFFF;
    };
    // Drawn once the first frame is out.
    ASSERT_TRUE(processEventsUntil([&] { return pixel(290, 120) != 0x00FF00 && pixel(290, 120) != 0; }));
    // The card is 580 by 240, so 579 and 239 are its last column and row. (1, 1) still lies
    // outside the corner's curve, while (10, 10) below is already inside it.
    for (const auto& [x, y] : {std::pair{0, 0}, {579, 0}, {0, 239}, {579, 239}, {1, 1}})
        EXPECT_EQ(pixel(x, y), 0x00FF00u) << "the desktop shows through the rounded corner at " << x << "," << y;
    EXPECT_NE(pixel(10, 10), 0x00FF00u);
    EXPECT_NE(pixel(10, 10), 0u) << "no black where the card is";
}

TEST_F(CaptureWindowTest, ATypedReminderShowsItsPillAndReturnStoresIt) {
    const auto before = inboxReminders().size();
    showAndWaitForFocus();
    // The rig has no audio server, so the status line ends up saying that there is no microphone.
    // Waiting for that keeps the start-up of speech from overlapping with the typing.
    auto* status = rig->item("statusText");
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return status->property("text").toString().startsWith("No microphone"); }))
        << status->property("text").toString().toStdString();

    ASSERT_TRUE(rig->xdotool({"type", "--delay", "15", "remind me to call mom tomorrow at 5 pm"}));
    auto* pill = rig->item("pillText");
    ASSERT_NE(pill, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return pill->property("text").toString() == "Reminder: Tomorrow at 5:00 PM"; }))
        << pill->property("text").toString().toStdString();
    EXPECT_EQ(rig->controller->captureEngine().transcript.get(), "remind me to call mom tomorrow at 5 pm");

    ASSERT_TRUE(rig->xdotool({"key", "Return"}));
    ASSERT_TRUE(processEventsUntil([] { return !rig->panel().isVisible(); }));
    const auto reminders = inboxReminders();
    ASSERT_EQ(reminders.size(), before + 1);
    // The command words and the day are taken out of the title, while "at 5 pm" stays in. back()
    // counts on the store listing the newest reminder last.
    EXPECT_EQ(reminders.back().title, "call mom at 5 pm");
    EXPECT_TRUE(processEventsUntil([&] { return rig->focus() == other; })) << "the focus went back";
}

TEST_F(CaptureWindowTest, EscapeClosesWithoutSaving) {
    const auto notes = storedNotes();
    const auto reminders = inboxReminders().size();
    showAndWaitForFocus();
    ASSERT_TRUE(rig->xdotool({"type", "--delay", "15", "buy oat milk"}));
    // Waits until the text has been understood, so that there is something a save could have
    // stored; otherwise the unchanged counts below would prove little.
    ASSERT_TRUE(processEventsUntil([] { return rig->controller->captureEngine().parsedAction.get().has_value(); }));
    ASSERT_TRUE(rig->xdotool({"key", "Escape"}));
    ASSERT_TRUE(processEventsUntil([] { return !rig->panel().isVisible(); }));
    EXPECT_TRUE(processEventsUntil([&] { return rig->focus() == other; }));
    EXPECT_EQ(storedNotes(), notes);
    EXPECT_EQ(inboxReminders().size(), reminders);
    EXPECT_EQ(rig->controller->captureEngine().transcript.get(), "");
}

TEST_F(CaptureWindowTest, AFastTypistLosesNoKeysRightAfterTheShow) {
    // Calls show() directly, since showAndWaitForFocus would wait out the very moment this test is
    // about.
    rig->controller->show();
    // Typed at once, while the window is being mapped.
    ASSERT_TRUE(rig->xdotool({"type", "--delay", "5", "quick thought"}));
    EXPECT_TRUE(processEventsUntil([] { return rig->controller->captureEngine().transcript.get() == "quick thought"; }))
        << rig->controller->captureEngine().transcript.get();
    ASSERT_TRUE(rig->xdotool({"key", "Return"}));
    EXPECT_TRUE(processEventsUntil([] { return !rig->panel().isVisible(); }));
}

TEST_F(CaptureWindowTest, APastedTextOfSeveralLinesShowsItsLinesAndIsSavedWithThem) {
    const std::string pasted = "shopping list\noat milk\ncoffee beans";
    QGuiApplication::clipboard()->setText(QString::fromStdString(pasted));
    showAndWaitForFocus();
    ASSERT_TRUE(rig->xdotool({"key", "ctrl+v"}));
    ASSERT_TRUE(processEventsUntil([&] { return rig->controller->captureEngine().transcript.get() == pasted; }))
        << rig->controller->captureEngine().transcript.get();
    auto* field = rig->item("captureField");
    ASSERT_NE(field, nullptr);
    // Three lines on screen, not one line with the breaks turned into spaces; the card grows.
    EXPECT_TRUE(processEventsUntil([&] { return field->property("lineCount").toInt() == 3; }))
        << field->property("lineCount").toInt();
    ASSERT_TRUE(processEventsUntil([] { return rig->controller->captureEngine().parsedAction.get().has_value(); }));
    // The action makes the pill appear, so the height is measured against the layout with a pill;
    // the extra 40 must come from the added lines.
    EXPECT_TRUE(processEventsUntil([&] {
        return rig->controller->window()->frame().height >= CaptureWindowView::heightWithPill + 40;
    })) << rig->controller->window()->frame().height;
    // Shift+Return adds a line; Return saves.
    ASSERT_TRUE(rig->xdotool({"key", "shift+Return", "type", "tea"}));
    ASSERT_TRUE(processEventsUntil([&] { return rig->controller->captureEngine().transcript.get() == pasted + "\ntea"; }))
        << rig->controller->captureEngine().transcript.get();
    // Once the text is understood again (a moment after the last key).
    ASSERT_TRUE(processEventsUntil([] {
        // The action from the pasted text may still be in place, so having a value is not enough.
        // "tea" may land in the title or the body, hence the search in both.
        const auto& action = rig->controller->captureEngine().parsedAction.get();
        return action && (action->title + action->body).find("tea") != std::string::npos;
    }));
    const auto before = storedNotes();
    ASSERT_TRUE(rig->xdotool({"key", "Return"}));
    ASSERT_TRUE(processEventsUntil([] { return !rig->panel().isVisible(); }));
    EXPECT_EQ(storedNotes(), before + 1);
    bool found = false;
    std::string texts;
    // Gathers the texts too, so that a failure shows what was stored instead.
    for (const auto& note : rig->controller->captureEngine().notesEngine().fetchAllNotes().notes) {
        found = found || note.text == pasted + "\ntea";
        texts += "[" + note.text.value_or("") + "] ";
    }
    EXPECT_TRUE(found) << "the note keeps its line breaks: " << texts;
}

// The prompt (or why speech is off) and the placeholder read at 4.5:1 or better on the card as it
// is drawn, in both schemes.
TEST_F(CaptureWindowTest, ThePromptAndThePlaceholderAreReadableInBothSchemes) {
    for (const bool dark : {false, true}) {
        rig->scheme->setOverride(dark);
        showAndWaitForFocus();
        QQuickItem* root = rig->panel().rootItem();
        QQuickItem* field = rig->item("captureField");
        ASSERT_TRUE(root && field);
        // The scheme reaches the QML root through events; grabbing earlier could catch the
        // previous round's colours.
        ASSERT_TRUE(processEventsUntil([&] { return root->property("dark").toBool() == dark; }));
        ASSERT_TRUE(processEventsUntil([] { return rig->panel().window()->isExposed(); }));
        const QImage shot = rig->panel().window()->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QRectF card = root->property("shapeRect").toRectF();
        // An empty spot of the card, right of the prompt; and of the field, right of the placeholder.
        const QColor cardGround = shot.pixelColor(static_cast<int>(card.right()) - 12, static_cast<int>(card.top()) + 30);
        // Converts a point 4 in from the field's right edge and 2 below its top into root
        // coordinates. They index the image directly, which holds at a device pixel ratio of 1.
        const QPointF inField = field->mapToItem(root, QPointF(field->width() - 4, 2));
        const QColor fieldGround = shot.pixelColor(inField.toPoint());
        // The contrast uses the text colour the root item declares, not pixels of the glyphs,
        // whose smoothed edges blend with the ground.
        const QColor secondary = root->property("secondary").value<QColor>();
        EXPECT_GE(test::contrast(secondary, cardGround), 4.5) << (dark ? "dark" : "light") << " card "
                                                              << cardGround.name().toStdString();
        EXPECT_GE(test::contrast(secondary, fieldGround), 4.5) << (dark ? "dark" : "light") << " field "
                                                               << fieldGround.name().toStdString();
        rig->controller->hide();
        ASSERT_TRUE(processEventsUntil([] { return !rig->panel().isVisible(); }));
    }
    // The rig outlives this test, so the override is lifted for those that follow.
    rig->scheme->setOverride(std::nullopt);
}

} // namespace
} // namespace jotwing
