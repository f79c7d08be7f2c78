/*
 * Keeps track of whether accessibility, the microphone and reminders are usable, and turns changes
 * into log lines, notifications, menu updates and hotkey registration. Three last-known flags are
 * the shared state: the launch record gives them a baseline, and the repeating checks compare them
 * with fresh readings so that a change is acted on once. Menu entries and hotkey failures lead to
 * modal alerts, which may open a settings pane or start a limited run of polling. Work queued for
 * later goes through a lifetime guard that the destructor ends.
 */
#include "app/permission_monitor.h"

#include "capture/notification_names.h"
#include "capture/preference_keys.h"

#include <algorithm>

namespace jotwing {

namespace {

const char* boolText(bool value) { return value ? "true" : "false"; }

std::string accessibilityAlertText(const std::string& flow) {
    return "Flow Mode (" + flow +
           ") types what you say into the text field that has the focus, in any application. It finds that field "
           "through your session's accessibility bus (AT-SPI), which is off.\n\n"
           "Click \"Grant Permission\" to turn the accessibility bus on for your session, as a screen reader does; it "
           "stays on until you turn it off in your desktop's accessibility settings.\n\n"
           "The hotkeys and everything else in Jotwing work without it.";
}

const char* const kNoAccessibilityBusTitle = "Flow Mode Is Unavailable";
const char* const kNoAccessibilityBusText =
    "Flow Mode finds the focused text field through the session's accessibility bus (AT-SPI), and this session "
    "has none running.\n\n"
    "Install the package at-spi2-core (it provides the accessibility bus) and log in again. Everything else in "
    "Jotwing works without it.";

// The pair holds the capture shortcut first and the Flow Mode shortcut second. The analytics flag
// picks the privacy paragraph, so that paragraph must be kept in step with what is really sent.
std::string helpText(const std::pair<std::string, std::string>& hotkeys, bool analytics) {
    return "Jotwing needs a few things from your desktop:\n\n"
           "🎹 Global Hotkeys (" + hotkeys.first + ", " + hotkeys.second + ")\n"
           "Jotwing takes its shortcuts on the X server, so they work from any application. A shortcut another "
           "program already uses is listed in this menu; choose another in the settings.\n\n"
           "🎤 Voice Capture (Microphone)\n"
           "Speak instead of typing. Speech is recognised offline by PocketSphinx: your voice never leaves this "
           "computer.\n\n"
           "🌊 Flow Mode (Accessibility)\n"
           "Flow Mode types what you say into the focused text field of any application. It finds that field "
           "through the desktop's accessibility bus (AT-SPI).\n\n"
           "📝 Create Reminders\n"
           "Jotwing keeps your reminders itself, in the list \"Jotwing Inbox\", and shows a desktop notification "
           "when one is due.\n\n" +
           (analytics ? "Your privacy matters: Jotwing sends anonymous usage analytics (no personal data, never what "
                        "you write or say) to help improve the app. Notes stay in Jotwing's store and your notes "
                        "folder on this computer."
                      : "Your privacy matters: nothing you write or say leaves this computer. Notes stay in "
                        "Jotwing's store and your notes folder.");
}

std::string hotkeyNotWorkingText(const std::pair<std::string, std::string>& hotkeys) {
    return "If " + hotkeys.first + " or " + hotkeys.second + " does nothing:\n\n"
           "1. Another program may use the same shortcut. Jotwing lists a shortcut it could not take in this menu "
           "and takes it as soon as it is free; or choose another one in Jotwing's settings.\n\n"
           "2. Jotwing must be running: its lightning bolt is in the tray, or run \"jotwing\" again.\n\n"
           "3. On Wayland, shortcuts of X11 programs only work while an X11 window has the focus. Add a shortcut in "
           "your desktop's keyboard settings that runs \"jotwing --toggle\" (capture) or \"jotwing --flow\" "
           "(Flow Mode).";
}

// "Alt+X", "Alt+X and Alt+F".
std::string joined(const std::vector<TakenHotkey>& taken) {
    std::string text;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        // The last separator is "and", earlier ones are commas. With three entries, i = 1 gives ",
        // " and i = 2 gives " and ", so the text reads "A, B and C"; an empty list gives an empty
        // text.
        if (i > 0) text += i + 1 == taken.size() ? " and " : ", ";
        text += taken[i].shortcut;
    }
    return text;
}

// The switch has no default, so a compiler can warn when a new pane is not handled; the return
// after it covers a value outside the enumerators.
std::string_view panelButton(SettingsPane panel) {
    switch (panel) {
    case SettingsPane::accessibility: return "Open Accessibility Settings";
    case SettingsPane::microphone: return "Open Sound Settings";
    case SettingsPane::reminders: return "Open Settings";
    }
    return "Open Settings";
}

std::string_view panelName(SettingsPane panel) {
    switch (panel) {
    case SettingsPane::accessibility: return "accessibility";
    case SettingsPane::microphone: return "sound";
    case SettingsPane::reminders: return "reminders";
    }
    return "";
}

} // namespace

