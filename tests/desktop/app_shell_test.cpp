// The real jotwing program under Xvfb, with a private session bus, accessibility switched on
// (so that no permission alert waits at the start) and a tray host.

#include "support/fixtures/temp_dir.h"
#include "support/harness/accessible_desktop.h"
#include "support/harness/child_process.h"
#include "support/harness/session_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace jotwing::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// count() compares whole lines, so these texts must equal the program's output exactly, including
// the "debug: " prefix of the second, which needs the log level set in environment().
constexpr char kRunning[] = "✨ Jotwing is running";
constexpr char kMenuOpens[] = "debug: 🔄 Menu about to open - refreshing permission status...";

// JOTWING_BINARY_DIR must be set before the tests run, since a std::string cannot be made from a
// null pointer.
std::string program() { return std::string(std::getenv("JOTWING_BINARY_DIR")) + "/jotwing"; }

// Runs through the shell and waits for the end; true only for exit status 0. The output is thrown
// away, so use it where success alone matters.
bool runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A file that cannot be opened gives an empty text, so a later search in it fails with a readable
// message.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Measured in screen pixels. A field stays 0 when the query has no line for it.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// A window's place on the screen, as the X server has it.
Box geometry(const std::string& window) {
    ChildProcess query({{"xdotool", "getwindowgeometry", "--shell", window}, {}});
    query.waitForExit(20s);
    Box box;
    // With --shell, xdotool prints one KEY=value pair per line. "WIDTH=24" splits at the equals
    // sign into "WIDTH" and 24, and keys not asked for are passed over.
    for (const auto& line : query.lines()) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") box.x = value;
        if (key == "Y") box.y = value;
        if (key == "WIDTH") box.width = value;
        if (key == "HEIGHT") box.height = value;
    }
    return box;
}

// Gives each test its own display and an empty home folder. Tray host and application are left to
// the test, because the order in which they start is part of what is tested.
class AppShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A machine without these tools skips the test. Once they are there, a desktop that does
        // not come up is a failure.
        if (!AccessibleDesktop::available() || !SessionServices::available())
            GTEST_SKIP() << "needs Xvfb, dbus-daemon, at-spi2-core and python3 with dbus and gi";
        desktop = std::make_unique<AccessibleDesktop>();
        ASSERT_EQ(desktop->failure(), "");
        fs::create_directories(home.path() / "run");
        // The XDG rules want the runtime folder open to its owner alone.
        fs::permissions(home.path() / "run", fs::perms::owner_all);
        // A returning user: the tutorial of the first start stays away, so that the tray icon is
        // the application's only window until the test opens one.
        fs::create_directories(home.path() / "config" / "Jotwing");
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the program can read it. The folder must exist first, as a stream does not create
        // one.
        std::ofstream(home.path() / "config" / "Jotwing" / "Jotwing.conf") << "[General]\nhasCompletedOnboarding=true\n";
    }

    // Whether a window of that title is shown within a few seconds.
    bool windowShown(const std::string& title) const { return desktop->waitForWindow(title, 10s).has_value(); }

    // The user's environment of the test: its own home and XDG folders, nothing of the machine's.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment() const {
        // Every path lies under the temporary home, so settings, notes and autostart entries of
        // one test cannot reach another. The xcb platform makes the windows X11 ones, which
        // xdotool can find and click.
        return {{"HOME", home.path().string()},
                {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                {"XDG_DATA_HOME", (home.path() / "data").string()},
                {"XDG_CONFIG_DIRS", (home.path() / "etc-xdg").string()},
                {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
                {"XDG_CURRENT_DESKTOP", std::nullopt},
                {"JOTWING_RESTARTED_FOR_TRAY", std::nullopt},
                {"GSETTINGS_BACKEND", "memory"},
                // No audio server: nothing of the machine's is recorded.
                {"PULSE_SERVER", "unix:" + (home.path() / "no-audio-server").string()},
                {"QT_QPA_PLATFORM", "xcb"},
                // The detailed log: the tests follow the menu's openings by it.
                {"JOTWING_LOG_LEVEL", "debug"}};
    }

    std::unique_ptr<ChildProcess> run(std::vector<std::string> arguments) const {
        // The program's path must come first, as the argument list starts with the command itself.
        arguments.insert(arguments.begin(), program());
        return std::make_unique<ChildProcess>(ChildProcess::Options{std::move(arguments), environment()});
    }

    // Starts the application and waits until it runs.
    void startApplication() {
        // An ASSERT here ends only this helper, not the test that called it. The wait for the
        // running line matters: without it a test could send requests before the program can
        // answer.
        app = run({});
        ASSERT_TRUE(app->started()) << app->error();
        ASSERT_TRUE(app->waitForLineContaining(kRunning)) << app->transcript();
    }

    void startTray() {
        // The new host is built before an old one is released, so a test that wants a gap between
        // them must reset `services` first.
        services = std::make_unique<SessionServices>(SessionServices::Options{});
        ASSERT_TRUE(services->started()) << services->error();
    }

    // Runs `jotwing ARGUMENTS` to its end; its exit status and output.
    std::pair<int, std::string> command(std::vector<std::string> arguments) const {
        auto process = run(std::move(arguments));
        const auto status = process->waitForExit(30s);
        // -1 stands for a command that has not ended after 30 seconds; it differs from the
        // statuses 0, 1 and 2 that the tests expect.
        return {status.value_or(-1), process->transcript()};
    }

    // Counts whole lines that are equal, not lines containing the text. It reads the output
    // gathered so far and does not wait, so callers put it inside waitForLine() when the line may
    // still be on its way.
    std::size_t count(const std::string& line) {
        const auto& all = app->lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }

    // Members are destroyed in reverse order: the application goes first, then the tray host and
    // the desktop, and the home folder last, when nothing uses it any more.
    TempDir home;
    std::unique_ptr<AccessibleDesktop> desktop;
    std::unique_ptr<SessionServices> services;
    std::unique_ptr<ChildProcess> app;
};

