// The real jotwing program as a user runs it: a private X server, session bus and accessibility
// bus, a tray host, a home of its own and no audio server (the window takes typing). The
// hotkeys and the typing come from xdotool; the results are read from the stores on disk and,
// as a screen reader would, over AT-SPI.

#include "platform/file_system.h"
#include "stores/notes_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/captured_log.h"
#include "support/fixtures/file_bytes.h"
#include "support/fixtures/stored_notes.h"
#include "support/harness/accessible_desktop.h"
#include "support/harness/atspi_probe.h"
#include "support/harness/child_process.h"
#include "support/harness/fifo_speaker.h"
#include "support/harness/private_pulse_server.h"
#include "support/harness/process_group.h"
#include "support/harness/session_services.h"

#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// After gtest and the rest: Xlib's macros (None, Bool, Status) would clash with their names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace jotwing::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kRunning[] = "✨ Jotwing is running";
// Each test types a text of its own: the stores are shared by the tests of the suite.
constexpr char kWindowTitle[] = "^Jotwing$";

std::string program() { return std::string(std::getenv("JOTWING_BINARY_DIR")) + "/jotwing"; }

class ApplicationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!AccessibleDesktop::available() || !SessionServices::available()) return;
        desktop = new AccessibleDesktop();
        if (!desktop->failure().empty()) return;
        services = new SessionServices(SessionServices::Options{});
    }
    static void TearDownTestSuite() {
        stopApplication();
        delete services;
        services = nullptr;
        delete pulse;
        pulse = nullptr;
        delete desktop;
        desktop = nullptr;
    }

    void SetUp() override {
        if (!desktop) GTEST_SKIP() << "needs Xvfb, dbus-daemon, at-spi2-core, xdotool and python3 with dbus and gi";
        ASSERT_EQ(desktop->failure(), "");
        ASSERT_TRUE(services->started()) << services->error();
    }
    void TearDown() override {
        if (HasFailure() && app) std::cerr << "application output:\n" << app->transcript();
        // Leave the window closed for the next test.
        if (app && app->running() && captureWindow()) {
            xdotool({"key", "Escape"});
            waitUntilClosed();
        }
    }

    static std::vector<std::pair<std::string, std::optional<std::string>>> environment() {
        std::vector<std::pair<std::string, std::optional<std::string>>> env;
        for (const auto& entry : desktop->environment()) {
            const auto eq = entry.find('=');
            env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
        }
        env.emplace_back("PULSE_SERVER", pulse ? pulse->address() : "unix:" + (home() / "no-audio-server").string());
        env.emplace_back("XDG_CURRENT_DESKTOP", std::nullopt);
        env.emplace_back("JOTWING_RESTARTED_FOR_TRAY", std::nullopt);
        // The detailed log: some steps the tests wait for are logged as debug detail.
        env.emplace_back("JOTWING_LOG_LEVEL", "debug");
        return env;
    }
    static fs::path home() {
        for (const auto& entry : desktop->environment())
            if (entry.starts_with("HOME=")) return entry.substr(5);
        return {};
    }
    static PosixFileSystem files() { return PosixFileSystem({home() / "data", home() / "config", home()}); }

    // The application, started once and kept for the tests that follow.
    static void ensureApplication() {
        if (app && app->running()) return;
        app = std::make_unique<ChildProcess>(ChildProcess::Options{{program()}, environment()});
        ASSERT_TRUE(app->started()) << app->error();
        ASSERT_TRUE(app->waitForLineContaining(kRunning)) << app->transcript();
        // The hotkeys are registered half a second after the start.
        ASSERT_TRUE(app->waitForLineContaining("✅ Flow hotkey registered successfully (X11 key grab)"))
            << app->transcript();
    }
    static void stopApplication() {
        if (!app) return;
        app->signal(SIGTERM);
        app->waitForExit(20s);
        app.reset();
    }

    static bool xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        return ProcessGroup::run(std::move(arguments), desktop->environment(), 30s) == 0;
    }
    // The capture window while it is on screen.
    static std::optional<std::string> captureWindow() { return visibleWindow("--name", kWindowTitle); }
    // A window of the application on screen, found by a property as xdotool searches.
    static std::optional<std::string> visibleWindow(const std::string& property, const std::string& pattern) {
        const fs::path out = home() / "window-id";
        const int status = ProcessGroup::run(
            {"sh", "-c", "xdotool search --onlyvisible \"$0\" \"$1\" > \"$2\"", property, pattern, out.string()},
            desktop->environment(), 20s);
        if (status != 0) return std::nullopt;
        std::ifstream in(out);
        std::string id;
        in >> id;
        if (id.empty()) return std::nullopt;
        return id;
    }
    static std::optional<std::string> focusedWindow() {
        const fs::path out = home() / "focus-id";
        if (ProcessGroup::run({"sh", "-c", "xdotool getwindowfocus > \"$0\"", out.string()}, desktop->environment(), 20s) != 0)
            return std::nullopt;
        std::ifstream in(out);
        std::string id;
        in >> id;
        return id;
    }
    // Waits until `done` holds, at most 20 s, checking every 50 ms.
    static bool eventually(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    static std::optional<std::string> waitForCaptureWindow() {
        std::optional<std::string> window;
        eventually([&] { return (window = captureWindow()).has_value(); });
        return window;
    }
    static bool waitUntilClosed() {
        return eventually([] { return !captureWindow(); });
    }

    // The titles of the incomplete reminders of "Jotwing Inbox".
    static std::vector<std::string> inbox() {
        auto fsys = files();
        CapturedLog log;
        SqliteReminderStore store(fsys, log);
        std::vector<std::string> titles;
        for (const auto& list : store.reminderLists()) {
            if (list.title != "Jotwing Inbox") continue;
            store.fetchIncompleteReminders(list, [&](std::optional<std::vector<Reminder>> found) {
                if (found)
                    for (const auto& r : *found) titles.push_back(r.title.value_or(""));
            });
        }
        return titles;
    }
    static bool inboxHas(const std::string& title) {
        const auto titles = inbox();
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    }
    // The texts of the captured notes in the note store (daily-log records aside).
    static std::vector<std::string> notes() { return storedNoteTexts(NotesEngine::storePath(files())); }
    static bool notesHave(const std::string& text) { return noteStoreHolds(NotesEngine::storePath(files()), text); }
    // Whether a Markdown file of the notes folder holds `text`.
    static bool notesFolderHas(const std::string& text) {
        const fs::path folder = home() / "Notes" / "Jotwing";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().extension() != ".md") continue;
            std::ifstream in(entry.path());
            std::stringstream content;
            content << in.rdbuf();
            if (content.str().find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The number of Markdown lines of the notes folder that hold `text`.
    static std::size_t notesFolderLinesWith(const std::string& text) {
        std::size_t count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(home() / "Notes" / "Jotwing", error)) {
            if (entry.path().extension() != ".md") continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
        }
        return count;
    }
    // An element of the application that satisfies `match`, as a screen reader finds it.
    static std::optional<AtspiProbe::Node> shown(const std::function<bool(const AtspiProbe::Node&)>& match) {
        AtspiProbe probe;
        return probe.waitFor(app->pid(), match);
    }
    // A GTK text field of another application, focused, and how to read it.
    struct OtherField {
        std::unique_ptr<ProcessGroup> process;
        std::string window;
        std::optional<AtspiProbe::Node> field;
    };
    static std::optional<OtherField> openGtkEntry(const std::string& title) {
        OtherField other;
        other.process = desktop->launch({"zenity", "--entry", "--title", title, "--text", "Say something"});
        const auto window = desktop->waitForWindow(title);
        if (!window || !desktop->focusWindow(*window)) return std::nullopt;
        other.window = std::to_string(*window);
        return other;
    }

    static inline AccessibleDesktop* desktop = nullptr;
    static inline SessionServices* services = nullptr;
    static inline PrivatePulseServer* pulse = nullptr; // none: no audio server at all
    static inline std::unique_ptr<ChildProcess> app;
};

