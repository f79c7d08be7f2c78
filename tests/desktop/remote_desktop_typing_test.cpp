#include "backends/wayland/mutter_remote_desktop.h"
#include "backends/wayland/remote_desktop_keyboard.h"
#include "backends/wayland/restore_token_file.h"
#include "backends/wayland/wayland_keyboard_layout.h"
#include "flow/keyboard_simulator.h"
#include "platform/file_system.h"
#include "support/fakes/captured_log.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/accessible_desktop.h"
#include "support/harness/atspi_probe.h"
#include "support/harness/child_process.h"

#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::AccessibleDesktop;
using test::AtspiProbe;
using test::CapturedLog;
using test::ChildProcess;
using Clock = std::chrono::steady_clock;

bool installed(const char* program) { return ::access(program, X_OK) == 0; }

// GNOME's compositor, headless, on a private session bus with the accessibility bus, in the
// US keyboard layout (its built-in one); a GTK entry (zenity) on it that
// the compositor focuses, and our remote-desktop keyboard over the compositor's own interface.
class MutterTyping {
public:
    MutterTyping() {
        if (!desktop_.failure().empty()) {
            failure = desktop_.failure();
            return;
        }
        auto env = desktop_.environment();
        std::vector<std::pair<std::string, std::optional<std::string>>> vars;
        for (const auto& e : env) vars.emplace_back(e.substr(0, e.find('=')), e.substr(e.find('=') + 1));
        for (const auto& [name, value] : vars)
            if (name == "XDG_RUNTIME_DIR") runtimeDir_ = value.value_or("");
        mutter_ = std::make_unique<ChildProcess>(ChildProcess::Options{
            {"mutter", "--headless", "--virtual-monitor", "1280x800", "--wayland", "--no-x11", "--wayland-display=" + display_},
            vars});
        if (!mutter_->waitForLineContaining("Using Wayland display name", std::chrono::seconds(30))) {
            failure = "mutter did not start: " + mutter_->transcript();
            return;
        }
        // The compositor offers its interface once it owns its bus name, just after the display.
        if (test::ProcessGroup::run({"gdbus", "wait", "--session", "--timeout", "20", MutterRemoteDesktop::service}, env) != 0) {
            failure = "mutter took no remote-desktop bus name: " + mutter_->transcript();
            return;
        }
        keyboard = std::make_unique<RemoteDesktopKeyboard>(
            std::make_unique<MutterRemoteDesktop>(log), std::make_unique<WaylandKeyboardLayout>(log, runtimeDir_ + "/" + display_),
            std::make_unique<RestoreTokenFile>(files_, tokenDir_.path() / "token", log), log);
        simulator = std::make_unique<KeyboardSimulator>(*keyboard);
        if (!keyboard->available()) {
            failure = "the compositor offers no remote-desktop keyboard";
            return;
        }
        // The compositor adds the session's keyboard to the seat at the start: the entry comes after.
        if (keyboard->openSession() != KeyEventStatus::posted) {
            failure = "the remote-desktop session did not start: " + logText();
            return;
        }
        entry_ = desktop_.launch({"env", "GDK_BACKEND=wayland", "WAYLAND_DISPLAY=" + display_, "XDG_RUNTIME_DIR=" + runtimeDir_,
                                  "zenity", "--entry", "--title", "Jotwing Wayland", "--text", "Say something"});
        if (!probe_.ok()) {
            failure = "no accessibility bus";
            return;
        }
        field = probe_.waitFor(entry_->pid(), [](const AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_TEXT; });
        if (!field) {
            failure = "the GTK entry did not show up over AT-SPI";
            return;
        }
        // The entry has the keyboard once a key reaches it.
        const auto ready = Clock::now() + std::chrono::seconds(20);
        bool typed = false;
        while (!typed && Clock::now() < ready) {
            simulator->typeText("x");
            typed = probe_.waitForText(*field, "x", std::chrono::milliseconds(1000)) == "x";
        }
        if (!typed || probe_.waitForText(*field, "x", std::chrono::seconds(5)) != "x") {
            failure = "the GTK entry never got the keyboard";
            return;
        }
        simulator->deleteCharacters(1);
        if (probe_.waitForText(*field, "", std::chrono::seconds(10)) != "") failure = "the probe key was not erased";
    }
    ~MutterTyping() {
        if (keyboard) keyboard->closeSession();
    }

    std::string logText() const {
        std::string out;
        for (const auto& line : log.lines()) out += line + "\n";
        return out;
    }
    std::string text(const std::string& expected) { return probe_.waitForText(*field, expected, std::chrono::seconds(10)); }

    CapturedLog log;
    std::string failure;
    std::unique_ptr<RemoteDesktopKeyboard> keyboard;
    std::unique_ptr<KeyboardSimulator> simulator;
    std::optional<AtspiProbe::Node> field;

private:
    AccessibleDesktop desktop_;
    std::string display_ = "jotwing-mutter-" + std::to_string(::getpid());
    std::string runtimeDir_;
    std::unique_ptr<ChildProcess> mutter_;
    test::TempDir tokenDir_;
    PosixFileSystem files_{PosixFileSystem::rootsFromEnvironment()};
    std::unique_ptr<test::ProcessGroup> entry_;
    AtspiProbe probe_;
};

void requireTools() {
    for (const char* tool : {"/usr/bin/mutter", "/usr/bin/zenity", "/usr/bin/gdbus", "/usr/bin/env"})
        ASSERT_TRUE(installed(tool)) << tool << " is not installed (scripts/install-deps.sh installs it)";
}

TEST(RemoteDesktopTyping, TypesIntoAGtkEntryThroughGnomesCompositor) {
    requireTools();
    MutterTyping t;
    ASSERT_EQ(t.failure, "") << t.logText();
    // The headless compositor types with the US layout: ë and € are on none of its keys. The run
    // stops before the first of them, having typed what comes before it and nothing of the rest.
    const std::string text = "Hello, Zoë 5€!";
    const auto outcome = t.simulator->typeText(text);
    EXPECT_EQ(outcome.status, KeyEventStatus::notInLayout);
    EXPECT_EQ(outcome.posted, 9u);
    EXPECT_EQ(KeyboardSimulator::charactersFrom(text, outcome.posted), "ë 5€!");
    EXPECT_EQ(t.text("Hello, Zo"), "Hello, Zo") << t.logText();
    EXPECT_EQ(t.log.levelOf("The keyboard layout has no key for U+00EB"), LogLevel::warning);
    // The layout was known from the first run on: the session's keyboard is awaited.
    EXPECT_FALSE(t.log.levelOf("keys are sent unchecked")) << t.logText();

    // What the layout has, shifted or not, and a revision that erases back to the change.
    const std::string typed = "Hello, Zoe 5$! (a+b)*2 <ok>?";
    EXPECT_EQ(t.simulator->typeText(typed.substr(9)).status, KeyEventStatus::posted);
    EXPECT_EQ(t.text(typed), typed);
    const auto edit = KeyboardSimulator::calculateDiff(typed, "Hello, Zoe 5$! done");
    t.simulator->deleteCharacters(edit.deleteCount);
    t.simulator->typeText(edit.textToType);
    EXPECT_EQ(t.text("Hello, Zoe 5$! done"), "Hello, Zoe 5$! done");
}

} // namespace
} // namespace jotwing
