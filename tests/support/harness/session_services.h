#pragma once

#include "support/harness/child_process.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jotwing::test {

// Desktop services on the current session bus for a desktop test (tests/support/
// session_services.py): a StatusNotifierWatcher with a host, which also drives tray menus as a
// panel does, and/or the settings portal's colour scheme. Start it before the application: Qt
// looks for a tray host once, at start.
class SessionServices {
public:
    struct Options {
        bool tray = true;
        std::optional<std::string> colorScheme; // "none", "dark" or "light"
    };
    // One entry of a tray menu as com.canonical.dbusmenu shows it.
    struct MenuEntry {
        int depth = 1; // 1 for the menu's own entries, 2 inside a submenu
        int id = 0;
        std::string type; // "standard" or "separator"
        bool enabled = true;
        std::string label;
        std::string shortcut; // "Control+N"
        std::string childrenDisplay; // "submenu" for a submenu
    };

    explicit SessionServices(Options options);
    ~SessionServices();

    bool started() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    static bool available(); // python3 with dbus and gi

    // Waits until a tray item registers; returns its service name.
    std::optional<std::string> waitForItem(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // As a panel opening the menu: AboutToShow, then GetLayout. Nothing on failure.
    std::optional<std::vector<MenuEntry>> openMenu();
    bool click(int id);
    bool activate();
    bool setColorScheme(const std::string& scheme);

    std::string transcript() { return process_ ? process_->transcript() : error_; }

private:
    std::optional<std::vector<std::string>> command(const std::string& line, const std::string& last);

    std::unique_ptr<ChildProcess> process_;
    std::string error_;
};

} // namespace jotwing::test