// Depth 1 is the menu itself, so the entries inside Permissions are left out. Separators become
// "---", which lets one list check both titles and grouping.
std::vector<std::string> topLevel(const std::vector<SessionServices::MenuEntry>& entries) {
    std::vector<std::string> titles;
    for (const auto& e : entries)
        if (e.depth == 1) titles.push_back(e.type == "separator" ? "---" : e.label);
    return titles;
}

// Looks at all depths and gives the first match, or null. The pointer leads into `entries`, so
// that list must outlive it.
const SessionServices::MenuEntry* find(const std::vector<SessionServices::MenuEntry>& entries, const std::string& label) {
    for (const auto& e : entries)
        if (e.label == label) return &e;
    return nullptr;
}

// Follows one run from registration to Quit. The log line counts the openings: three by the host's
// openMenu() and one by activate(), which makes the 4 expected further down.
TEST_F(AppShellTest, TheTrayItemIsRegisteredAndItsMenuIsBuiltAtEveryOpening) {
    // The host comes first here, so the program finds a tray at once and need not restart for one.
    startTray();
    startApplication();
    ASSERT_TRUE(services->waitForItem()) << services->transcript() << app->transcript();

    const auto first = services->openMenu();
    ASSERT_TRUE(first) << services->transcript();
    EXPECT_EQ(topLevel(*first), (std::vector<std::string>{"Capture (Alt+X)", "Flow Mode (Alt+F)", "---", "Permissions", "---",
                                                          "View Notes...", "View Reminders...", "---", "Settings...",
                                                          "Show Tutorial...", "---", "Quit"}));
    // The label to look for and the shortcut the entry must carry. The capture entry names Alt+X
    // in its label and has no shortcut of its own.
    struct Key {
        const char* label;
        const char* shortcut;
    } keys[] = {{"View Notes...", "Control+N"}, {"View Reminders...", "Control+R"}, {"Settings...", "Control+,"},
                {"Quit", "Control+Q"}, {"Capture (Alt+X)", ""}};
    for (const auto& k : keys) {
        const auto* e = find(*first, k.label);
        ASSERT_NE(e, nullptr) << k.label;
        EXPECT_EQ(e->shortcut, k.shortcut) << k.label;
    }
    const auto* permissions = find(*first, "Permissions");
    ASSERT_NE(permissions, nullptr);
    EXPECT_EQ(permissions->childrenDisplay, "submenu");
    // Accessibility is on; the test machine has no microphone.
    const auto* summary = find(*first, "⚠️ Action Required");
    ASSERT_NE(summary, nullptr);
    // Depth 2 places the summary inside the Permissions submenu, and being disabled makes it a
    // line to read, not to click.
    EXPECT_EQ(summary->depth, 2);
    EXPECT_FALSE(summary->enabled);
    EXPECT_EQ(count(kMenuOpens), 1u);

    // Opening again builds the menu afresh before the host reads it: entries of its own.
    const auto second = services->openMenu();
    ASSERT_TRUE(second);
    EXPECT_EQ(count(kMenuOpens), 2u);
    // Ids tell a rebuilt menu from a reused one: labels are alike in both, but no id of the first
    // opening may turn up in the second.
    std::set<int> firstIds;
    for (const auto& e : *first) firstIds.insert(e.id);
    for (const auto& e : *second) EXPECT_FALSE(firstIds.count(e.id)) << e.label << " is left from the last opening";

    // Clicks go by id, so the id has to come from the latest opening; those of the first menu were
    // just shown to be gone.
    ASSERT_TRUE(services->click(find(*second, "View Notes...")->id));
    EXPECT_TRUE(windowShown("Jotwing - All Notes")) << app->transcript();
    const auto third = services->openMenu();
    ASSERT_TRUE(third);
    ASSERT_TRUE(services->click(find(*third, "Show Tutorial...")->id));
    EXPECT_TRUE(windowShown("Welcome to Jotwing")) << app->transcript();

    // A left click on the item (the host's Activate) opens the menu as well.
    ASSERT_TRUE(services->activate());
    // The predicate ignores the line it is given and counts afresh, as it is the fourth opening
    // that matters and not the text, which has been in the log since the first.
    EXPECT_TRUE(app->waitForLine([&](const std::string&) { return count(kMenuOpens) == 4; }, 20s))
        << app->transcript();
    ChildProcess shown({{"xdotool", "search", "--sync", "--onlyvisible", "--class", "jotwing"}, {}});
    EXPECT_EQ(shown.waitForExit(20s), 0) << "a menu window is on screen";
    // Puts the popup away before the host asks for the menu again.
    ASSERT_TRUE(runs("xdotool key Escape"));

    const auto last = services->openMenu();
    ASSERT_TRUE(last);
    ASSERT_TRUE(services->click(find(*last, "Quit")->id));
    // Waiting for the exit comes before the log checks, because hasLineContaining() looks only at
    // what has already arrived.
    EXPECT_EQ(app->waitForExit(20s), 0) << app->transcript();
    EXPECT_TRUE(app->hasLineContaining("🛑 Quitting - finishing work in progress first"));
    EXPECT_TRUE(app->hasLineContaining("🛑 Nothing in progress to finish"));
}

