#pragma once

// The application's windows under a private X server and D-Bus session: a QApplication, the
// composition root's services with XDG directories in a temporary folder, the X11 key monitors
// and the QuickAppWindows that open the windows. One per test program (Qt allows one application
// object).

#include "backends/x11/x11_hotkeys.h"
#include "main/composition_root.h"
#include "stores/note_context.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/fixtures/temp_dir.h"
#include "support/fixtures/test_home.h"
#include "support/harness/private_dbus_session.h"
#include "support/harness/private_eds_session.h"
#include "support/harness/xvfb_session.h"
#include "ui/desktop_appearance.h"
#include "ui/quick_app_windows.h"

#include <QApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jotwing::test {

struct AppWindowsRig {
    struct Options {
        std::string screen = "1280x900x24";
        // The session has the desktop's task lists: Evolution Data Server of the rig's own.
        bool desktopTaskLists = false;
    };
    explicit AppWindowsRig(const std::string& screen = "1280x900x24") : AppWindowsRig(Options{screen, false}) {}
    explicit AppWindowsRig(const Options& options) : xvfb(options.screen) {
        if (options.desktopTaskLists) eds = std::make_unique<PrivateEdsSession>();
        else dbus = std::make_unique<PrivateDbusSession>();
        if (!xvfb.started() || !busStarted()) return;
        useTestHome(home.path().string());
        ::unsetenv("XDG_CURRENT_DESKTOP");
        static int argc = 1;
        static char name[] = "app-windows-test";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        app->setQuitOnLastWindowClosed(false);
        root = std::make_unique<CompositionRoot>();
        x11 = X11Hotkeys::create(root->mainQueue, root->log);
        scheme = std::make_unique<DesktopAppearance>(DesktopAppearance::Portal::skip);
        if (x11) windows = std::make_unique<ui::QuickAppWindows>(root->appWindowServices(x11->keyEventMonitors(), *scheme));
    }

    ~AppWindowsRig() {
        windows.reset();
        scheme.reset();
        x11.reset();
        root.reset();
        app.reset();
    }

    bool ready() const { return windows != nullptr; }
    bool busStarted() const { return eds ? eds->started() : dbus && dbus->started(); }
    std::string whyNotReady() const {
        if (!xvfb.started()) return "no X server: " + xvfb.error();
        if (!busStarted()) return "no D-Bus session: " + (eds ? eds->error() : dbus->error());
        return "no X11 key monitors";
    }

    // Notes in the store, oldest first in `texts` order a minute apart, the last one newest.
    void addNotes(const std::vector<std::string>& texts, bool dailyLog = false) {
        std::string error;
        root->files.createDirectories(root->files.applicationSupportDirectory());
        auto context = NoteContext::open(NotesEngine::storePath(root->files), error);
        if (!context) return;
        const Instant start = root->clock.now() - std::chrono::minutes(static_cast<int>(texts.size()) + 5);
        int i = 0;
        for (const auto& text : texts) {
            const Instant at = start + std::chrono::minutes(++i);
            context->insert(Note{"NOTE-" + std::to_string(noteCounter++), text, at, at, std::nullopt,
                                 dailyLog ? std::optional<std::string>("daily-log-2025-11-18") : std::nullopt});
        }
        context->save();
    }

    // Every wait on the windows: what a user sees at once comes within a few seconds or never.
    static bool waitFor(const std::function<bool()>& done) {
        return processEventsUntil(done, std::chrono::seconds(5));
    }

    // The window shown last with this title, once it is exposed (drawn at least once).
    QQuickWindow* waitForWindow(const QString& title) {
        QQuickWindow* found = nullptr;
        waitFor([&] {
            found = nullptr;
            for (QQuickWindow* w : windows->openWindows())
                if (w->title() == title && w->isExposed()) found = w;
            return found != nullptr;
        });
        return found;
    }
    template <typename T = QQuickItem>
    static T* item(QQuickWindow* window, const char* name) {
        if (!window) return nullptr;
        // Items declared in the window are its QObject children; the rest hang below its content item.
        const QString wanted = QString::fromLatin1(name);
        if (T* found = window->findChild<T*>(wanted)) return found;
        if (T* found = window->contentItem()->findChild<T*>(wanted)) return found;
        // A Repeater's delegates are children of their parent item only.
        return visualChild<T>(window->contentItem(), wanted);
    }
    template <typename T>
    static T* visualChild(QQuickItem* parent, const QString& name) {
        for (QQuickItem* child : parent->childItems()) {
            if (child->objectName() == name)
                if (T* found = qobject_cast<T*>(child)) return found;
            if (T* found = visualChild<T>(child, name)) return found;
        }
        return nullptr;
    }

    bool xdotool(const QStringList& arguments) {
        return runWhileHandlingEvents(QStringLiteral("xdotool"), arguments, std::chrono::seconds(5));
    }
    // Types into the window that has the focus.
    bool type(const QString& text) { return xdotool({"type", "--delay", "20", text}); }
    // Presses keys one after the other: "ctrl+a BackSpace".
    bool key(const QString& keys) {
        return xdotool(QStringList{"key", "--delay", "20"} + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }

    XvfbSession xvfb;
    std::unique_ptr<PrivateEdsSession> eds;
    std::unique_ptr<PrivateDbusSession> dbus;
    TempDir home;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<CompositionRoot> root;
    std::unique_ptr<X11Hotkeys> x11;
    std::unique_ptr<DesktopAppearance> scheme;
    std::unique_ptr<ui::QuickAppWindows> windows;
    int noteCounter = 0;
};

} // namespace jotwing::test
