#pragma once

#include "base/app_events.h"
#include "base/bundle_info.h"
#include "base/lifetime.h"
#include "base/log.h"
#include "platform/accessibility_api.h"
#include "platform/alerts.h"
#include "platform/desktop.h"
#include "platform/main_queue.h"
#include "platform/menu_model.h"
#include "platform/microphone_permission.h"
#include "platform/preferences.h"
#include "platform/reminder_store.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jotwing {

// What the permission monitor is built from. Everything here outlives the monitor.
struct PermissionServices {
    AccessibilityAPI& accessibility;
    MicrophonePermission& microphone;
    std::function<std::unique_ptr<ReminderStore>()> makeReminderStore; // a new store per use
    Alerts& alerts;
    Desktop& desktop;
    Preferences& preferences;
    AppEvents& notifications;
    MainQueue& mainQueue;
    Log& log;
    const BundleInfo& bundle;
    // Whether this build sends usage analytics; the help says so only then.
    bool analyticsEnabled = false;
};

// A shortcut another program holds.
struct TakenHotkey {
    std::string shortcut; // as shown: "Alt+X"
    std::string purpose;  // what Jotwing wanted it for: "capture", "Flow Mode"
    bool operator==(const TakenHotkey&) const = default;
};

// What the application controller lends the monitor: its menu rebuild, the hotkey monitor's
// re-registration and its shortcuts while that monitor exists (it is made after the monitor, and
// may never be), and opening Jotwing's settings window.
struct PermissionDelegate {
    std::function<void()> updateMenu;
    std::function<bool()> hotkeyMonitorExists;
    std::function<void()> setupHotkeys;
    // The two shortcuts as shown ("Alt+X", "Alt+F").
    std::function<std::pair<std::string, std::string>()> hotkeyTexts;
    std::function<std::vector<TakenHotkey>()> takenHotkeys;
    // What registers the global shortcuts, as the log names it ("KGlobalAccel"); the submenu
    // says it where it is set and not empty.
    std::function<std::string()> shortcutMechanism;
    std::function<void()> openSettings;
};

// What Jotwing needs from the desktop: the accessibility bus (Flow Mode finds the focused text
// field with it), a microphone and a usable reminder store, and its two shortcuts. Their state
// as last seen, the checks at launch, the 2-second watch, the polling after the user agrees to
// turn accessibility on, the "Permissions" submenu and its actions, and the answer to a failed
// hotkey registration (a shortcut another program holds first of all). Where an alert offers the
// desktop's settings panel, the desktop has one; elsewhere it says what to do by hand. A
// component of the application controller. Main thread only; timers and delayed work hold it
// weakly.
//
// Accessibility is never asked for at launch: on X11 the hotkeys work without it, and only Flow
// Mode needs it, so Flow Mode asks when it starts (`askForAccessibility`), as the menu item does.
class PermissionMonitor {
public:
    static constexpr double monitoringInterval = 2.0;
    static constexpr double pollingInterval = 0.5;
    static constexpr int pollingLimit = 120;
    static constexpr double hotkeyFailedAlertDelay = 1.0;

    PermissionMonitor(const PermissionServices& services, PermissionDelegate delegate);
    ~PermissionMonitor();
    PermissionMonitor(const PermissionMonitor&) = delete;
    PermissionMonitor& operator=(const PermissionMonitor&) = delete;

    // Launch: the state as it is now, before the tray icon exists.
    void recordLaunchState();

    bool robustAccessibilityCheck();
    bool microphoneGranted();
    bool remindersGranted();

    // Launch: Accessibility as it is now, logged; nothing is asked.
    void checkAccessibilityAtLaunch();
    void checkAccessibilityAndPrompt();

    enum class AccessibilityAnswer { alreadyOn, turnedOn, declined, unavailable };
    // Asks to switch Accessibility on, with what it switches on and why; `unavailable` when the
    // session has no accessibility bus to switch (which the alert says instead).
    AccessibilityAnswer askForAccessibility();
    void startPermissionMonitoring();
    void checkPermissionChanges();
    void requestPermissionsOnLaunch();
    MenuModel buildPermissionsMenu();

    void requestAccessibilityPermission();
    void requestMicrophonePermission();
    void requestRemindersPermission();
    void showPermissionsHelp();
    void troubleshootPermissions();
    void handleHotkeyRegistrationFailed();
    // The alert about shortcuts another program holds; nothing when none is taken.
    void showTakenHotkeysAlert();

    bool lastAccessibilityStatus() const { return lastAccessibilityStatus_; }
    bool lastMicrophoneStatus() const { return lastMicrophoneStatus_; }
    bool lastRemindersStatus() const { return lastRemindersStatus_; }
    bool isMonitoring() const { return permissionCheckTimer_.active(); }
    // Accessibility polling timers still running.
    std::size_t activePollers() const;

    // The title of a missing permission's item: the icon and name, then, on a second line after
    // four blanks, the subtitle.
    static TwoLineTitle permissionTitle(std::string_view icon, std::string_view name, std::string_view subtitle);

private:
    struct Poller;

    // The question itself, once Accessibility was found off: switches it on when the user agrees.
    AccessibilityAnswer promptForAccessibility();
    void startAccessibilityPolling();
    void pollAccessibility(const std::shared_ptr<Poller>& poller);
    void forceReregisterHotkeys();
    void updateMenu();
    void showHotkeyNotWorkingAlert();
    void showRemindersRefusedAlert();
    void showPermissionNeededAlert(std::string message, std::string status, SettingsPane panel);
    void showAlreadyEnabledAlert(std::string_view name, std::string_view message);
    std::pair<std::string, std::string> hotkeyTexts() const;
    std::vector<TakenHotkey> takenHotkeys() const;
    int runAlert(std::string message, std::string text, std::vector<std::string> buttons, bool activate);
    // An alert that offers the desktop's settings panel as its first button where the desktop has
    // one, and otherwise says what to do by hand and offers only `dismiss`. Opens the panel when
    // asked to; returns whether it was opened.
    bool runPanelAlert(std::string message, std::string text, SettingsPane panel, std::string_view dismiss,
                       bool activate);
    void openPanel(SettingsPane panel);

    PermissionServices s_;
    PermissionDelegate delegate_;
    std::unique_ptr<ReminderStore> eventStore_;
    std::unique_ptr<ReminderStore> launchStore_;
    bool lastAccessibilityStatus_ = false;
    bool lastMicrophoneStatus_ = false;
    bool lastRemindersStatus_ = false;
    TimerHandle permissionCheckTimer_;
    std::vector<std::shared_ptr<Poller>> pollers_;
    // The taken shortcuts already told of in this run: a shortcut is told of once.
    std::vector<std::string> toldTaken_;
    Lifetime lifetime_;
};

} // namespace jotwing