// The item must come back by itself when the tray host is replaced while the program keeps
// running.
TEST_F(AppShellTest, APanelThatRestartsGetsTheItemAgain) {
    startTray();
    startApplication();
    ASSERT_TRUE(services->waitForItem());
    // Ends the old host before the next one starts. Without this the two would overlap, since
    // startTray() builds the new one first.
    services.reset();
    startTray();
    ASSERT_TRUE(services->waitForItem()) << app->transcript();
    const auto menu = services->openMenu();
    ASSERT_TRUE(menu);
    // The same twelve top-level entries as in the full list above, four separators included.
    EXPECT_EQ(topLevel(*menu).size(), 12u);
    EXPECT_FALSE(app->hasLineContaining("restarting")) << "no new process is needed";
}

// Starts with no host at all, then adds one. The program has to stay usable in between and take up
// the host without help.
TEST_F(AppShellTest, WithoutATrayItRunsAndTakesUpAHostThatComesLater) {
    startApplication();
    EXPECT_TRUE(app->hasLineContaining("⚠️ No system tray to show the Jotwing icon in (no StatusNotifierItem host on "
                                       "the session bus and no XEmbed tray manager on the X display)"))
        << app->transcript();
    // Still the application: it answers other processes.
    const auto [status, output] = command({"--toggle"});
    EXPECT_EQ(status, 0) << output;
    // Status 0 shows that the sender was content; this line shows that the running program really
    // got the request.
    EXPECT_TRUE(app->waitForLineContaining("📨 Request from another process: toggle"));

    startTray();
    EXPECT_TRUE(app->waitForLineContaining("🔄 A StatusNotifierItem host appeared - restarting Jotwing to show its icon there"))
        << app->transcript();
    ASSERT_TRUE(services->waitForItem()) << app->transcript();
    // Both running lines come from the one child process the test started, so the second shows a
    // restart in place. A separate new process would not be the child that `app` follows.
    EXPECT_TRUE(app->waitForLine([&](const std::string&) { return count(kRunning) == 2; }, 20s))
        << "the same process, started anew: " << app->transcript();
    const auto menu = services->openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(topLevel(*menu).size(), 12u);
    // And it still is the single instance.
    EXPECT_EQ(command({"--flow"}).first, 0);
    EXPECT_TRUE(app->waitForLineContaining("📨 Request from another process: flow"));
}