// First: the suite's home is new, so this start is the user's first.
TEST_F(ApplicationTest, TheTutorialOfTheFirstStartIsFinishedFromTheKeyboardAndDoesNotReturn) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    std::optional<std::string> tutorial;
    ASSERT_TRUE(eventually([&] { return (tutorial = visibleWindow("--name", "^Welcome to Jotwing$")).has_value(); }))
        << app->transcript();
    ASSERT_TRUE(eventually([&] { return focusedWindow() == tutorial; })) << "it holds the focus";
    AtspiProbe probe;
    ASSERT_TRUE(probe.ok());
    // Return presses each page's button: on to the next page (its title read as a screen reader
    // does), then "Start Capturing".
    // No microphone on this machine: the last page says so.
    for (const char* title : {"Your Magic Hotkey", "Grant Permissions", "Almost Set"}) {
        ASSERT_TRUE(xdotool({"key", "Return"}));
        ASSERT_TRUE(probe.waitFor(app->pid(), [&](const AtspiProbe::Node& n) { return n.name == title; })) << title;
    }
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(app->waitForLineContaining("✅ Onboarding completed")) << app->transcript();
    EXPECT_TRUE(eventually([] { return !visibleWindow("--name", "^Welcome to Jotwing$"); }));

    // The next start shows no tutorial: by the time the hotkeys are registered and the menu has
    // been opened, it would have been there.
    stopApplication();
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    ASSERT_TRUE(services->waitForItem());
    ASSERT_TRUE(services->openMenu());
    EXPECT_FALSE(visibleWindow("--name", "^Welcome to Jotwing$"));
}

