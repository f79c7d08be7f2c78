/*
 * Brings up a sway session, a D-Bus bus shared with it and the AT-SPI bus launcher, then points
 * this process's environment at them. The constructor runs these steps in order and stops at the
 * first that fails, leaving the reason in `failure_`, so check `failure()` before calling `open`,
 * which dereferences `sway_` and `bus_`. Programs started by `open` collect in `apps_` until
 * `closeAll` or the destructor drops them.
 */
#include "support/harness/accessible_sway_desktop.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace jotwing::test {

using namespace std::chrono_literals;

AccessibleSwayDesktop::AccessibleSwayDesktop(const std::string& user) {
    if (!SwaySession::available()) {
        failure_ = "missing: " + SwaySession::missingTools();
        return;
    }
    SwaySession::Options options;
    options.user = user;
    sway_ = std::make_unique<SwaySession>(options);
    if (!sway_->started()) {
        failure_ = "sway did not start: " + sway_->error();
        return;
    }
    bus_ = std::make_unique<PrivateDbusBus>(true);
    if (!bus_->failure().empty()) {
        failure_ = "no shared bus: " + bus_->failure();
        return;
    }
    accessibilityBus_ = sway_->start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, busEnvironment());
    auto environment = sway_->sessionEnvironment();
    environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    for (const auto& [name, value] : environment) {
        const char* before = std::getenv(name.c_str());
        // The old value is recorded before it is overwritten; nullopt marks a variable that was
        // unset, which the destructor must remove rather than set to an empty string.
        saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // The launcher owns org.a11y.Bus once its bus is up; until then the call fails.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        const auto on = sway_->run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                                    "string:IsEnabled", "variant:boolean:true"},
                                   busEnvironment());
        if (on.exitCode == 0) break;
        // The deadline is checked after an attempt, so the switch is tried at least once and the
        // message describes the last failed call.
        if (std::chrono::steady_clock::now() >= deadline) {
            failure_ = "the accessibility bus did not come up: " + on.describe() + "\n" + accessibilityBus_->transcript();
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

AccessibleSwayDesktop::~AccessibleSwayDesktop() {
    // Clients go before what they depend on: applications, the accessibility bus launcher, sway,
    // then the bus. The environment is put back last, also after a constructor that stopped early,
    // when `saved_` may be empty.
    apps_.clear();
    accessibilityBus_.reset();
    sway_.reset();
    bus_.reset();
    for (const auto& [name, value] : saved_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

SwaySession::Environment AccessibleSwayDesktop::busEnvironment() const {
    // The accessibility switch lives in GSettings, which would write through dconf, a service the
    // shared bus does not start: the setting would fall back to off. Kept in memory instead.
    return {{"DBUS_SESSION_BUS_ADDRESS", bus_->address()}, {"GSETTINGS_BACKEND", "memory"}};
}

bool AccessibleSwayDesktop::open(std::vector<std::string> argv, const std::string& appId) {
    if (argv.empty()) return false;
    if (argv[0].starts_with("/")) argv[0] = sway_->reachable(argv[0]).string();
    auto environment = busEnvironment();
    environment.insert(environment.end(), {{"GDK_BACKEND", "wayland"},
                                           {"GTK_MODULES", "gail:atk-bridge"},
                                           {"QT_QPA_PLATFORM", "wayland"},
                                           {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
    // Stored before the wait, so that `transcripts` still has the output of a program whose window
    // did not come up.
    apps_.push_back(sway_->start(argv, environment));
    return sway_->waitForFocusedAppId(appId);
}

std::string AccessibleSwayDesktop::transcripts() {
    std::string out;
    for (auto& app : apps_) out += app->transcript();
    return out;
}

void AccessibleSwayDesktop::closeAll() { apps_.clear(); }

} // namespace jotwing::test