TEST_F(AppShellTest, AnXEmbedTrayShowsTheIconAndAClickOpensTheMenu) {
    // These two tools are needed by this test alone, so they are checked here and not in SetUp().
    if (!runs("command -v trayer") || !runs("command -v xdotool")) GTEST_SKIP() << "needs trayer and xdotool";
    startApplication();
    ChildProcess trayer({{"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28",
                          "--transparent", "true", "--alpha", "0", "--tint", "0x303030"},
                         {}});
    ASSERT_TRUE(trayer.started()) << trayer.error();
    // Clicking must wait for this line, since before it there may be no icon window to find.
    ASSERT_TRUE(app->waitForLineContaining("✅ System tray found - the Jotwing icon is shown")) << app->transcript();

    // The icon is the application's only viewable window.
    ChildProcess search({{"xdotool", "search", "--sync", "--onlyvisible", "--class", "jotwing"}, {}});
    // With --sync the search waits until a window matches, and prints one window id per line. The
    // first line that is not empty is the icon's id.
    const auto window = search.waitForLine([](const std::string& l) { return !l.empty(); }, 20s);
    ASSERT_TRUE(window) << search.transcript();
    const std::string icon = window->second;

    // The position is counted from the icon's own corner, so it does not depend on where the panel
    // puts it. Button 3 is the right button.
    ASSERT_TRUE(runs("xdotool mousemove --window " + icon + " 11 13 click 3"));
    ASSERT_TRUE(app->waitForLineContaining(kMenuOpens)) << app->transcript();
    // The menu opens below the icon, leaving it in sight.
    const auto iconBox = geometry(icon);
    // A second search is needed, as the menu is a window that did not exist at the first one.
    ChildProcess visible({{"xdotool", "search", "--sync", "--onlyvisible", "--class", "jotwing"}, {}});
    ASSERT_EQ(visible.waitForExit(20s), 0);
    std::optional<Box> menuBox;
    // Whatever visible window of the program is not the icon is taken as the menu, so no other
    // window may be open at this point.
    for (const auto& id : visible.lines())
        if (id != icon && !id.empty()) menuBox = geometry(id);
    ASSERT_TRUE(menuBox) << visible.transcript();
    // The y axis runs downwards. An icon at y 0 with height 28 fills rows 0 to 27, so a menu at 28
    // or more does not cover it.
    EXPECT_GE(menuBox->y, iconBox.y + iconBox.height) << "menu at " << menuBox->y << ", icon down to "
                                                      << iconBox.y + iconBox.height;
    // The key equivalent works in the open menu.
    ASSERT_TRUE(runs("xdotool key ctrl+n"));
    EXPECT_TRUE(windowShown("Jotwing - All Notes")) << app->transcript();

    // A left click opens it too.
    ASSERT_TRUE(runs("xdotool mousemove --window " + icon + " 11 13 click 1"));
    // Two openings in all: the right click before and this left click.
    EXPECT_TRUE(app->waitForLine([&](const std::string&) { return count(kMenuOpens) == 2; }, 20s));
    // Only tidies up, so the result is not checked.
    runs("xdotool key Escape");
}

