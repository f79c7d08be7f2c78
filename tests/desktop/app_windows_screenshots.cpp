// Renders the application's windows, light and dark (the tutorial, always dark, once), into PNG
// files, each as the screen shows it: framed by a real window manager (openbox, with a light or a
// dark theme) on a desktop background:
//   app_windows_screenshots OUTPUT_DIR

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QQuickItem>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "app_windows_rig.h"
#include "input/hotkey_monitor.h"
#include "platform/session_hotkeys.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_hot_key_service.h"
#include "support/fakes/fake_key_event_monitors.h"
#include "support/harness/process_group.h"

// Last: Xlib's macros clash with names in Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using jotwing::test::AppWindowsRig;
using jotwing::test::ProcessGroup;

namespace {

// Waits at least the given time while the event loop runs in slices of up to 10 ms, so that
// windows go on painting and timers go on firing. A plain sleep would freeze the very windows that
// are to be photographed.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// openbox with the theme of the scheme, and a desktop background; ended with the object.
class WindowManager {
public:
    // Prepares everything before openbox starts: the configuration with the theme, then the
    // wallpaper, then the process. If the system's rc.xml cannot be read or the copy cannot be
    // written, it returns early and process_ stays null, which running() reports as false.
    WindowManager(bool dark, const QString& folder) {
        QFile defaults(QStringLiteral("/etc/xdg/openbox/rc.xml"));
        if (!defaults.open(QIODevice::ReadOnly)) return;
        QByteArray rc = defaults.readAll();
        // For the light scheme the name is replaced by itself, so the configuration stays as the
        // system has it.
        rc.replace("<name>Clearlooks</name>", dark ? "<name>Onyx</name>" : "<name>Clearlooks</name>");
        const QString config = folder + (dark ? "/rc-dark.xml" : "/rc-light.xml");
        QFile out(config);
        if (!out.open(QIODevice::WriteOnly) || out.write(rc) != rc.size()) return;
        // Closed before openbox is started, because QFile buffers what it writes and openbox must
        // find the complete file.
        out.close();
        const char* gradient = dark ? "gradient:#2c3644-#12161c" : "gradient:#dfe7f0-#aab7c6";
        const std::string wallpaper = (folder + "/wallpaper.png").toStdString();
        // The size is that of the rig's default screen, so the gradient covers the whole root
        // window.
        ProcessGroup::run({"convert", "-size", "1280x900", gradient, wallpaper});
        // display sets the background, then reports failure as it finds no window to stay in.
        ProcessGroup::run({"display", "-window", "root", wallpaper});
        process_ = std::make_unique<ProcessGroup>(
            std::vector<std::string>{"openbox", "--sm-disable", "--config-file", config.toStdString()});
        // wmctrl -m fails until a window manager answers. 200 tries with 50 ms between them give
        // it about ten seconds, and the loop also ends when they are used up.
        for (int i = 0; i < 200 && ProcessGroup::run({"wmctrl", "-m"}) != 0; ++i) settle(50);
        // It takes over the windows that are there (none) and reads its theme a moment after.
        settle(500);
    }
    // False both when the constructor gave up before starting openbox and when openbox has ended
    // since.
    bool running() { return process_ && process_->running(); }

private:
    std::unique_ptr<ProcessGroup> process_;
};

// The window with its frame as the window manager draws it, and a margin of the desktop around.
bool save(QQuickWindow* window, const QString& path) {
    // A connection of its own for the Xlib calls below, closed again before the picture is taken.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const Window client = static_cast<Window>(window->winId());
    // Where the window manager put the client, and the frame's extents around it.
    int x = 0, y = 0;
    Window child = 0;
    // A window manager puts the client inside a frame window, so the client's own position is
    // relative to that frame. Translating its corner (0, 0) to the root window gives the place on
    // the screen.
    XTranslateCoordinates(d, client, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    long extents[4] = {0, 0, 0, 0}; // left, right, top, bottom
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for four 32-bit values. Xlib hands such values over as an array of long, whatever the
    // width of long, hence the cast below. A window without the property gives a count of 0, the
    // extents stay 0, and the picture shows the client area with the margin only.
    if (XGetWindowProperty(d, client, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 4) {
        for (int i = 0; i < 4; ++i) extents[i] = reinterpret_cast<long*>(data)[i];
    }
    // Xlib allocated the buffer, so it is freed here even when the count was not four.
    if (data) XFree(data);
    XCloseDisplay(d);
    const int margin = 28;
    // With a client of 550x600 at (365, 150) and extents of 1, 1, 20 and 5, the frame is 552x625
    // at (364, 130).
    const QRect frame(x - static_cast<int>(extents[0]), y - static_cast<int>(extents[2]),
                      window->width() + static_cast<int>(extents[0] + extents[1]),
                      window->height() + static_cast<int>(extents[2] + extents[3]));
    // The margin grows that example to 608x681 at (336, 102). The intersection cuts off whatever
    // would lie outside the screen.
    const QRect area = frame.adjusted(-margin, -margin, margin, margin) & QGuiApplication::primaryScreen()->geometry();
    // Window 0 is the whole screen, so the grab includes the frame and the background, which the
    // client window does not contain. Anything lying over the window would be in the picture too.
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return !shot.isNull() && shot.save(path);
}

// Shortcuts a Wayland desktop owns, as KDE's KGlobalAccel reports them: the trigger it assigned
// and its own dialog for changing them.
class DesktopOwnedShortcuts final : public jotwing::SessionHotkeys {
public:
    jotwing::HotKeyService& hotKeys() override { return hotKeys_; }
    jotwing::KeyEventMonitors& keyEventMonitors() override { return monitors_; }
    void setFocusTarget(FocusTarget) override {}
    // The capture hotkey's number gets Alt+X, and every other number gets Meta+F.
    std::optional<std::string> assignedTrigger(jotwing::HotKeyID id) const override {
        return id.number == jotwing::HotkeyMonitor::captureHotkeyNumber ? "Alt+X" : "Meta+F";
    }
    bool canConfigureShortcuts() const override { return true; }

private:
    // Members, so the references handed out above hold as long as this object lives and no longer.
    jotwing::test::FakeHotKeyService hotKeys_;
    jotwing::test::FakeKeyEventMonitors monitors_;
};

} // namespace

// Fills the stores first, then photographs each window once per scheme, and the tutorial last. It
// returns 2 for wrong arguments, and 1 when the rig or openbox did not start or a picture could
// not be saved.
int main(int argc, char** argv) {
    using namespace jotwing;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    AppWindowsRig rig;
    if (!rig.ready()) {
        std::fprintf(stderr, "could not start: %s\n", rig.whyNotReady().c_str());
        return 1;
    }
    QDir().mkpath(out);
    QTemporaryDir folder;
    rig.xdotool({"mousemove", "0", "0"}); // no row under the pointer
    int failures = 0;
    // Callers may pass a null window: it counts as a failure under the name the picture would have
    // had. The pause lets painting and animations finish. "notes" with dark set becomes
    // notes-dark.png in the output folder.
    auto shoot = [&](QQuickWindow* window, const QString& name, bool dark) {
        settle(500);
        const QString path = out + "/" + name + (dark ? "-dark" : "-light") + ".png";
        if (!window || !save(window, path)) {
            std::fprintf(stderr, "could not save %s\n", qPrintable(path));
            ++failures;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    };

    // Each batch ends five minutes before the rig's clock, so the batches overlap in time: these
    // three notes lie 7, 6 and 5 minutes back, and the two of the last batch 6 and 5.
    rig.addNotes({"Buy oat milk and coffee beans on the way home",
                  "Idea: a weekly review template with three questions — what went well, what did not, what to "
                  "change next week. Keep it short enough to fill in five minutes on Friday afternoon, before "
                  "the laptop closes.",
                  "Call the dentist about moving the appointment"});
    // The flag files the note under the daily log of 2025-11-18, the date its heading shows.
    rig.addNotes({"# 2025-11-18\n\n\u2022 Standup moved to 9:30\n\u2022 Send the slides to Maria\n\u2022 Pick up the "
                  "parcel before six"},
                 true);
    rig.addNotes({"Book flights for the conference in Lisbon", "Zoë's café recommendation: Pastéis de Belém"});
    {
        // The block ends the store's life before the first window opens.
        SqliteReminderStore store(rig.root->files, rig.root->log);
        ReminderList inbox{"", "Jotwing Inbox", std::nullopt};
        if (auto defaultList = store.defaultListForNewReminders()) inbox.source = defaultList->source;
        // Saved before the first reminder, because add reads inbox.identifier at each call and it
        // is empty until here.
        store.saveList(inbox);
        // Two arguments have special values: a dayOffset of 99 means no due date, and a negative
        // hour means a day without a time. So (1, 17) is tomorrow at 17:00, (-1, 9) yesterday at
        // 9:00 and (1, -1) tomorrow as a whole day.
        auto add = [&](const char* title, const char* notes, int dayOffset, int hour) {
            Reminder r;
            r.title = title;
            if (notes) r.notes = notes;
            r.listIdentifier = inbox.identifier;
            if (dayOffset != 99) {
                const auto at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                                     std::chrono::hours(24 * dayOffset));
                std::tm tm{};
                localtime_r(&at, &tm);
                // std::tm counts years from 1900 and months from 0, hence the two additions.
                r.dueDateComponents = DueDateComponents{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, hour, 0};
                if (hour < 0) r.dueDateComponents->hour = r.dueDateComponents->minute = std::nullopt; // a day
            }
            store.saveReminder(r);
        };
        add("Call mom", "Ask about the weekend and the garden", 1, 17);
        add("Pay the electricity bill", nullptr, -1, 9);
        add("Renew passport", "Photos, the old passport and the form from the website. The office opens at 8.", 9, 10);
        add("Pick up the dry cleaning", nullptr, 1, -1);
        add("Water the plants", nullptr, 99, 0);
    }

    for (bool dark : {false, true}) {
        // Lives for one pass of the loop. A screen can have only one window manager, so the light
        // one must end before the dark one starts.
        WindowManager windowManager(dark, folder.path());
        if (!windowManager.running()) {
            std::fprintf(stderr, "openbox did not start\n");
            return 1;
        }
        rig.scheme->setOverride(dark);
        rig.windows->openSettings();
        QQuickWindow* settings = rig.waitForWindow("Jotwing Settings");
        if (!settings) std::fprintf(stderr, "the settings window did not come\n");
        shoot(settings, "settings", dark);
        if (auto* scroller = AppWindowsRig::item(settings, "scroller")) {
            // The reminders section, with the hour for reminders without a time.
            if (auto* hour = AppWindowsRig::item(settings, "dateOnlyReminderHour")) {
                // Measured within the scrolled content, the control's position does not depend on
                // how far the view is scrolled now.
                auto* content = qvariant_cast<QQuickItem*>(scroller->property("contentItem"));
                const qreal y = content ? hour->mapToItem(content, QPointF(0, 0)).y() : 0;
                // Puts the control at mid-height where it can. With a view 600 high, a control at
                // 700 gives 400, and one at 200 gives 0 instead of a negative offset.
                scroller->setProperty("contentY", std::max<qreal>(0, y - scroller->height() / 2));
                shoot(settings, "settings-reminders", dark);
            }
            // The largest offset, which shows the end of the form: content 1400 high in a view of
            // 600 gives 800.
            scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
            shoot(settings, "settings-more", dark);
        }
        if (settings) settings->close();
        {
            DesktopOwnedShortcuts desktopShortcuts;
            rig.root->sessionHotkeys = &desktopShortcuts;
            rig.windows->openSettings();
            QQuickWindow* owned = rig.waitForWindow("Jotwing Settings");
            shoot(owned, "settings-desktop-shortcuts", dark);
            if (owned) owned->close();
            // Cleared before desktopShortcuts goes out of scope, or the services would keep a
            // pointer to a destroyed object.
            rig.root->sessionHotkeys = nullptr;
        }

        rig.windows->openNotesViewer();
        QQuickWindow* notes = rig.waitForWindow("Jotwing - All Notes");
        shoot(notes, "notes", dark);
        if (auto* list = AppWindowsRig::item(notes, "notesList")) {
            list->forceActiveFocus();
            list->setProperty("currentIndex", 1);
            // Functions written in QML take their parameters as QVariant, so the bool has to be
            // wrapped to match.
            QMetaObject::invokeMethod(list, "openMenuForCurrent", Q_ARG(QVariant, QVariant(false)));
            shoot(notes, "notes-menu", dark);
        }
        if (notes) notes->close();

        rig.windows->openRemindersViewer();
        QQuickWindow* reminders = rig.waitForWindow("Jotwing - Reminders");
        shoot(reminders, "reminders", dark);
        if (reminders) reminders->close();
    }

    WindowManager windowManager(true, folder.path());
    rig.windows->showOnboarding([] {});
    QQuickWindow* tutorial = rig.waitForWindow("Welcome to Jotwing");
    auto* tutorialView = tutorial ? qvariant_cast<QObject*>(tutorial->property("view")) : nullptr;
    // The button is pressed on the first three pages only. Pressing it on the fourth would finish
    // the tutorial.
    for (int page = 1; page <= 4 && tutorialView; ++page) {
        shoot(tutorial, "tutorial-" + QString::number(page), true);
        if (page < 4) QMetaObject::invokeMethod(tutorialView, "primaryAction");
    }
    settle(100);
    return failures == 0 ? 0 : 1;
}