TEST_F(ApplicationTest, TheHotkeyOpensTheWindowAndATypedReminderIsStoredInTheInbox) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    ASSERT_TRUE(xdotool({"key", "alt+x"}));
    const auto window = waitForCaptureWindow();
    ASSERT_TRUE(window) << "the capture window maps";
    EXPECT_TRUE(eventually([&] { return focusedWindow() == window; })) << "and holds the focus";

    AtspiProbe probe;
    ASSERT_TRUE(probe.ok());
    // No microphone on this machine: the window says so and takes typing.
    EXPECT_TRUE(probe.waitFor(app->pid(), [](const AtspiProbe::Node& n) { return n.name.starts_with("No microphone"); }))
        << "the status line";

    ASSERT_TRUE(xdotool({"type", "--delay", "10", "remind me to call mom tomorrow at 5 pm"}));
    EXPECT_TRUE(probe.waitFor(app->pid(), [](const AtspiProbe::Node& n) { return n.name == "Reminder: Tomorrow at 5:00 PM"; }))
        << "the pill";
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(waitUntilClosed()) << "the window disappears";
    EXPECT_TRUE(eventually([] { return inboxHas("call mom at 5 pm"); }));
    // Started at login, the log goes to the journal: it says what happened, not what was written.
    EXPECT_TRUE(app->hasLineContaining("✅ Reminder created: (16 characters)")) << app->transcript();
    EXPECT_FALSE(app->hasLineContaining("call mom")) << app->transcript();
}

TEST_F(ApplicationTest, ATypedNoteLandsInTheNoteStoreAndTheNotesFolder) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    // Typed at once after the hotkey: every key reaches the field.
    ASSERT_TRUE(xdotool({"key", "alt+x", "type", "--delay", "5", "buy oat milk and a new kettle"}));
    ASSERT_TRUE(waitForCaptureWindow());
    ASSERT_TRUE(app->waitForLineContaining("✨ HUD ready - input focused"));
    AtspiProbe probe;
    EXPECT_TRUE(probe.waitFor(app->pid(), [](const AtspiProbe::Node& n) { return n.name.starts_with("Note"); }));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(waitUntilClosed());
    EXPECT_TRUE(eventually([] { return notesHave("buy oat milk and a new kettle"); }));
    EXPECT_TRUE(eventually([] { return notesFolderHas("buy oat milk and a new kettle"); }));
    EXPECT_TRUE(app->hasLineContaining("💾 Saving note: (29 characters)")) << app->transcript();
    EXPECT_FALSE(app->hasLineContaining("oat milk")) << app->transcript();
}

TEST_F(ApplicationTest, EscapeClosesWithoutSaving) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    const auto notesBefore = notes().size();
    const auto remindersBefore = inbox().size();
    ASSERT_TRUE(xdotool({"key", "alt+x"}));
    ASSERT_TRUE(waitForCaptureWindow());
    ASSERT_TRUE(xdotool({"type", "--delay", "10", "remind me to water the plants in 2 hours"}));
    AtspiProbe probe;
    EXPECT_TRUE(probe.waitFor(app->pid(), [](const AtspiProbe::Node& n) { return n.name.starts_with("Reminder:"); }));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitUntilClosed());
    // A moment for a save that should not come: the next capture goes through the same queue.
    ASSERT_TRUE(xdotool({"key", "alt+x"}));
    ASSERT_TRUE(waitForCaptureWindow());
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitUntilClosed());
    EXPECT_EQ(notes().size(), notesBefore);
    EXPECT_EQ(inbox().size(), remindersBefore);
}