// One run of accessibility polling: the ticks so far and the timer that drives them. pollers_ owns
// it, and the timer's callback holds only a weak pointer, so the poller is not kept alive through
// its own timer.
struct PermissionMonitor::Poller {
    int counter = 0;
    TimerHandle timer;
};

// eventStore_ is made from s_, so s_ has to be declared before it in the class. The store may be
// null, which the methods using it check for.
PermissionMonitor::PermissionMonitor(const PermissionServices& services, PermissionDelegate delegate)
    : s_(services), delegate_(std::move(delegate)), eventStore_(s_.makeReminderStore()) {}

// Ended in the destructor's body, before any member is destroyed, so that guarded callbacks still
// waiting in the queue do not reach a dead monitor.
PermissionMonitor::~PermissionMonitor() { lifetime_.end(); }

// Sets the baseline for the later comparisons without logging a change, posting a notification or
// updating the menu. Call it before the launch check and the monitoring, which read these flags.
void PermissionMonitor::recordLaunchState() {
    lastAccessibilityStatus_ = robustAccessibilityCheck();
    lastMicrophoneStatus_ = microphoneGranted();
    lastRemindersStatus_ = remindersGranted();
}

// Either reading is enough: trusted = false with a working probe logs a warning and returns true.
// Polling, monitoring and menu building all come through here, so a lasting mismatch is logged
// again at each of them.
bool PermissionMonitor::robustAccessibilityCheck() {
    const bool trusted = s_.accessibility.isProcessTrusted(false);
    const bool probe = accessibilityProbeWorks(s_.accessibility);
    if (trusted != probe) {
        s_.log.warning(std::string("⚠️ Accessibility state mismatch! accessibility bus on=") + boolText(trusted) +
                    ", probe=" + boolText(probe));
    }
    return trusted || probe;
}

bool PermissionMonitor::microphoneGranted() { return s_.microphone.authorizationStatus() == PermissionStatus::granted; }

// A null store counts as not granted. Write-only access is accepted along with full access.
bool PermissionMonitor::remindersGranted() {
    if (!eventStore_) return false;
    const int status = eventStore_->authorizationStatus();
    return status == ReminderAuthorization::fullAccess || status == ReminderAuthorization::writeOnly;
}

void PermissionMonitor::updateMenu() {
    if (delegate_.updateMenu) delegate_.updateMenu();
}

// Does nothing until a hotkey monitor exists, so a change of permission repeats an earlier
// registration but does not cause the first one. A delegate without hotkeyMonitorExists is treated
// as having no monitor.
void PermissionMonitor::forceReregisterHotkeys() {
    if (!delegate_.hotkeyMonitorExists || !delegate_.hotkeyMonitorExists()) return;
    s_.log.debug("🔄 Force re-registering hotkey...");
    if (delegate_.setupHotkeys) delegate_.setupHotkeys();
}

