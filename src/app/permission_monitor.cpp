#include "app/permission_monitor.h"

#include "capture/notification_names.h"
#include "capture/preference_keys.h"

#include <algorithm>

namespace jotwing {

namespace {

const char* boolText(bool value) { return value ? "true" : "false"; }

constexpr int microphoneAuthorized = 3;

const char* const kAccessibilityAlertTitle = "Flow Mode Needs the Accessibility Bus";
const char* const kAccessibilityAlertText =
    "Flow Mode types what you say into the text field that has the keyboard focus, in any application. It "
    "finds that field and its caret through your session's accessibility bus (AT-SPI), which is switched off.\n\n"
    "\"Turn On\" switches the accessibility bus on for your session, as a screen reader does; it stays on until "
    "you switch it off in your desktop's accessibility settings.\n\n"
    "The capture hotkey works without it.";

const char* const kNoAccessibilityBusTitle = "Flow Mode Is Unavailable";
const char* const kNoAccessibilityBusText =
    "Flow Mode finds the focused text field through the session's accessibility bus (AT-SPI), and this session "
    "has none running.\n\n"
    "Install the package at-spi2-core (it provides the accessibility bus) and log in again. Everything else in "
    "Jotwing works without it.";

const char* const kRemindersRefusedText =
    "Jotwing needs access to Reminders to create reminders.\n\n"
    "Please follow these steps:\n"
    "1. Open System Settings\n"
    "2. Go to Privacy & Security → Reminders\n"
    "3. Toggle ON for Jotwing\n\n"
    "If Jotwing doesn't appear in the list, try quitting and restarting the app.";

const char* const kHelpText =
    "Jotwing needs a few permissions to deliver the best experience:\n\n"
    "🎹 Global Hotkey (Accessibility)\n"
    "Allows you to press ⌥X from any app to instantly capture notes. Without this, the hotkey only works when "
    "Jotwing is focused.\n\n"
    "🎤 Voice Capture (Microphone)\n"
    "Enables hands-free note-taking by speaking. Your voice never leaves your Mac - all processing happens "
    "locally.\n\n"
    "📝 Create Reminders\n"
    "Lets you create time-based reminders that sync with Apple Reminders app across all your devices.\n\n"
    "Your privacy matters: Jotwing sends anonymous usage analytics (no personal data) to help improve the app. "
    "All voice processing happens locally on your Mac.";

const char* const kHotkeyNotWorkingText =
    "If the global hotkey (⌥X / ⌥F) isn't working even though Accessibility permission appears enabled, this is "
    "a known macOS issue.\n\n"
    "Fix it by resetting the permission:\n\n"
    "1. Open System Settings → Privacy & Security → Accessibility\n\n"
    "2. Find \"Jotwing\" in the list\n\n"
    "3. UNCHECK Jotwing, then click the minus (-) button to REMOVE it completely\n\n"
    "4. Quit Jotwing (right-click menubar icon → Quit)\n\n"
    "5. Re-open Jotwing from Applications\n\n"
    "6. When prompted, grant Accessibility permission again\n\n"
    "This happens because macOS caches permissions by app signature, and updates can change the signature.";

} // namespace

struct PermissionMonitor::Poller {
    int counter = 0;
    TimerHandle timer;
};

PermissionMonitor::PermissionMonitor(const PermissionServices& services, PermissionDelegate delegate)
    : s_(services), delegate_(std::move(delegate)), eventStore_(s_.makeReminderStore()) {}

PermissionMonitor::~PermissionMonitor() { lifetime_.end(); }

void PermissionMonitor::recordLaunchState() {
    lastAccessibilityStatus_ = robustAccessibilityCheck();
    lastMicrophoneStatus_ = microphoneGranted();
    lastRemindersStatus_ = remindersGranted();
}

bool PermissionMonitor::robustAccessibilityCheck() {
    const bool trusted = s_.accessibility.isProcessTrusted(false);
    const bool probe = accessibilityProbeWorks(s_.accessibility);
    if (trusted != probe) {
        s_.log.line(std::string("⚠️ TCC cache mismatch! AXIsProcessTrusted=") + boolText(trusted) +
                    ", probe=" + boolText(probe));
    }
    return trusted || probe;
}

bool PermissionMonitor::microphoneGranted() { return s_.microphone.authorizationStatus() == microphoneAuthorized; }

bool PermissionMonitor::remindersGranted() {
    if (!eventStore_) return false;
    const int status = eventStore_->authorizationStatus();
    return status == ReminderAuthorization::fullAccess || status == ReminderAuthorization::writeOnly;
}

void PermissionMonitor::updateMenu() {
    if (delegate_.updateMenu) delegate_.updateMenu();
}

void PermissionMonitor::forceReregisterHotkeys() {
    if (!delegate_.hotkeyMonitorExists || !delegate_.hotkeyMonitorExists()) return;
    s_.log.line("🔄 Force re-registering hotkey...");
    if (delegate_.setupHotkeys) delegate_.setupHotkeys();
}

int PermissionMonitor::runAlert(std::string message, std::string text, std::vector<std::string> buttons,
                                bool activate, std::optional<std::string_view> url) {
    if (url) {
        if (auto instructions = s_.workspace.settingsInstructions(*url)) text += "\n\n" + *instructions;
    }
    if (activate) s_.workspace.activateIgnoringOtherApps();
    return s_.alerts.runModal(
        AlertRequest{std::move(message), std::move(text), AlertStyle::informational, std::move(buttons)});
}

void PermissionMonitor::checkAccessibilityAtLaunch() {
    const bool ok = robustAccessibilityCheck();
    s_.log.line(std::string("🔍 Initial Accessibility check (robust): ") + boolText(ok));
    if (ok && !lastAccessibilityStatus_) forceReregisterHotkeys();
    lastAccessibilityStatus_ = ok;
    s_.log.line(std::string("🔐 Accessibility permissions: ") + (ok ? "✅ Granted" : "❌ Not granted"));
    if (!ok) s_.log.line("💡 Flow Mode asks to switch the accessibility bus on when it first starts");
}

PermissionMonitor::AccessibilityAnswer PermissionMonitor::promptForAccessibility() {
    const auto probe = s_.accessibility.copyAttributeValue(s_.accessibility.createSystemWide(),
                                                           AXAttribute::focusedApplication);
    if (probe.error == AXError::cannotComplete) {
        s_.log.line("❌ No accessibility bus in this session: Flow Mode is unavailable");
        runAlert(kNoAccessibilityBusTitle, kNoAccessibilityBusText, {"OK"}, true, std::nullopt);
        return AccessibilityAnswer::unavailable;
    }
    const int answer = runAlert(kAccessibilityAlertTitle, kAccessibilityAlertText, {"Turn On", "Not Now"}, true,
                                std::nullopt);
    if (answer != Alerts::firstButton) {
        s_.log.line("⏭️ Accessibility stays off");
        return AccessibilityAnswer::declined;
    }
    s_.log.line("🔓 Switching the accessibility bus on");
    s_.accessibility.isProcessTrusted(true);
    startAccessibilityPolling();
    return AccessibilityAnswer::turnedOn;
}

PermissionMonitor::AccessibilityAnswer PermissionMonitor::askForAccessibility() {
    if (robustAccessibilityCheck()) return AccessibilityAnswer::alreadyOn;
    return promptForAccessibility();
}

void PermissionMonitor::checkAccessibilityAndPrompt() {
    const bool ok = robustAccessibilityCheck();
    s_.log.line(std::string("🔍 Initial Accessibility check (robust): ") + boolText(ok));
    if (!ok) promptForAccessibility();
    if (ok && !lastAccessibilityStatus_) {
        lastAccessibilityStatus_ = true;
        forceReregisterHotkeys();
    }
    lastAccessibilityStatus_ = ok;
    s_.log.line(std::string("🔐 Accessibility permissions: ") + (ok ? "✅ Granted" : "❌ Not granted"));
}

void PermissionMonitor::startAccessibilityPolling() {
    auto poller = std::make_shared<Poller>();
    const std::weak_ptr<Poller> weakPoller = poller;
    poller->timer = s_.mainQueue.scheduleRepeating(pollingInterval, lifetime_.guard([this, weakPoller] {
        if (auto p = weakPoller.lock()) pollAccessibility(p);
    }));
    pollers_.push_back(std::move(poller));
}

void PermissionMonitor::pollAccessibility(const std::shared_ptr<Poller>& poller) {
    const auto stop = [this, &poller] {
        poller->timer.cancel();
        std::erase(pollers_, poller);
    };
    ++poller->counter;
    if (poller->counter > pollingLimit) {
        stop();
        return;
    }
    const bool ok = robustAccessibilityCheck();
    s_.log.line("🔄 Polling accessibility status (" + std::to_string(poller->counter) + "): " + boolText(ok));
    if (ok && !lastAccessibilityStatus_) {
        s_.log.line("🎉 Permission granted detected via polling!");
        lastAccessibilityStatus_ = true;
        s_.notifications.post(NotificationName::accessibilityPermissionChanged);
        forceReregisterHotkeys();
        updateMenu();
        stop();
    }
}

std::size_t PermissionMonitor::activePollers() const { return pollers_.size(); }

void PermissionMonitor::startPermissionMonitoring() {
    permissionCheckTimer_ =
        s_.mainQueue.scheduleRepeating(monitoringInterval, lifetime_.guard([this] { checkPermissionChanges(); }));
}

void PermissionMonitor::checkPermissionChanges() {
    const bool accessibility = robustAccessibilityCheck();
    if (lastAccessibilityStatus_ && !accessibility) {
        s_.log.line("⚠️ Accessibility permissions revoked! Global hotkeys won't work.");
        lastAccessibilityStatus_ = false;
        s_.notifications.post(NotificationName::accessibilityPermissionChanged);
        updateMenu();
    } else if (!lastAccessibilityStatus_ && accessibility) {
        s_.log.line("🎉 Accessibility permissions granted! Re-registering global hotkey...");
        lastAccessibilityStatus_ = true;
        s_.notifications.post(NotificationName::accessibilityPermissionChanged);
        s_.notifications.post(NotificationName::hotkeyChanged);
        forceReregisterHotkeys();
        updateMenu();
    }

    const bool microphone = microphoneGranted();
    if (lastMicrophoneStatus_ && !microphone) {
        s_.log.line("⚠️ Microphone permission revoked!");
        lastMicrophoneStatus_ = false;
        updateMenu();
    } else if (!lastMicrophoneStatus_ && microphone) {
        s_.log.line("🎉 Microphone permission granted!");
        lastMicrophoneStatus_ = true;
        updateMenu();
    }

    const bool reminders = remindersGranted();
    if (lastRemindersStatus_ && !reminders) {
        s_.log.line("⚠️ Reminders permission revoked!");
        lastRemindersStatus_ = false;
        updateMenu();
    } else if (!lastRemindersStatus_ && reminders) {
        s_.log.line("🎉 Reminders permission granted!");
        lastRemindersStatus_ = true;
        updateMenu();
    }
}

void PermissionMonitor::requestPermissionsOnLaunch() {
    s_.log.line("🔐 Requesting permissions on launch...");
    launchStore_ = s_.makeReminderStore(); // not `eventStore_`: a store of its own, kept until it answers
    if (!launchStore_) return;
    MainQueue& queue = s_.mainQueue;
    launchStore_->requestFullAccess(
        [&queue, guard = lifetime_.guard([this](bool granted, const std::optional<std::string>& error) {
             if (granted) {
                 s_.log.line("✅ Reminders access granted");
                 return;
             }
             s_.log.line("❌ Reminders access denied: " + error.value_or("nil"));
             showRemindersRefusedAlert();
         })](bool granted, std::optional<std::string> error) {
            queue.post([guard, granted, error = std::move(error)] { guard(granted, error); });
        });
}

void PermissionMonitor::showRemindersRefusedAlert() {
    const int answer = runAlert("Reminders Permission Needed", kRemindersRefusedText,
                                {"Open System Settings", "Later"}, false, remindersSettingsURL);
    if (answer == Alerts::firstButton) s_.workspace.openURL(remindersSettingsURL);
}

void PermissionMonitor::showPermissionNeededAlert(std::string_view name, std::string_view status,
                                                  std::string_view steps, std::string_view url) {
    const int answer = runAlert(std::string(name) + " Permission Needed", std::string(status) + "\n\n" + std::string(steps),
                                {"Open System Settings", "Later"}, true, url);
    if (answer == Alerts::firstButton) s_.workspace.openURL(url);
}

void PermissionMonitor::showAlreadyEnabledAlert(std::string_view name, std::string_view message) {
    runAlert(std::string(name) + " Already Enabled", std::string(message), {"OK"}, true, std::nullopt);
}

void PermissionMonitor::requestAccessibilityPermission() {
    s_.log.line("🖱️ User clicked Accessibility permission menu item");
    checkAccessibilityAndPrompt();
}

void PermissionMonitor::requestMicrophonePermission() {
    switch (s_.microphone.authorizationStatus()) {
    case 1:
    case 2:
        showPermissionNeededAlert("Microphone", "Voice capture is currently disabled.",
                                  "To enable voice capture:\n1. Open System Settings\n2. Go to Privacy & Security → "
                                  "Microphone\n3. Toggle ON for Jotwing",
                                  microphoneSettingsURL);
        break;
    case microphoneAuthorized:
        showAlreadyEnabledAlert("Microphone", "Voice capture is already enabled and working.");
        break;
    case 0: {
        MainQueue& queue = s_.mainQueue;
        s_.microphone.requestAccess([&queue, guard = lifetime_.guard([this](bool granted) {
                                         if (!granted) return;
                                         s_.log.line("✅ Microphone access granted");
                                         lastMicrophoneStatus_ = true;
                                         updateMenu();
                                     })](bool granted) { queue.post([guard, granted] { guard(granted); }); });
        break;
    }
    default: break;
    }
}

void PermissionMonitor::requestRemindersPermission() {
    const int status = eventStore_ ? eventStore_->authorizationStatus() : ReminderAuthorization::denied;
    if (status == ReminderAuthorization::fullAccess || status == ReminderAuthorization::writeOnly) {
        showAlreadyEnabledAlert("Reminders", "Reminder creation is already enabled and working.");
    } else if (status == ReminderAuthorization::notDetermined) {
        MainQueue& queue = s_.mainQueue;
        eventStore_->requestFullAccess(
            [&queue, guard = lifetime_.guard([this](bool granted) {
                 if (!granted) return;
                 s_.log.line("✅ Reminders access granted");
                 lastRemindersStatus_ = true;
                 updateMenu();
             })](bool granted, const std::optional<std::string>&) { queue.post([guard, granted] { guard(granted); }); });
    } else {
        showPermissionNeededAlert("Reminders", "Reminder creation is currently disabled.",
                                  "To enable reminder creation:\n1. Open System Settings\n2. Go to Privacy & Security "
                                  "→ Reminders\n3. Toggle ON for Jotwing",
                                  remindersSettingsURL);
    }
}

void PermissionMonitor::showPermissionsHelp() {
    runAlert("Why Jotwing Needs Permissions", kHelpText, {"Got It"}, true, std::nullopt);
}

void PermissionMonitor::showHotkeyNotWorkingAlert() {
    const int answer = runAlert("Hotkey Not Working?", kHotkeyNotWorkingText, {"Open Accessibility Settings", "OK"},
                                true, accessibilitySettingsURL);
    if (answer == Alerts::firstButton) s_.workspace.openURL(accessibilitySettingsURL);
}

void PermissionMonitor::troubleshootPermissions() { showHotkeyNotWorkingAlert(); }

void PermissionMonitor::handleHotkeyRegistrationFailed() {
    const std::string key = PreferenceKey::hasShownHotkeyFailedAlert(s_.bundle);
    if (s_.preferences.getBool(key).value_or(false)) return;
    s_.preferences.setBool(key, true);
    s_.mainQueue.postAfter(hotkeyFailedAlertDelay, lifetime_.guard([this] { showHotkeyNotWorkingAlert(); }));
}

TwoLineTitle PermissionMonitor::permissionTitle(std::string_view icon, std::string_view name,
                                                std::string_view subtitle) {
    return TwoLineTitle{std::string(icon) + " " + std::string(name), "    " + std::string(subtitle)};
}

MenuModel PermissionMonitor::buildPermissionsMenu() {
    const bool accessibility = robustAccessibilityCheck();
    const bool microphone = microphoneGranted();
    const bool reminders = remindersGranted();
    const auto mark = [](bool granted) { return granted ? "✅" : "❌"; };
    s_.log.line("📊 Permission Status Check:");
    s_.log.line(std::string("   - Accessibility (Global Hotkey): ") + mark(accessibility));
    s_.log.line(std::string("   - Microphone (Voice Capture): ") + mark(microphone));
    s_.log.line(std::string("   - Reminders: ") + mark(reminders));

    const bool all = accessibility && microphone && reminders;
    const Lifetime& life = lifetime_;
    MenuModel menu;

    MenuItem header;
    header.title = all ? "✅ All Permissions Granted" : "⚠️ Action Required";
    header.enabled = false;
    menu.push_back(std::move(header));
    menu.push_back(MenuItem::separator());

    struct Row {
        bool granted;
        const char* name;
        const char* grantedTip;
        const char* missingTip;
        std::function<void()> action;
    };
    const Row rows[] = {
        {accessibility, "Global Hotkey", "Hotkey works from any app", "Click to enable hotkey from any app",
         life.guard([this] { requestAccessibilityPermission(); })},
        {microphone, "Voice Capture", "Voice capture is enabled", "Click to enable voice capture",
         life.guard([this] { requestMicrophonePermission(); })},
        {reminders, "Create Reminders", "Can create reminders", "Click to enable reminder creation",
         life.guard([this] { requestRemindersPermission(); })},
    };
    for (const Row& row : rows) {
        MenuItem item;
        item.title = std::string(row.granted ? "✅ " : "⚠️ ") + row.name;
        if (!row.granted) item.attributedTitle = permissionTitle("⚠️", row.name, "Click to enable");
        item.toolTip = row.granted ? row.grantedTip : row.missingTip;
        item.action = row.action;
        menu.push_back(std::move(item));
    }
    menu.push_back(MenuItem::separator());

    if (!all) {
        MenuItem why;
        why.title = "Why do we need these?";
        why.action = life.guard([this] { showPermissionsHelp(); });
        menu.push_back(std::move(why));
    }
    MenuItem fix;
    fix.title = "Hotkey not working? Fix it...";
    fix.action = life.guard([this] { troubleshootPermissions(); });
    menu.push_back(std::move(fix));
    return menu;
}

} // namespace jotwing