TEST_F(ApplicationTest, ToggleFromASecondProcessShowsAndHidesTheWindow) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    ChildProcess show({{program(), "--toggle"}, environment()});
    ASSERT_EQ(show.waitForExit(30s), 0) << show.transcript();
    const auto window = waitForCaptureWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(eventually([&] { return focusedWindow() == window; }));
    ChildProcess hide({{program(), "--toggle"}, environment()});
    ASSERT_EQ(hide.waitForExit(30s), 0) << hide.transcript();
    EXPECT_TRUE(waitUntilClosed());
    // A second start shows it as well, and ends.
    ChildProcess again({{program()}, environment()});
    ASSERT_EQ(again.waitForExit(30s), 0) << again.transcript();
    EXPECT_TRUE(waitForCaptureWindow());
}

TEST_F(ApplicationTest, TheMenuHasItsTwelveItemsAndItsCaptureItemShowsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    ASSERT_TRUE(services->waitForItem());
    const auto opens = [] {
        std::size_t n = 0;
        for (const auto& line : app->lines())
            if (line == "debug: 🔄 Menu about to open - refreshing permission status...") ++n;
        return n;
    };
    const auto before = opens();
    const auto menu = services->openMenu();
    ASSERT_TRUE(menu) << services->transcript();
    EXPECT_EQ(opens(), before + 1) << "rebuilt as it opens";
    std::vector<std::string> titles;
    const SessionServices::MenuEntry* capture = nullptr;
    const SessionServices::MenuEntry* flow = nullptr;
    for (const auto& e : *menu) {
        if (e.depth != 1) continue;
        titles.push_back(e.type == "separator" ? "---" : e.label);
        if (e.label == "Capture (Alt+X)") capture = &e;
        if (e.label == "Flow Mode (Alt+F)") flow = &e;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Capture (Alt+X)", "Flow Mode (Alt+F)", "---", "Permissions", "---",
                                                "View Notes...", "View Reminders...", "---", "Settings...",
                                                "Show Tutorial...", "---", "Quit"}));
    ASSERT_TRUE(capture && flow);
    EXPECT_TRUE(flow->enabled) << "this display types through XTest";
    ASSERT_TRUE(services->click(capture->id));
    EXPECT_TRUE(waitForCaptureWindow());
}

TEST_F(ApplicationTest, TheFlowHotkeyWithoutATextFieldShowsWhyForAMomentAndKeepsTheFocus) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    const auto focusBefore = focusedWindow();
    const auto from = app->lines().size();
    ASSERT_TRUE(xdotool({"key", "alt+f"}));
    ASSERT_TRUE(app->waitForLine([](const std::string& l) { return l.starts_with("error: ❌ Flow Mode validation failed: "); },
                                 20s, from))
        << app->transcript();
    // The indicator says why, beside nothing in particular, and never takes the focus.
    const auto indicator = [] { return visibleWindow("--name", "^Jotwing Flow Mode$"); };
    EXPECT_TRUE(eventually([&] { return indicator().has_value(); })) << "the indicator shows the reason";
    EXPECT_EQ(focusedWindow(), focusBefore);
    EXPECT_TRUE(eventually([&] { return !indicator(); })) << "and goes with the error state";
    EXPECT_FALSE(captureWindow());
}