// Capture comes first and Flow Mode second; the alert texts rely on that order. The literals stand
// in when the delegate supplies no texts.
std::pair<std::string, std::string> PermissionMonitor::hotkeyTexts() const {
    if (delegate_.hotkeyTexts) return delegate_.hotkeyTexts();
    return {"Alt+X", "Alt+F"};
}

// An empty list means either that no shortcut is taken or that there is no monitor to ask. Callers
// treat both alike.
std::vector<TakenHotkey> PermissionMonitor::takenHotkeys() const {
    if (!delegate_.takenHotkeys || !delegate_.hotkeyMonitorExists || !delegate_.hotkeyMonitorExists()) return {};
    return delegate_.takenHotkeys();
}

// Returns the runner's answer, which callers read as an index into the buttons: 0 is the first
// one, so the button that acts has to come first in the list.
int PermissionMonitor::runAlert(std::string message, std::string text, std::vector<std::string> buttons,
                                bool activate) {
    if (activate) s_.desktop.bringToFront();
    return s_.alerts.runModal(
        AlertRequest{std::move(message), std::move(text), AlertStyle::informational, std::move(buttons)});
}

// Returns true when the user chose the button that opens the panel, even if opening it then
// failed, since openPanel only logs that. Dismissing the alert and having no panel both return
// false.
bool PermissionMonitor::runPanelAlert(std::string message, std::string text, SettingsPane panel,
                                      std::string_view dismiss, bool activate) {
    if (!s_.desktop.hasSettingsPane(panel)) {
        // No panel to open: the alert says what to do, and offers no button that would do nothing.
        runAlert(std::move(message), text + "\n\n" + s_.desktop.settingsInstructions(panel), {"OK"}, activate);
        return false;
    }
    const int answer = runAlert(std::move(message), std::move(text), {std::string(panelButton(panel)), std::string(dismiss)},
                                activate);
    if (answer != 0) return false;
    openPanel(panel);
    return true;
}

void PermissionMonitor::openPanel(SettingsPane panel) {
    if (s_.desktop.openSettingsPane(panel))
        s_.log.info("⚙️ Opened the desktop's " + std::string(panelName(panel)) + " settings");
    else
        s_.log.error("❌ The desktop's " + std::string(panelName(panel)) + " settings could not be opened");
}

// Checks without prompting, so starting the program raises no accessibility alert from here.
// Hotkeys are registered again only if the bus was off in the launch record and is on now.
void PermissionMonitor::checkAccessibilityAtLaunch() {
    const bool ok = robustAccessibilityCheck();
    s_.log.debug(std::string("🔍 Initial Accessibility check (robust): ") + boolText(ok));
    // This has to compare with the old flag before the next line overwrites it, or the change from
    // off to on would be lost.
    if (ok && !lastAccessibilityStatus_) forceReregisterHotkeys();
    lastAccessibilityStatus_ = ok;
    s_.log.info(std::string("🔐 Accessibility permissions: ") + (ok ? "✅ Granted" : "❌ Not granted"));
    if (!ok) s_.log.info("💡 Flow Mode asks to turn the accessibility bus on when it first starts");
}