// Each later start must hand its request to the first instance and end with success.
TEST_F(AppShellTest, ASecondStartAsksTheFirstAndEnds) {
    startTray();
    startApplication();
    struct Case {
        std::vector<std::string> arguments;
        // The last word of the log line the first instance writes. The three words differ, so a
        // line left by one case cannot satisfy the next. A start without arguments asks for
        // "activate".
        const char* request;
    } cases[] = {{{"--toggle"}, "toggle"}, {{"--flow"}, "flow"}, {{}, "activate"}};
    for (const auto& c : cases) {
        const auto [status, output] = command(c.arguments);
        EXPECT_EQ(status, 0) << c.request << ": " << output;
        EXPECT_TRUE(app->waitForLineContaining(std::string("📨 Request from another process: ") + c.request))
            << app->transcript();
        // Only the plain start is checked for a message to the user; the options are judged by
        // status and log.
        if (c.arguments.empty()) {
            EXPECT_NE(output.find("✨ Jotwing is already running - asked it to show the capture window"), std::string::npos)
                << output;
        }
    }
    EXPECT_TRUE(app->running());
    // Still one running line: the requests did not make the first instance start over.
    EXPECT_EQ(count(kRunning), 1u);
}

// startApplication() is left out on purpose, so nobody on the session bus can take the request.
TEST_F(AppShellTest, RequestsWithNothingRunningFailWithAReason) {
    for (const char* option : {"--toggle", "--flow"}) {
        const auto [status, output] = command({option});
        EXPECT_EQ(status, 1) << option;
        // The whole output is compared, so any extra line, such as a log message, would fail the
        // test as well.
        EXPECT_EQ(output, "jotwing: Jotwing is not running - start it first (run 'jotwing')\n") << option;
    }
    // A bus address that leads nowhere.
    auto noBus = std::make_unique<ChildProcess>(ChildProcess::Options{
        {program(), "--toggle"}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string()}}});
    // Nothing creates the socket named in that address. The status is 1 as before, so it is the
    // text that tells a missing bus from a missing program.
    EXPECT_EQ(noBus->waitForExit(30s), 1);
    EXPECT_TRUE(noBus->hasLineContaining("jotwing: cannot reach the D-Bus session bus")) << noBus->transcript();
}

TEST_F(AppShellTest, SigtermFinishesWorkInProgressThenQuits) {
    startTray();
    startApplication();
    app->signal(SIGTERM);
    // A status of 0 means the program ended by its own quit path; a process killed by the signal
    // would not exit normally.
    EXPECT_EQ(app->waitForExit(20s), 0) << app->transcript();
    const auto& lines = app->lines();
    const auto received = std::find(lines.begin(), lines.end(), "🛑 Received SIGTERM - finishing work in progress before quitting");
    ASSERT_NE(received, lines.end()) << app->transcript();
    // The search starts at the SIGTERM line and not at the beginning, so it also checks the order:
    // the finishing step must come after the signal.
    EXPECT_NE(std::find(received, lines.end(), "🛑 Nothing in progress to finish"), lines.end()) << "the quit hook ran";
    EXPECT_FALSE(app->hasLineContaining("did not finish"));
}

// No running instance is started, so the option must do its work alone. Both spellings are
// covered: the value as its own argument and after an equals sign.
TEST_F(AppShellTest, AutostartIsSwitchedFromTheCommandLine) {
    // Lies under the XDG_CONFIG_HOME of environment(), so the machine's own autostart folder is
    // not touched. The search for the Exec line includes the line breaks on both sides, so the
    // whole line must match with no arguments after the path.
    const fs::path entry = home.path() / "config" / "autostart" / "app.jotwing.Jotwing.desktop";
    auto [on, onOutput] = command({"--autostart", "on"});
    EXPECT_EQ(on, 0) << onOutput;
    EXPECT_NE(onOutput.find("✅ Jotwing starts at login (" + entry.string() + ")"), std::string::npos) << onOutput;
    // Not installed: the entry starts this very program.
    EXPECT_NE(readAll(entry).find("\nExec=" + fs::canonical(program()).string() + "\n"), std::string::npos)
        << readAll(entry);
    auto [off, offOutput] = command({"--autostart=off"});
    EXPECT_EQ(off, 0) << offOutput;
    // Switching off removes the entry; a file left there but marked as disabled would fail.
    EXPECT_FALSE(fs::exists(entry));
    auto [wrong, wrongOutput] = command({"--autostart", "maybe"});
    // Status 2 marks a wrong use of the command line, apart from the 1 given when a proper request
    // cannot be carried out.
    EXPECT_EQ(wrong, 2);
    EXPECT_NE(wrongOutput.find("jotwing: '--autostart' needs 'on' or 'off', not 'maybe'"), std::string::npos) << wrongOutput;
}

} // namespace
} // namespace jotwing::test