TEST_F(ApplicationTest, AHotkeyRecordedInTheSettingsFromTheMenuIsTheMenusAndWorksAtOnce) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    ASSERT_TRUE(services->waitForItem());
    const auto firstItem = [] {
        const auto menu = services->openMenu();
        return menu && !menu->empty() ? menu->front().label : std::string();
    };
    // Opens the settings from the menu; its window, once it holds the keyboard focus.
    const auto openSettings = [&]() -> std::optional<std::string> {
        const auto menu = services->openMenu();
        const SessionServices::MenuEntry* settings = nullptr;
        for (const auto& e : menu.value_or(std::vector<SessionServices::MenuEntry>{}))
            if (e.label == "Settings...") settings = &e;
        if (!settings || !services->click(settings->id)) return std::nullopt;
        std::optional<std::string> window;
        if (!eventually([&] { return (window = visibleWindow("--name", "^Jotwing Settings$")).has_value(); }))
            return std::nullopt;
        if (!eventually([&] { return focusedWindow() == window; })) return std::nullopt;
        return window;
    };
    ASSERT_EQ(firstItem(), "Capture (Alt+X)");

    // Tab to the capture hotkey's recorder, Return to record, then the new shortcut.
    ASSERT_TRUE(openSettings()) << app->transcript();
    ASSERT_TRUE(xdotool({"key", "--delay", "50", "Tab", "Return"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+k"}));
    EXPECT_TRUE(eventually([&] { return firstItem() == "Capture (Ctrl+Shift+K)"; })) << app->transcript();
    ASSERT_TRUE(app->waitForLineContaining("✨ Loaded custom hotkey: keyCode=40, modifiers=393216"));
    // Escape closes the settings; the new shortcut opens the capture window, the old one no more.
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(eventually([] { return !visibleWindow("--name", "^Jotwing Settings$"); }));
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+k"}));
    EXPECT_TRUE(waitForCaptureWindow());
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitUntilClosed());

    // The reset button, next in the Tab order, brings Alt+X back for the tests that follow
    // (which press it).
    ASSERT_TRUE(openSettings()) << app->transcript();
    ASSERT_TRUE(xdotool({"key", "--delay", "50", "Tab", "Tab", "Return"}));
    EXPECT_TRUE(eventually([&] { return firstItem() == "Capture (Alt+X)"; })) << app->transcript();
    EXPECT_TRUE(app->waitForLineContaining("✨ Loaded custom hotkey: keyCode=7, modifiers=524288"));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(eventually([] { return !visibleWindow("--name", "^Jotwing Settings$"); }));
}

// Another program holds the note store's write lock: the save of a typed note fails there. The
// window stays, with the text and why; once the store is free, Return saves it where it was
// missing, and the notes folder, which took it the first time, does not get it twice.
TEST_F(ApplicationTest, ANoteTheStoreRefusesStaysInTheWindowWithTheReasonAndIsSavedOnceLater) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    const std::string text = "ideas for the garden shed";
    // The other program's connection, its lock let go also when the test fails.
    struct Holder {
        sqlite3* db = nullptr;
        void release() {
            if (!db) return;
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            db = nullptr;
        }
        ~Holder() { release(); }
    } holder;
    ASSERT_EQ(sqlite3_open(NotesEngine::storePath(files()).c_str(), &holder.db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    ASSERT_TRUE(xdotool({"key", "alt+x"}));
    const auto window = waitForCaptureWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(xdotool({"type", "--delay", "10", text}));
    ASSERT_TRUE(shown([](const AtspiProbe::Node& n) { return n.name == "Note"; }));
    const auto from = app->lines().size();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // SQLite waits 5 s for the lock, for the note and then for the daily log.
    ASSERT_TRUE(app->waitForLine(
        [](const std::string& l) { return l.starts_with("warning: ⚠️ Keeping the text in the capture window: "); }, 30s, from))
        << app->transcript();
    const std::string reason = "Saved in the notes folder, not in Jotwing: database is locked";
    EXPECT_TRUE(shown([&](const AtspiProbe::Node& n) { return n.name == reason; })) << "the window says why";
    EXPECT_EQ(captureWindow(), window) << "and stays open";
    EXPECT_EQ(focusedWindow(), window) << "with the keyboard";
    AtspiProbe probe;
    const auto field = probe.waitFor(app->pid(), [](const AtspiProbe::Node& n) { return n.name == "What's on your mind?"; });
    ASSERT_TRUE(field);
    EXPECT_EQ(probe.text(*field), text) << "the text is still there";
    EXPECT_FALSE(notesHave(text));
    EXPECT_EQ(notesFolderLinesWith(text), 1u);

    holder.release();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(waitUntilClosed());
    EXPECT_TRUE(eventually([&] { return notesHave(text); }));
    const auto all = notes();
    EXPECT_EQ(std::count(all.begin(), all.end(), text), 1);
    EXPECT_EQ(notesFolderLinesWith(text), 1u) << "not written to the notes folder twice";
}

// An alert that comes while the capture window is open (here the permissions help, from the tray
// menu) waits until the window is closed: what is being typed stays in the window.
TEST_F(ApplicationTest, AnAlertWaitsUntilTheCaptureWindowIsClosed) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    ASSERT_TRUE(services->waitForItem());
    ASSERT_TRUE(xdotool({"key", "alt+x"}));
    const auto window = waitForCaptureWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(eventually([&] { return focusedWindow() == window; }));
    ASSERT_TRUE(xdotool({"type", "--delay", "10", "buy"}));

    const auto menu = services->openMenu();
    ASSERT_TRUE(menu);
    const SessionServices::MenuEntry* help = nullptr;
    for (const auto& e : *menu)
        if (e.label == "Why do we need these?") help = &e;
    ASSERT_TRUE(help) << "no microphone here: the submenu offers the help";
    const auto from = app->lines().size();
    ASSERT_TRUE(services->click(help->id));
    ASSERT_TRUE(app->waitForLine([](const std::string& l) { return l.starts_with("⏳ The alert \""); }, 20s, from))
        << app->transcript();

    ASSERT_TRUE(xdotool({"type", "--delay", "10", " oat milk"}));
    AtspiProbe probe;
    const auto field = probe.waitFor(app->pid(), [](const AtspiProbe::Node& n) { return n.name == "What's on your mind?"; });
    ASSERT_TRUE(field);
    EXPECT_EQ(probe.waitForText(*field, "buy oat milk"), "buy oat milk") << "every key reached the window";
    EXPECT_EQ(focusedWindow(), window);
    EXPECT_TRUE(probe.find(app->pid(), [](const AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_ALERT; }).empty())
        << "no alert on screen yet";

    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitUntilClosed());
    const auto alert = probe.waitFor(app->pid(), [](const AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_ALERT; });
    ASSERT_TRUE(alert) << "the alert comes once the window is closed";
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(eventually([&] {
        return probe.find(app->pid(), [](const AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_ALERT; }).empty();
    }));
}