// Callers come here after a failed check. The result tells what the user chose, not whether it
// worked: turnedOn is also returned when the bus is still off and only the polling can find out
// more.
PermissionMonitor::AccessibilityAnswer PermissionMonitor::promptForAccessibility() {
    // The probe separates a session without a bus from one where the bus is merely off. On
    // cannotComplete the alert names the package to install, as a button to turn the bus on would
    // have nothing to act on; any other result goes on to the question.
    const auto probe = s_.accessibility.copyAttributeValue(s_.accessibility.createSystemWide(),
                                                           AXAttribute::focusedApplication);
    if (probe.error == AXError::cannotComplete) {
        s_.log.warning("❌ No accessibility bus in this session: Flow Mode is unavailable");
        runAlert(kNoAccessibilityBusTitle, kNoAccessibilityBusText, {"OK"}, true);
        return AccessibilityAnswer::unavailable;
    }
    const int answer = runAlert("Accessibility Permission Required", accessibilityAlertText(hotkeyTexts().second),
                                {"Grant Permission", "Later"}, true);
    if (answer != 0) {
        s_.log.info("⏭️ The accessibility bus stays off");
        return AccessibilityAnswer::declined;
    }
    // Asking with the prompt turns the session's accessibility bus on. Where that did not work, the
    // desktop's own switch, where it has one; the polling sees the bus come on either way.
    s_.log.info("🔓 Turning the accessibility bus on");
    s_.accessibility.isProcessTrusted(true);
    if (!robustAccessibilityCheck() && s_.desktop.hasSettingsPane(SettingsPane::accessibility))
        openPanel(SettingsPane::accessibility);
    // The last-known flag is left alone here. If it is still off when a tick finds the bus on,
    // that tick posts the notification, registers the hotkeys and updates the menu.
    startAccessibilityPolling();
    return AccessibilityAnswer::turnedOn;
}

// Leaves the last-known flag as it is when the bus is already on, so the periodic check can still
// notice and announce that change.
PermissionMonitor::AccessibilityAnswer PermissionMonitor::askForAccessibility() {
    if (robustAccessibilityCheck()) return AccessibilityAnswer::alreadyOn;
    return promptForAccessibility();
}

void PermissionMonitor::checkAccessibilityAndPrompt() {
    const bool ok = robustAccessibilityCheck();
    s_.log.debug(std::string("🔍 Initial Accessibility check (robust): ") + boolText(ok));
    // ok is not read again after the prompt, so the flag and the log below describe the state
    // before the question. If the user has just turned the bus on, the flag is off and the polling
    // or the periodic check reports the change.
    if (!ok) promptForAccessibility();
    if (ok && !lastAccessibilityStatus_) {
        // Set before calling out, so a check made during the registration finds no change left to
        // handle.
        lastAccessibilityStatus_ = true;
        forceReregisterHotkeys();
    }
    lastAccessibilityStatus_ = ok;
    s_.log.info(std::string("🔐 Accessibility permissions: ") + (ok ? "✅ Granted" : "❌ Not granted"));
    if (!ok) {
        s_.log.warning("⚠️ Flow Mode will not find text fields while the accessibility bus is off");
        s_.log.info("💡 Turn on the accessibility bus for Flow Mode");
    }
}

// Each accepted prompt starts a poller with a counter of its own, so several can run side by side.
// They share the last-known flag, which keeps them from announcing the same change twice.
void PermissionMonitor::startAccessibilityPolling() {
    auto poller = std::make_shared<Poller>();
    const std::weak_ptr<Poller> weakPoller = poller;
    // Two things may be gone when a tick arrives: the guard covers the monitor, and the weak
    // pointer covers a poller already removed from pollers_.
    poller->timer = s_.mainQueue.scheduleRepeating(pollingInterval, lifetime_.guard([this, weakPoller] {
        if (auto p = weakPoller.lock()) pollAccessibility(p);
    }));
    pollers_.push_back(std::move(poller));
}

void PermissionMonitor::pollAccessibility(const std::shared_ptr<Poller>& poller) {
    // The reference must not point at an element of pollers_, because erasing moves and destroys
    // elements while the value is still being compared. The timer callback passes its own locked
    // copy, which also keeps the poller alive until this function returns.
    const auto stop = [this, &poller] {
        poller->timer.cancel();
        std::erase(pollers_, poller);
    };
    ++poller->counter;
    // The counter is raised first, so ticks 1 to pollingLimit check the bus and the tick after
    // them only stops the timer.
    if (poller->counter > pollingLimit) {
        stop();
        return;
    }
    const bool ok = robustAccessibilityCheck();
    s_.log.debug("🔄 Polling accessibility status (" + std::to_string(poller->counter) + "): " + boolText(ok));
    // If the periodic check saw the change first, the flag is already on and this block is
    // skipped; the poller then runs quietly to its limit.
    if (ok && !lastAccessibilityStatus_) {
        s_.log.info("🎉 Permission granted detected via polling!");
        lastAccessibilityStatus_ = true;
        s_.notifications.post(NotificationName::accessibilityPermissionChanged);
        forceReregisterHotkeys();
        updateMenu();
        stop();
    }
}

