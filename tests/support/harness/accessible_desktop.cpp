/*
 * Builds a private desktop for tests: a virtual X display, a D-Bus session bus and the
 * accessibility bus, with a temporary home. The constructor starts them in that order, since each
 * later step uses what the earlier ones set up, and on a failure it records a message and stops.
 * The other methods run command-line tools or programs in the same environment, so they need a
 * desktop that started.
 */
#include "support/harness/accessible_desktop.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace jotwing::test {

namespace {

constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

bool executable(const char* path) { return ::access(path, X_OK) == 0; }

// Runs `probe` until it succeeds, at most `timeout`.
bool until(std::chrono::milliseconds timeout, const std::vector<std::string>& probe, const std::vector<std::string>& env) {
    // A steady clock, so a change of the wall clock cannot shorten or stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ProcessGroup::run(probe, env, std::chrono::seconds(5)) == 0) return true;
    }
    return false;
}

} // namespace

bool AccessibleDesktop::available() {
    return XvfbSession::available() && executable("/usr/bin/dbus-daemon") && executable(kBusLauncher) &&
           executable("/usr/bin/gdbus") && executable("/usr/bin/xdotool");
}

std::vector<std::string> AccessibleDesktop::environment() const {
    const auto root = home_.path();
    // Home and XDG directories lie in the temporary home and GSettings stays in memory, which
    // keeps launched programs off the user's own settings.
    return {"HOME=" + root.string(),
            "XDG_CONFIG_HOME=" + (root / "config").string(),
            "XDG_CACHE_HOME=" + (root / "cache").string(),
            "XDG_DATA_HOME=" + (root / "data").string(),
            "XDG_RUNTIME_DIR=" + (root / "run").string(),
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
            "DISPLAY=" + (xvfb_ ? xvfb_->display() : std::string()),
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
            "QT_QPA_PLATFORM=xcb",
            "GSETTINGS_BACKEND=memory"};
}

AccessibleDesktop::AccessibleDesktop(bool enableAccessibility) {
    if (!available()) {
        failure_ = "Xvfb, dbus-daemon, at-spi2-core, gdbus or xdotool is not installed";
        return;
    }
    xvfb_ = std::make_unique<XvfbSession>();
    if (!xvfb_->started()) {
        failure_ = xvfb_->error();
        return;
    }
    const auto root = home_.path();
    for (const char* dir : {"config", "cache", "data", "run"}) std::filesystem::create_directories(root / dir);
    // The XDG base directory specification wants a runtime directory that only its owner can
    // access, mode 0700.
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    busAddress_ = "unix:path=" + (root / "run" / "bus").string();
    // Taken only now because environment() reads both the display and the bus address; earlier,
    // either would be empty.
    const auto env = environment();

    // Not the machine's session configuration: that one starts whatever the machine has installed
    // on demand (Evolution Data Server's task lists, for one), which a bare desktop does not run.
    // Tests that want such a service start it themselves.
    const auto busConfig = root / "run" / "session.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the daemon reads it.
    std::ofstream(busConfig) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig>\n  <type>session</type>\n  <listen>"
                             << busAddress_ << "</listen>\n  <auth>EXTERNAL</auth>\n"
                                "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    // With --nofork the daemon stays the process started here instead of moving to the background.
    sessionBus_ = std::make_unique<ProcessGroup>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + busConfig.string(), "--nofork", "--nopidfile"}, env);
    // The bus itself answers GetId, so a reply shows that it accepts connections without any other
    // service running.
    if (!until(std::chrono::seconds(20),
               {"dbus-send", "--session", "--dest=org.freedesktop.DBus", "--print-reply", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.GetId"},
               env)) {
        failure_ = "the private D-Bus session bus did not come up";
        return;
    }
    // The old address is saved before the next line overwrites it. Setting the variable puts the
    // test process itself on the private bus, not just the programs started with env.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previousAddress_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);

    accessibilityBus_ = std::make_unique<ProcessGroup>(std::vector<std::string>{kBusLauncher, "--launch-immediately"}, env);
    // gdbus gives up after 20 seconds by itself; the outer limit of 25 leaves it time to do so.
    if (ProcessGroup::run({"gdbus", "wait", "--session", "--timeout", "20", "org.a11y.Bus"}, env, std::chrono::seconds(25)) != 0) {
        failure_ = "at-spi-bus-launcher did not come up";
        return;
    }
    // The parameter hides the method of the same name, hence this->.
    if (enableAccessibility && !this->enableAccessibility()) failure_ = "accessibility could not be switched on";
}

AccessibleDesktop::~AccessibleDesktop() {
    // The accessibility launcher is a client of the session bus, so it goes first.
    accessibilityBus_.reset();
    sessionBus_.reset();
    if (!busAddress_.empty()) {
        if (previousAddress_) ::setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

// Sets the IsEnabled property over the session bus. The angle brackets are GVariant text for a
// boxed value, which Properties.Set takes. A test that constructed the desktop with false can call
// this later.
bool AccessibleDesktop::enableAccessibility() const {
    return ProcessGroup::run({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                              "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>"},
                             environment(), std::chrono::seconds(10)) == 0;
}

std::unique_ptr<ProcessGroup> AccessibleDesktop::launch(std::vector<std::string> argv) const {
    return std::make_unique<ProcessGroup>(std::move(argv), environment());
}

// The title becomes an anchored regular expression: "Notes" is searched as "^Notes$", so a window
// called "Notes 2" does not match. Characters special in a regular expression keep their meaning.
std::optional<unsigned long> AccessibleDesktop::waitForWindow(const std::string& title,
                                                             std::chrono::milliseconds timeout) const {
    // xdotool waits for the window itself (--sync); the file keeps what it found.
    const auto out = home_.path() / "window-id";
    // Removes the result of an earlier call, so an old id cannot be read as this one's.
    std::filesystem::remove(out);
    // Pattern and path go in as $0 and $1, so the shell does not interpret quotes or dollar signs
    // in a title.
    const int status = ProcessGroup::run(
        {"sh", "-c", "xdotool search --sync --onlyvisible --name \"$0\" > \"$1\"", "^" + title + "$", out.string()},
        environment(), timeout);
    if (status != 0) return std::nullopt;
    FILE* f = std::fopen(out.c_str(), "r");
    unsigned long id = 0;
    // Reads just the first id if several windows match; an empty file counts as not found.
    const bool read = f && std::fscanf(f, "%lu", &id) == 1;
    if (f) std::fclose(f);
    if (!read) return std::nullopt;
    return id;
}

bool AccessibleDesktop::focusWindow(unsigned long window) const {
    return ProcessGroup::run({"xdotool", "windowfocus", "--sync", std::to_string(window)}, environment(),
                             std::chrono::seconds(10)) == 0;
}

// Looks beside the running test binary, then in a sibling tests directory: for /b/app/x that is
// /b/app, then /b/app/../tests. The result is empty when neither holds an executable of that name.
std::string AccessibleDesktop::textTargetProgram() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    for (const auto& dir : {self, self / ".." / "tests"}) {
        const auto candidate = dir / "jotwing_text_target";
        if (executable(candidate.c_str())) return candidate.string();
    }
    return {};
}

// Changes the keyboard layout of the virtual display only, as DISPLAY in the environment names
// that one.
bool AccessibleDesktop::setLayout(const std::string& layout) const {
    return ProcessGroup::run({"setxkbmap", "-layout", layout}, environment(), std::chrono::seconds(10)) == 0;
}

} // namespace jotwing::test