TEST_F(ApplicationTest, SigtermDuringADelayedScreenshotSaveStillStoresTheNote) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    const std::string text = "screenshot of the broken dialog";
    ASSERT_TRUE(xdotool({"key", "alt+x"}));
    ASSERT_TRUE(waitForCaptureWindow());
    ASSERT_TRUE(xdotool({"type", "--delay", "10", text}));
    AtspiProbe probe;
    ASSERT_TRUE(probe.waitFor(app->pid(), [](const AtspiProbe::Node& n) { return n.name.starts_with("Note"); }));
    const auto from = app->lines().size();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // The window fades out first; the screen is taken 0.2 s later, then the note is saved.
    ASSERT_TRUE(app->waitForLine([](const std::string& l) { return l == "debug: 📸 Screenshot needed - hiding HUD first"; }, 20s, from));
    app->signal(SIGTERM);
    EXPECT_EQ(app->waitForExit(30s), 0);
    EXPECT_TRUE(app->hasLineContaining("🛑 Finishing the save in progress before quitting")) << app->transcript();
    EXPECT_TRUE(app->hasLineContaining("✅ Save finished - quitting"));
    EXPECT_TRUE(notesHave(text));
    const fs::path shots = home() / "data" / "Quillpad" / "Screenshots";
    std::error_code error;
    EXPECT_FALSE(fs::is_empty(shots, error)) << "the screenshot was taken";
    app.reset();
}

TEST_F(ApplicationTest, ANoteStoreThatCannotBeOpenedIsOneAlertAndTheFileStaysAsItWas) {
    stopApplication();
    const auto store = NotesEngine::storePath(files());
    fs::create_directories(store.parent_path());
    const fs::path aside = store.string() + ".test-aside";
    std::error_code error;
    fs::rename(store, aside, error);
    {
        std::ofstream out(store, std::ios::binary);
        out << "not a note store";
    }
    const auto restore = [&] {
        fs::remove(store);
        if (fs::exists(aside)) fs::rename(aside, store);
    };
    ChildProcess broken({{program()}, environment()});
    ASSERT_TRUE(broken.waitForLineContaining("Note store failed: file is not a database")) << broken.transcript();
    // The alert names the file; its button quits.
    std::optional<std::string> alert;
    EXPECT_TRUE(eventually([&] { return (alert = visibleWindow("--class", "jotwing")).has_value(); }))
        << broken.transcript();
    AtspiProbe probe;
    EXPECT_TRUE(probe.waitFor(broken.pid(), [&](const AtspiProbe::Node& n) {
        return n.name.find(store.string()) != std::string::npos && n.name.find("file is not a database") != std::string::npos;
    })) << "the alert names the file and the reason";
    EXPECT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(broken.waitForExit(30s), 1) << broken.transcript();
    EXPECT_TRUE(broken.hasLineContaining("🛑 Quitting: the note store cannot be opened"));
    EXPECT_EQ(readFileBytes(store), std::optional<std::string>("not a note store"));
    restore();
}