std::size_t PermissionMonitor::activePollers() const { return pollers_.size(); }

// Unlike the accessibility polling, this check has no tick limit, and it covers the microphone and
// reminders as well.
void PermissionMonitor::startPermissionMonitoring() {
    permissionCheckTimer_ =
        s_.mainQueue.scheduleRepeating(monitoringInterval, lifetime_.guard([this] { checkPermissionChanges(); }));
}

// Compares each permission with its flag on its own, so several changes in one tick are all
// handled, and an unchanged permission causes no action. Accessibility alone posts notifications
// and, when it comes on, registers the hotkeys again; the other two update their flag, the log and
// the menu.
void PermissionMonitor::checkPermissionChanges() {
    const bool accessibility = robustAccessibilityCheck();
    if (lastAccessibilityStatus_ && !accessibility) {
        s_.log.warning("⚠️ Accessibility permissions revoked! Flow Mode won't find text fields.");
        // In each branch the flag changes before anything outside is called, so a nested check
        // triggered by a notification or the menu does not report the same change again.
        lastAccessibilityStatus_ = false;
        s_.notifications.post(NotificationName::accessibilityPermissionChanged);
        updateMenu();
    } else if (!lastAccessibilityStatus_ && accessibility) {
        s_.log.info("🎉 Accessibility permissions granted! Re-registering global hotkey...");
        lastAccessibilityStatus_ = true;
        s_.notifications.post(NotificationName::accessibilityPermissionChanged);
        // The tutorial's view model observes this name and bumps its revision in response.
        s_.notifications.post(NotificationName::hotkeyChanged);
        forceReregisterHotkeys();
        updateMenu();
    }

    const bool microphone = microphoneGranted();
    if (lastMicrophoneStatus_ && !microphone) {
        s_.log.warning("⚠️ Microphone permission revoked!");
        lastMicrophoneStatus_ = false;
        updateMenu();
    } else if (!lastMicrophoneStatus_ && microphone) {
        s_.log.info("🎉 Microphone permission granted!");
        lastMicrophoneStatus_ = true;
        updateMenu();
    }

    const bool reminders = remindersGranted();
    if (lastRemindersStatus_ && !reminders) {
        s_.log.warning("⚠️ Reminders permission revoked!");
        lastRemindersStatus_ = false;
        updateMenu();
    } else if (!lastRemindersStatus_ && reminders) {
        s_.log.info("🎉 Reminders permission granted!");
        lastRemindersStatus_ = true;
        updateMenu();
    }
}

void PermissionMonitor::requestPermissionsOnLaunch() {
    s_.log.debug("🔐 Requesting permissions on launch...");
    launchStore_ = s_.makeReminderStore(); // not `eventStore_`: a store of its own, kept until it answers
    // With no store there is nothing to ask, so launch goes on without an alert; the menu still
    // shows reminders as missing when eventStore_ is null or refuses.
    if (!launchStore_) return;
    // The store's callback captures the queue rather than this, because the answer may come after
    // the monitor is gone. It only posts; the guard is called from the queue. The queue itself
    // must outlive the request.
    MainQueue& queue = s_.mainQueue;
    launchStore_->requestFullAccess(
        [&queue, guard = lifetime_.guard([this](bool granted, const std::optional<std::string>& error) {
             if (granted) {
                 s_.log.info("✅ Reminders access granted");
                 return;
             }
             s_.log.warning("❌ Reminders access denied: " + error.value_or("nil"));
             showRemindersRefusedAlert();
         })](bool granted, std::optional<std::string> error) {
            // The answer is moved into the posted task, since the callback's arguments may be gone
            // by the time the queue runs it.
            queue.post([guard, granted, error = std::move(error)] { guard(granted, error); });
        });
}

// Passes false for activate, so this alert, which follows the launch request and not a click, does
// not bring the program to the front first.
void PermissionMonitor::showRemindersRefusedAlert() {
    runPanelAlert("Reminders Unavailable",
                  "Jotwing cannot open its reminder store, so reminders cannot be created or shown. Notes work as "
                  "before.",
                  SettingsPane::reminders, "Later", false);
}

void PermissionMonitor::showPermissionNeededAlert(std::string message, std::string status, SettingsPane panel) {
    runPanelAlert(std::move(message), std::move(status), panel, "Later", true);
}

void PermissionMonitor::showAlreadyEnabledAlert(std::string_view name, std::string_view message) {
    runAlert(std::string(name) + " Already Enabled", std::string(message), {"OK"}, true);
}

void PermissionMonitor::requestAccessibilityPermission() {
    s_.log.debug("🖱️ User clicked Accessibility permission menu item");
    checkAccessibilityAndPrompt();
}

// Acts on the status at the moment of the click, which may differ from the one the menu was built
// with. The system is asked only while the status is undetermined; the other states get an alert.
void PermissionMonitor::requestMicrophonePermission() {
    switch (s_.microphone.authorizationStatus()) {
    case PermissionStatus::restricted:
    case PermissionStatus::denied:
        showPermissionNeededAlert("Microphone Needed",
                                  "Jotwing finds no microphone to record from, so voice capture is off; you can still "
                                  "type. Connect a microphone and choose it as the input device.",
                                  SettingsPane::microphone);
        break;
    case PermissionStatus::granted:
        showAlreadyEnabledAlert("Microphone", "Voice capture is already enabled and working. Speech is recognised "
                                              "offline by PocketSphinx: your voice never leaves this computer.");
        break;
    case PermissionStatus::notDetermined: {
        MainQueue& queue = s_.mainQueue;
        // Same pattern as the launch request: the callback posts to the main queue and the guard
        // runs there. A refusal changes neither the flag nor the menu.
        s_.microphone.requestAccess([&queue, guard = lifetime_.guard([this](bool granted) {
                                         if (!granted) return;
                                         s_.log.info("✅ Microphone access granted");
                                         // Recording the grant here keeps the next periodic check
                                         // from announcing it a second time.
                                         lastMicrophoneStatus_ = true;
                                         updateMenu();
                                     })](bool granted) { queue.post([guard, granted] { guard(granted); }); });
        break;
    }
    }
}

void PermissionMonitor::requestRemindersPermission() {
    // A null store is given the status denied, so it ends in the last branch and the request below
    // is not made through a null pointer.
    const int status = eventStore_ ? eventStore_->authorizationStatus() : ReminderAuthorization::denied;
    if (status == ReminderAuthorization::fullAccess || status == ReminderAuthorization::writeOnly) {
        showAlreadyEnabledAlert("Reminders", "Reminder creation is already enabled and working. Jotwing keeps your "
                                             "reminders itself and notifies you when one is due.");
    } else if (status == ReminderAuthorization::notDetermined) {
        MainQueue& queue = s_.mainQueue;
        eventStore_->requestFullAccess(
            [&queue, guard = lifetime_.guard([this](bool granted) {
                 if (!granted) return;
                 s_.log.info("✅ Reminders access granted");
                 // Recorded at once, as for the microphone, so the periodic check sees no change.
                 lastRemindersStatus_ = true;
                 updateMenu();
             })](bool granted, const std::optional<std::string>&) { queue.post([guard, granted] { guard(granted); }); });
    } else {
        showPermissionNeededAlert("Reminders Unavailable", "Reminder creation is currently disabled.",
                                  SettingsPane::reminders);
    }
}

void PermissionMonitor::showPermissionsHelp() {
    runAlert("Why Jotwing Needs Permissions", helpText(hotkeyTexts(), s_.analyticsEnabled), {"Got It"}, true);
}