// Last: it ends the application the tests above share.
TEST_F(ApplicationTest, AShortcutHeldByAnotherProgramIsListedAndOneAlertOffersToChooseAnother) {
    stopApplication();
    // Another program holds Alt+X on the X server, as a desktop's own shortcut would.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    const KeyCode x = XKeysymToKeycode(other, XK_x);
    XGrabKey(other, x, Mod1Mask, root, True, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    struct Release {
        Display* display;
        ~Release() { XCloseDisplay(display); }
    } release{other};

    ChildProcess held({{program()}, environment()});
    ASSERT_TRUE(held.waitForLineContaining("⚠️ Capture hotkey registration returned error: taken (X11 key grab)"))
        << held.transcript();
    EXPECT_TRUE(held.waitForLineContaining("   Alt+X is taken by another program: choose another shortcut in the settings."));
    EXPECT_TRUE(held.waitForLineContaining("✅ Flow hotkey registered successfully (X11 key grab)")) << "the other one works";

    // One alert says so and offers the settings.
    AtspiProbe probe;
    ASSERT_TRUE(probe.ok());
    EXPECT_TRUE(probe.waitFor(held.pid(), [](const AtspiProbe::Node& n) {
        return n.name.find("Another program already uses Alt+X, so Jotwing cannot use it for capture.") !=
               std::string::npos;
    })) << held.transcript();
    // The Permissions submenu lists it, while the alert waits for an answer.
    ASSERT_TRUE(services->waitForItem());
    const auto taken = [] {
        const auto menu = services->openMenu();
        for (const auto& e : menu.value_or(std::vector<SessionServices::MenuEntry>{}))
            if (e.depth == 2 && e.label == "⚠️ Alt+X is taken by another program") return true;
        return false;
    };
    EXPECT_TRUE(eventually(taken)) << services->transcript();
    // Return takes the first button: the settings open, to choose another shortcut.
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(eventually([] { return visibleWindow("--name", "^Jotwing Settings$").has_value(); }))
        << held.transcript();

    // The other program lets it go: Jotwing takes it within a few seconds, and the row goes.
    XUngrabKey(other, x, Mod1Mask, root);
    XSync(other, False);
    EXPECT_TRUE(held.waitForLineContaining("✅ Capture hotkey registered successfully (X11 key grab)", 20s))
        << held.transcript();
    EXPECT_TRUE(eventually([&] { return !taken(); }));
    held.signal(SIGTERM);
    EXPECT_EQ(held.waitForExit(30s), 0);
}

// A session whose accessibility bus is off (the default without a screen reader), with a
// microphone of its own; the first start of a new user.
class AccessibilityOffTest : public ApplicationTest {
protected:
    static void SetUpTestSuite() {
        if (!AccessibleDesktop::available() || !SessionServices::available() || !PrivatePulseServer::available()) return;
        desktop = new AccessibleDesktop(/*enableAccessibility=*/false);
        if (!desktop->failure().empty()) return;
        services = new SessionServices(SessionServices::Options{});
        pulse = new PrivatePulseServer();
        if (pulse->failure().empty()) microphone = pulse->addPipeMicrophone();
    }
    void SetUp() override {
        ApplicationTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(pulse->failure(), "");
        ASSERT_FALSE(microphone.empty());
    }
    // Alerts of the application now on screen, by their titles.
    static std::vector<std::string> alertsShown() {
        AtspiProbe probe;
        std::vector<std::string> titles;
        for (const auto& n : probe.find(app->pid(), [](const AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_ALERT; }))
            titles.push_back(n.name);
        return titles;
    }
    static bool recordingAvailable() { return ::access(goForward, R_OK) == 0; }
    // Speaks into the microphone once the running Flow Mode listens (from line `from` on) and
    // waits until `field` reads what was said.
    static std::string dictateInto(AtspiProbe& probe, const AtspiProbe::Node& field, std::size_t from) {
        if (!app->waitForLine([](const std::string& l) { return l == "✅ Recording started successfully"; }, 30s, from))
            return "<no recording>";
        FifoSpeaker speaker(microphone, goForward);
        if (!speaker.ok()) return "<no microphone>";
        return probe.waitForText(field, "go forward ten meters", 60s);
    }

    static constexpr char goForward[] = "/usr/share/pocketsphinx/test/data/goforward.raw";
    static inline std::string microphone;
};

// First start: no alert opens by itself (the hotkeys need no accessibility on X11), so the first
// thing typed into the capture window, over the tutorial, is stored.
TEST_F(AccessibilityOffTest, AtTheFirstStartACaptureTypedAtOnceIsStoredAndNoAlertOpens) {
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    ASSERT_TRUE(eventually([] { return visibleWindow("--name", "^Welcome to Jotwing$").has_value(); }))
        << "the tutorial of the first start";
    const std::string text = "first thought of the day";
    ASSERT_TRUE(xdotool({"key", "alt+x", "type", "--delay", "10", text}));
    const auto window = waitForCaptureWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(shown([](const AtspiProbe::Node& n) { return n.name == "Note"; })) << app->transcript();
    EXPECT_EQ(focusedWindow(), window);
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(waitUntilClosed());
    EXPECT_TRUE(eventually([&] { return notesHave(text); })) << app->transcript();
    EXPECT_TRUE(app->hasLineContaining("🔍 Initial Accessibility check (robust): false"));
    EXPECT_EQ(alertsShown(), std::vector<std::string>{});
}

// The first Flow Mode start asks to switch the accessibility bus on; once it is on, Flow Mode
// types into the GTK field that had the focus, without a restart of anything.
TEST_F(AccessibilityOffTest, FlowModeAsksToSwitchTheBusOnThenTypesIntoTheFocusedField) {
    if (!recordingAvailable()) GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    auto other = openGtkEntry("Jotwing GTK Entry");
    ASSERT_TRUE(other);
    const auto from = app->lines().size();
    ASSERT_TRUE(xdotool({"key", "alt+f"}));
    ASSERT_TRUE(shown([](const AtspiProbe::Node& n) { return n.name == "Accessibility Permission Required"; }))
        << app->transcript();
    ASSERT_TRUE(xdotool({"key", "Return"})); // "Grant Permission"
    ASSERT_TRUE(app->waitForLine([](const std::string& l) { return l == "✅ Flow Mode started successfully"; }, 30s, from))
        << app->transcript();
    EXPECT_EQ(focusedWindow(), other->window) << "the focus went back to the field";

    AtspiProbe probe;
    const auto field = probe.waitFor(other->process->pid(), [](const AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_TEXT; });
    ASSERT_TRUE(field) << "the GTK entry shows itself once the bus is on";
    EXPECT_EQ(dictateInto(probe, *field, from), "go forward ten meters") << app->transcript();
    ASSERT_TRUE(xdotool({"key", "alt+f"}));
    EXPECT_TRUE(app->waitForLineContaining("✅ Flow Mode stopped"));
}

// The flow hotkey over the capture window: the window closes (its text kept for later) and Flow
// Mode types into the field that had the focus before it, rather than stopping when that field
// gets the focus back.
TEST_F(AccessibilityOffTest, TheFlowHotkeyOverTheCaptureWindowTypesIntoTheFieldThatHadTheFocus) {
    if (!recordingAvailable()) GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    ASSERT_NO_FATAL_FAILURE(ensureApplication());
    if (!desktop->enableAccessibility()) FAIL() << "the accessibility bus could not be switched on";
    auto other = openGtkEntry("Jotwing GTK Field");
    ASSERT_TRUE(other);
    AtspiProbe probe;
    const auto field = probe.waitFor(other->process->pid(), [](const AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_TEXT; });
    ASSERT_TRUE(field);

    ASSERT_TRUE(xdotool({"key", "alt+x"}));
    const auto window = waitForCaptureWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(eventually([&] { return focusedWindow() == window; }));
    ASSERT_TRUE(xdotool({"type", "--delay", "10", "half a thought"}));
    ASSERT_TRUE(shown([](const AtspiProbe::Node& n) { return n.name == "Note"; }));
    const auto from = app->lines().size();
    ASSERT_TRUE(xdotool({"key", "alt+f"}));
    EXPECT_TRUE(waitUntilClosed());
    ASSERT_TRUE(app->waitForLine([](const std::string& l) { return l == "✅ Flow Mode started successfully"; }, 30s, from))
        << app->transcript();
    EXPECT_EQ(focusedWindow(), other->window);
    EXPECT_EQ(dictateInto(probe, *field, from), "go forward ten meters") << app->transcript();
    for (const auto& line : std::vector<std::string>(app->lines().begin() + static_cast<long>(from), app->lines().end()))
        EXPECT_FALSE(line.starts_with("🛑 Stopping Flow Mode")) << "stopped: " << app->transcript();
    ASSERT_TRUE(xdotool({"key", "alt+f"}));
    ASSERT_TRUE(app->waitForLineContaining("✅ Flow Mode stopped"));

    // The capture window's text was kept.
    ASSERT_TRUE(xdotool({"key", "alt+x"}));
    ASSERT_TRUE(waitForCaptureWindow());
    const auto kept = probe.waitFor(app->pid(), [](const AtspiProbe::Node& n) { return n.name == "What's on your mind?"; });
    ASSERT_TRUE(kept);
    EXPECT_EQ(probe.waitForText(*kept, "half a thought"), "half a thought");
}

} // namespace
} // namespace jotwing::test