void PermissionMonitor::showHotkeyNotWorkingAlert() {
    const int answer = runAlert("Hotkey Not Working?", hotkeyNotWorkingText(hotkeyTexts()), {"Open Settings", "OK"}, true);
    if (answer == 0 && delegate_.openSettings) delegate_.openSettings();
}

void PermissionMonitor::troubleshootPermissions() { showHotkeyNotWorkingAlert(); }

// Reads the list again instead of taking it from the caller: the alert may come after a delay or
// from a menu built earlier, and if the shortcuts have become free meanwhile nothing is shown.
void PermissionMonitor::showTakenHotkeysAlert() {
    const auto taken = takenHotkeys();
    if (taken.empty()) return;
    const std::string shortcuts = joined(taken);
    std::string text = "Another program already uses " + shortcuts + ", so Jotwing cannot use ";
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (i > 0) text += " or ";
        // One entry reads "cannot use it for" and its purpose, as the shortcut was just named. Two
        // entries name each again, as in "Alt+X for" the first purpose "or Alt+F for" the second.
        text += (taken.size() > 1 ? taken[i].shortcut + " for " : std::string("it for ")) + taken[i].purpose;
    }
    text += ".\n\nChoose another shortcut in Jotwing's settings, or free " + shortcuts +
            " in the other program: Jotwing takes it as soon as it is free.";
    const int answer = runAlert(shortcuts + (taken.size() > 1 ? " Are Taken" : " Is Taken"), text,
                                {"Open Settings", "Later"}, true);
    if (answer == 0 && delegate_.openSettings) delegate_.openSettings();
}

// Chooses between two alerts. When the taken shortcuts are known, an alert names them; otherwise a
// general alert with things to try is shown, limited by a stored preference rather than by this
// run.
void PermissionMonitor::handleHotkeyRegistrationFailed() {
    if (const auto taken = takenHotkeys(); !taken.empty()) {
        // Each taken shortcut is told of once a run; the menu keeps showing it.
        bool news = false;
        for (const auto& t : taken) {
            // Shortcuts are remembered by their text, so one that becomes free and is taken again
            // in the same run does not raise another alert.
            if (std::find(toldTaken_.begin(), toldTaken_.end(), t.shortcut) != toldTaken_.end()) continue;
            toldTaken_.push_back(t.shortcut);
            news = true;
        }
        // One new shortcut is enough to raise the alert, which then lists all that are taken at
        // that time, including those told of before.
        if (news)
            s_.mainQueue.postAfter(hotkeyFailedAlertDelay, lifetime_.guard([this] { showTakenHotkeysAlert(); }));
        // Returns before the preference is touched, so a failure with a known cause does not use
        // up the general alert.
        return;
    }
    const std::string key = PreferenceKey::hasShownHotkeyFailedAlert(s_.bundle);
    if (s_.preferences.getBool(key).value_or(false)) return;
    // Stored when the alert is scheduled, not when it appears, so a second failure during the
    // delay does not queue another one. An unset preference counts as not shown.
    s_.preferences.setBool(key, true);
    s_.mainQueue.postAfter(hotkeyFailedAlertDelay, lifetime_.guard([this] { showHotkeyNotWorkingAlert(); }));
}

// The four spaces indent the second line so that it sits under the name rather than under the
// icon.
TwoLineTitle PermissionMonitor::permissionTitle(std::string_view icon, std::string_view name,
                                                std::string_view subtitle) {
    return TwoLineTitle{std::string(icon) + " " + std::string(name), "    " + std::string(subtitle)};
}

// Works from fresh readings and leaves the last-known flags alone, so building the menu does not
// hide a change from the periodic check. The actions are guarded because the returned menu may
// outlive the monitor.
MenuModel PermissionMonitor::buildPermissionsMenu() {
    const bool accessibility = robustAccessibilityCheck();
    const bool microphone = microphoneGranted();
    const bool reminders = remindersGranted();
    const auto taken = takenHotkeys();
    const auto mark = [](bool granted) { return granted ? "✅" : "❌"; };
    s_.log.debug("📊 Permission Status Check:");
    s_.log.debug(std::string("   - Accessibility (Flow Mode): ") + mark(accessibility));
    s_.log.debug(std::string("   - Microphone (Voice Capture): ") + mark(microphone));
    s_.log.debug(std::string("   - Reminders: ") + mark(reminders));
    if (!taken.empty()) s_.log.debug("   - Hotkeys taken by other programs: " + joined(taken));

    const bool all = accessibility && microphone && reminders;
    const Lifetime& life = lifetime_;
    MenuModel menu;

    MenuItem header;
    // A taken shortcut also calls for action, even with all three permissions granted. The "Why do
    // we need these?" entry further down depends on the permissions alone, as its help text is
    // about them.
    header.title = all && taken.empty() ? "✅ All Permissions Granted" : "⚠️ Action Required";
    header.enabled = false;
    menu.push_back(std::move(header));
    menu.push_back(MenuItem::separator());

    for (const auto& t : taken) {
        MenuItem item;
        item.title = "⚠️ " + t.shortcut + " is taken by another program";
        item.toolTip = "Jotwing cannot use " + t.shortcut + " for " + t.purpose + ": click to choose another shortcut";
        // Each of these entries opens the same alert, which covers every shortcut taken at the
        // time of the click and not just the one in the title.
        item.action = life.guard([this] { showTakenHotkeysAlert(); });
        menu.push_back(std::move(item));
    }

    struct Row {
        bool granted;
        const char* name;
        const char* grantedTip;
        const char* missingTip;
        std::function<void()> action;
    };
    // Granted rows keep their action. Clicking one shows the "Already Enabled" alert for the
    // microphone and reminders, while for accessibility it only checks and logs.
    const Row rows[] = {
        {accessibility, "Flow Mode Typing", "The accessibility bus is on: Flow Mode finds the focused text field",
         "Click to turn on the accessibility bus, which Flow Mode needs to find the focused text field",
         life.guard([this] { requestAccessibilityPermission(); })},
        {microphone, "Voice Capture", "Voice capture is enabled", "Click to see how to connect a microphone",
         life.guard([this] { requestMicrophonePermission(); })},
        {reminders, "Create Reminders", "Jotwing keeps your reminders and notifies you when one is due",
         "Click to see why reminders cannot be saved", life.guard([this] { requestRemindersPermission(); })},
    };
    for (const Row& row : rows) {
        MenuItem item;
        item.title = std::string(row.granted ? "✅ " : "⚠️ ") + row.name;
        // The two-line title is set only for a missing permission; the plain title above is set in
        // both cases.
        if (!row.granted) item.attributedTitle = permissionTitle("⚠️", row.name, "Click to enable");
        item.toolTip = row.granted ? row.grantedTip : row.missingTip;
        item.action = row.action;
        menu.push_back(std::move(item));
    }
    // The row appears only if the delegate names a mechanism; a missing callback and an empty
    // answer both leave it out. It is disabled because it only informs.
    if (const std::string mechanism = delegate_.shortcutMechanism ? delegate_.shortcutMechanism() : std::string();
        !mechanism.empty()) {
        MenuItem shortcuts;
        shortcuts.title = "Shortcuts: " + mechanism;
        shortcuts.toolTip = "What registers Jotwing's global shortcuts with the desktop";
        shortcuts.enabled = false;
        menu.push_back(std::move(shortcuts));
    }
    menu.push_back(MenuItem::separator());

    if (!all) {
        MenuItem why;
        why.title = "Why do we need these?";
        why.action = life.guard([this] { showPermissionsHelp(); });
        menu.push_back(std::move(why));
    }
    // Offered whatever the permissions are, since a shortcut can fail for reasons that the rows
    // above do not show.
    MenuItem fix;
    fix.title = "Hotkey not working? Fix it...";
    fix.action = life.guard([this] { troubleshootPermissions(); });
    menu.push_back(std::move(fix));
    return menu;
}

} // namespace jotwing
