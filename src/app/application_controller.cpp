/*
 * Builds the application's long-lived components, wires the tray menu, hotkeys and outside
 * requests to shared actions, and takes it all down again. The permission monitor exists from the
 * constructor on; start() makes the rest, so code that can run earlier checks those pointers for
 * null. A Flow Mode start passes through several delayed steps that carry a request number and
 * share flowStartPending_, which is how a later press calls it off. Most callbacks go through
 * lifetime_.guard, and the destructor ends that lifetime before it releases anything.
 */
#include "app/application_controller.h"

#include "capture/notification_names.h"
#include "capture/preference_keys.h"
#include "stores/notes_engine.h"

#include <cmath>
#include <utility>

namespace jotwing {

namespace {

const char* text(bool value) { return value ? "true" : "false"; }

// Activating does not count here: the menu's check mark waits for listening, while
// toggleFlowMode() treats both as running.
bool listening(const FlowModeState& state) { return state.is(FlowModeState::Case::listening); }

} // namespace

ApplicationController::ApplicationController(ApplicationServices services) : s_(std::move(services)) {
    // The permission monitor is a part of the controller: its reminder store is made with it.
    PermissionDelegate delegate;
    delegate.updateMenu = lifetime_.guard([this] { updateMenu(); });
    // These lambdas read hotkeyMonitor_ when called, not now. It is null until start() makes it
    // and stays null when s_.hotkeys is empty, so each has an answer for that: false, an empty
    // list, an empty string or the default texts.
    delegate.hotkeyMonitorExists = [this] { return hotkeyMonitor_ != nullptr; };
    delegate.setupHotkeys = lifetime_.guard([this] {
        if (hotkeyMonitor_) hotkeyMonitor_->setupHotkeys();
    });
    delegate.hotkeyTexts = [this] { return hotkeyTexts(); };
    delegate.takenHotkeys = [this] {
        std::vector<TakenHotkey> taken;
        if (!hotkeyMonitor_) return taken;
        for (const auto& t : hotkeyMonitor_->takenHotkeys())
            taken.push_back({t.shortcut, t.flow ? "Flow Mode" : "capture"});
        return taken;
    };
    delegate.shortcutMechanism = [this] { return hotkeyMonitor_ ? std::string(hotkeyMonitor_->mechanism()) : std::string(); };
    delegate.openSettings = lifetime_.guard([this] { openSettings(); });
    // Made in the constructor body because the guards above need lifetime_, the last member to be
    // constructed. From here on permissionMonitor_ is used without a null check.
    permissionMonitor_ = std::make_unique<PermissionMonitor>(s_.permissions, std::move(delegate));
}

ApplicationController::~ApplicationController() {
    // Comes first, so that guarded callbacks still queued or held elsewhere drop out instead of
    // reaching members released below.
    lifetime_.end();
    s_.lifecycle.setQuitHook(nullptr);
    s_.activation.setHandlers({});
    observers_.clear();
    flowStateSub_ = {};
    pendingQuit_ = {};
    // The indicator and the hotkey monitor hold on to what the later members own.
    flowModeIndicatorController_.reset();
    // reset() leaves the pointer null, so the delegate of the permission monitor, which is
    // destroyed later, finds no monitor rather than a dangling one.
    hotkeyMonitor_.reset();
}

void ApplicationController::start() {
    if (launched_) return;
    launched_ = true;

    s_.analytics.trackAppLaunch();
    permissionMonitor_->recordLaunchState();
    // The first menu is built before the hotkey monitor and the Flow Mode controller exist, so it
    // shows the default shortcuts and an unchecked Flow Mode item.
    setupTrayItem();
    s_.lifecycle.setActivationPolicy(ActivationPolicy::accessory);
    checkOnboarding();
    // Only looked at: Flow Mode asks for it where it is needed.
    s_.mainQueue.postAfter(accessibilityCheckDelay,
                           lifetime_.guard([this] { permissionMonitor_->checkAccessibilityAtLaunch(); }));
    permissionMonitor_->requestPermissionsOnLaunch();

    if (s_.hotkeys) {
        hotkeyMonitor_ = std::make_unique<HotkeyMonitor>(*s_.hotkeys);
        hotkeyMonitor_->onHotkeyPressed = lifetime_.guard([this] {
            s_.log.info("🎯 Capture hotkey pressed - showing HUD");
            toggleCaptureWindow();
        });
        hotkeyMonitor_->onFlowHotkeyPressed = lifetime_.guard([this] {
            s_.log.info("🌊 Flow hotkey pressed - toggling Flow Mode");
            toggleFlowMode();
        });
    }

    CaptureWindowServices captureWindow = s_.captureWindow;
    captureWindow.capture.onStoreFatal = [this](std::string_view message) { noteStoreFailed(message); };
    captureWindowController_ = std::make_unique<CaptureWindowController>(captureWindow);

    flowModeController_ = FlowModeController::create(s_.flowMode);
    if (s_.makeFlowModeIndicator) flowModeIndicatorController_ = s_.makeFlowModeIndicator(flowModeController_);
    // The menu's check mark follows Flow Mode as it starts and stops.
    // (Posted: subscribers hear a new state before it is stored.)
    flowStateSub_ = flowModeController_->state.subscribeChanges(
        lifetime_.guard([this](const FlowModeState& state) {
            // Only a step into or out of listening concerns the menu: activating to error leaves
            // flowListening_ false and returns here, activating to listening posts one rebuild.
            if (listening(state) == flowListening_) return;
            flowListening_ = listening(state);
            s_.mainQueue.post(lifetime_.guard([this] { updateMenu(); }));
        }));

    const auto observe = [this](std::string_view name, void (ApplicationController::*handler)()) {
        observers_.push_back(s_.notifications.addObserver(name, lifetime_.guard([this, handler] { (this->*handler)(); })));
    };
    observe(NotificationName::hotkeyChanged, &ApplicationController::updateMenu);
    observe(NotificationName::flowHotkeyChanged, &ApplicationController::updateMenu);
    observers_.push_back(s_.notifications.addObserver(
        NotificationName::hotkeyRegistrationFailed,
        lifetime_.guard([this] { permissionMonitor_->handleHotkeyRegistrationFailed(); })));

    permissionMonitor_->startPermissionMonitoring();

    // These two come last, so that an outside request or a quit finds both controllers already
    // made.
    setupActivation();
    setupQuitHook();
}

void ApplicationController::setupTrayItem() {
    trayItem_ = s_.tray.makeItem();
    // The application goes on without a tray item: updateMenu() then returns early, and the
    // hotkeys still reach the toggles.
    if (!trayItem_) return;
    trayItem_->setImage("bolt.fill", "Jotwing");
    trayItem_->setMenuAboutToShow(lifetime_.guard([this] { onMenuAboutToShow(); }));
    updateMenu();
}

void ApplicationController::setupActivation() {
    AppActivation::Handlers handlers;
    // A second start asks to see the capture window: show it, never hide it.
    handlers.onActivate = lifetime_.guard([this] {
        if (!captureWindowVisible()) toggleCaptureWindow();
    });
    handlers.onToggle = lifetime_.guard([this] { toggleCaptureWindow(); });
    handlers.onFlow = lifetime_.guard([this] { toggleFlowMode(); });
    s_.activation.setHandlers(std::move(handlers));
}

void ApplicationController::setupQuitHook() {
    // Both branches end in done(): at once when nothing is being saved, otherwise from the
    // callback of whenSavesFinished(). That subscription is kept in pendingQuit_ because the wait
    // outlasts this call.
    s_.lifecycle.setQuitHook(lifetime_.guard([this](const std::function<void()>& done) {
        if (!captureWindowController_ || !captureWindowController_->saveInProgress()) {
            s_.log.info("🛑 Nothing in progress to finish");
            done();
            return;
        }
        // A capture the user confirmed is stored before the process ends, screenshot included.
        s_.log.info("🛑 Finishing the save in progress before quitting");
        pendingQuit_ = captureWindowController_->whenSavesFinished([this, done] {
            s_.log.info("✅ Save finished - quitting");
            done();
        });
    }));
}

void ApplicationController::onMenuAboutToShow() {
    s_.log.debug("🔄 Menu about to open - refreshing permission status...");
    updateMenu();
}


MenuItem ApplicationController::menuItem(std::string title, std::string keyEquivalent, void (ApplicationController::*action)()) {
    MenuItem item;
    item.title = std::move(title);
    item.keyEquivalent = std::move(keyEquivalent);
    // The tray item holds the menu, so the action is guarded and does nothing once the
    // controller's lifetime has ended.
    item.action = lifetime_.guard([this, action] { (this->*action)(); });
    return item;
}

MenuItem ApplicationController::flowModeMenuItem(const std::string& display) {
    MenuItem item = menuItem("Flow Mode (" + display + ")", "", &ApplicationController::toggleFlowMode);
    if (!flowModeController_) return item;
    item.checked = listening(flowModeController_->state.get());
    if (!flowModeController_->isAvailable()) {
        item.enabled = false;
        item.toolTip = "Flow Mode types into other applications, which this session does not allow (" +
                       flowModeController_->unavailableReason() + ")";
    }
    return item;
}

std::pair<std::string, std::string> ApplicationController::hotkeyTexts() const {
    if (!hotkeyMonitor_) return {std::string(defaultCaptureDisplay), std::string(defaultFlowDisplay)};
    return {hotkeyMonitor_->hotkeyDisplayString(), hotkeyMonitor_->flowHotkeyDisplayString()};
}

// Builds the whole menu anew instead of patching items, so each call picks up the current
// shortcuts, permissions and Flow Mode state together.
void ApplicationController::updateMenu() {
    if (!trayItem_) return;
    const auto [capture, flow] = hotkeyTexts();

    MenuItem permissions;
    permissions.title = "Permissions";
    permissions.submenu = permissionMonitor_->buildPermissionsMenu();

    MenuModel menu;
    menu.push_back(menuItem("Capture (" + capture + ")", "", &ApplicationController::toggleCaptureWindow));
    menu.push_back(flowModeMenuItem(flow));
    menu.push_back(MenuItem::separator());
    menu.push_back(std::move(permissions));
    menu.push_back(MenuItem::separator());
    menu.push_back(menuItem("View Notes...", "n", &ApplicationController::openNotesViewer));
    menu.push_back(menuItem("View Reminders...", "r", &ApplicationController::openRemindersViewer));
    menu.push_back(MenuItem::separator());
    menu.push_back(menuItem("Settings...", ",", &ApplicationController::openSettings));
    menu.push_back(menuItem("Show Tutorial...", "", &ApplicationController::showOnboarding));
    menu.push_back(MenuItem::separator());
    menu.push_back(menuItem("Quit", "q", &ApplicationController::quit));
    trayItem_->setMenu(std::move(menu));

    s_.log.debug(std::string("✅ Menu updated - Accessibility: ") + text(permissionMonitor_->robustAccessibilityCheck()) +
                ", Microphone: " + text(permissionMonitor_->microphoneGranted()) +
                ", Reminders: " + text(permissionMonitor_->remindersGranted()));
}

// A missing controller or window counts as not visible, so a caller that gets true may use
// captureWindowController_ without a null check.
bool ApplicationController::captureWindowVisible() const {
    return captureWindowController_ && captureWindowController_->window() && captureWindowController_->window()->isVisible();
}

void ApplicationController::toggleCaptureWindow() {
    if (captureWindowVisible()) {
        captureWindowController_->hide();
        return;
    }
    s_.analytics.track("Capture HUD Shown", {});
    if (captureWindowController_) captureWindowController_->show();
}

void ApplicationController::toggleFlowMode() {
    const bool overCaptureWindow = captureWindowVisible();
    s_.analytics.track("Flow Mode Toggled", {});
    if (!flowModeController_) {
        if (overCaptureWindow) captureWindowController_->hide();
        return;
    }
    const FlowModeState& state = flowModeController_->state.get();
    const bool running = state.is(FlowModeState::Case::activating) || state.is(FlowModeState::Case::listening);
    if (flowStartPending_ || running || state.is(FlowModeState::Case::error)) {
        if (flowStartPending_) s_.log.info("🛑 Flow Mode start called off");
        flowStartPending_ = false; // a second press while the start waits takes it back
        focusReturned_ = {};
        if (overCaptureWindow) captureWindowController_->hide();
        // A start that was still waiting has not reached the controller, so calling it off needs
        // only the cleared flag; toggle() is for a controller that is running or in error.
        if (running || state.is(FlowModeState::Case::error)) flowModeController_->toggle();
        return;
    }

    // Number and flag together stop outdated steps. The first press makes request 1; a second
    // clears flowStartPending_, so the steps of request 1 drop out. If a third press makes request
    // 2 and sets the flag again, a late step of request 1 still drops out, because 1 is not 2.
    const std::uint64_t request = ++flowModeRequest_;
    flowStartPending_ = true;
    if (!overCaptureWindow) {
        startFlowModeWithAccessibility(request);
        return;
    }
    // Typing goes to the field that had the focus before the capture window.
    captureWindowController_->hide(lifetime_.guard([this, request] { startFlowModeWithAccessibility(request); }));
}

void ApplicationController::startFlowModeWithAccessibility(std::uint64_t request) {
    if (!flowModeRequestCurrent(request)) return;
    // The time allowed for finding the focused element: 1.0 s when Accessibility is already on,
    // 3.0 s when it was turned on just now, 0 when it stays off.
    double focusWait = focusReturnWait;
    if (!permissionMonitor_->robustAccessibilityCheck()) {
        focusWait = 0; // no focus to wait for: the start says why
        // A session where Flow Mode is unavailable is not asked, and does not use up the one
        // question.
        if (flowModeController_->isAvailable() && !accessibilityAsked_) {
            accessibilityAsked_ = true; // once; the menu's item asks again
            const auto answer = permissionMonitor_->askForAccessibility();
            if (!flowModeRequestCurrent(request)) return; // called off while the question was open
            // The bus comes on, and the applications already open show themselves: a moment.
            if (answer == PermissionMonitor::AccessibilityAnswer::turnedOn) focusWait = accessibilityWait;
        }
    }
    // Seconds become a number of polls: 1.0 / 0.1 gives 10, 3.0 / 0.1 gives 30, and 0 gives none.
    // It rounds because 0.1 has no exact binary form: a plain cast would lose a poll if the
    // quotient fell just below a whole number.
    startFlowModeOnceInactive(request, static_cast<int>(std::lround(focusWait / focusPollInterval)));
}

void ApplicationController::startFlowModeOnceInactive(std::uint64_t request, int focusPolls) {
    if (!flowModeRequestCurrent(request)) return;
    if (!s_.flowMode.desktop.isActive()) {
        startFlowModeWhenFocusIsKnown(request, focusPolls);
        return;
    }
    // A window of this application (the capture window, an alert) had the focus and gave it back:
    // the desktop tells this application so a moment later, and Flow Mode stops when this
    // application is deactivated. It starts after that news, or when it does not come.
    const std::optional<std::string> own = s_.flowMode.bundleIdentifier;
    // The deactivation news and the timer below can both arrive. They share this one function, and
    // std::exchange empties it before the call, so the first goes on with the start and the second
    // finds nothing to run.
    auto proceed = std::make_shared<std::function<void()>>(lifetime_.guard([this, request, focusPolls] {
        focusReturned_ = {};
        startFlowModeWhenFocusIsKnown(request, focusPolls);
    }));
    const auto once = [proceed] {
        if (auto call = std::exchange(*proceed, nullptr)) call();
    };
    focusReturned_ = s_.flowMode.desktop.observeDeactivation(
        lifetime_.guard([this, own, once](const std::optional<std::string>& application) {
            // News about another application does not end the wait. If none about this one comes,
            // the timer goes on after 1.0 s.
            if (application != own) return;
            s_.mainQueue.post(once); // told from inside the platform's own handler: go on after it
        }));
    s_.mainQueue.postAfter(focusReturnWait, once);
}

void ApplicationController::startFlowModeWhenFocusIsKnown(std::uint64_t request, int pollsLeft) {
    if (!flowModeRequestCurrent(request)) return;
    // The field that has the focus again tells the accessibility bus so a moment after the window
    // manager gave it back.
    AccessibilityAPI& accessibility = s_.flowMode.accessibility;
    const bool known = accessibility.copyAttributeValue(accessibility.createSystemWide(), AXAttribute::focusedUIElement)
                           .error == AXError::success;
    // With pollsLeft at 10 there are up to 11 looks, one now and ten more at 0.1 s intervals,
    // about a second in all. With 0 there is a single look, and the start goes ahead whatever it
    // finds.
    if (!known && pollsLeft > 0) {
        s_.mainQueue.postAfter(focusPollInterval, lifetime_.guard([this, request, pollsLeft] {
            startFlowModeWhenFocusIsKnown(request, pollsLeft - 1);
        }));
        return;
    }
    // Cleared before start(), so that the next press is judged by the controller's own state and
    // not taken for calling off a waiting start.
    flowStartPending_ = false;
    focusReturned_ = {};
    flowModeController_->start(); // without a focused element, it says why
}

void ApplicationController::whenCaptureWindowCloses(std::function<void()> then) {
    CaptureWindowView* view = captureWindowController_ ? captureWindowController_->view() : nullptr;
    // With no view, or one already off the screen, there is nothing to wait for: the function runs
    // before this method returns.
    if (!view || !view->onScreen.get()) {
        then();
        return;
    }
    // Shared with the subscription and emptied on first use, so it runs once even if the window is
    // shown and hidden again later.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    captureWindowClosed_ = view->onScreen.subscribeChanges([this, pending](const bool& shown) {
        if (shown || !*pending) return;
        auto call = std::exchange(*pending, nullptr);
        // Told before the change is stored: act after it.
        s_.mainQueue.post(lifetime_.guard([call] { call(); }));
    });
}

void ApplicationController::openNotesViewer() { s_.windows.openNotesViewer(); }
void ApplicationController::openRemindersViewer() { s_.windows.openRemindersViewer(); }
void ApplicationController::openSettings() { s_.windows.openSettings(); }

void ApplicationController::showOnboarding() {
    s_.windows.showOnboarding(lifetime_.guard([this] { s_.log.info("✅ Onboarding completed"); }));
}

void ApplicationController::checkOnboarding() {
    // A preference that was never written counts as not completed, so a first run gets the
    // tutorial.
    if (s_.preferences.getBool(PreferenceKey::hasCompletedOnboarding).value_or(false)) return;
    // The tutorial would take the keyboard from a capture window opened at once: it waits for it.
    s_.mainQueue.postAfter(onboardingDelay, lifetime_.guard([this] {
        whenCaptureWindowCloses(lifetime_.guard([this] { showOnboarding(); }));
    }));
}

void ApplicationController::quit() { s_.lifecycle.terminate(); }

void ApplicationController::noteStoreFailed(std::string_view message) {
    if (storeFailed_) return;
    // Set before the modal alert, so that a further failure reported while it is open returns at
    // once instead of opening a second one.
    storeFailed_ = true;
    s_.log.error(message);
    const std::string path = NotesEngine::storePath(s_.captureWindow.capture.files).string();
    // Takes off what the alert text says anyway: first the prefix, then the path in brackets. With
    // the path /a/b, the prefix followed by "disk full (/a/b)" becomes "disk full". A message with
    // neither part stays whole.
    std::string reason(message.starts_with(NotesEngine::storeFailedPrefix) ? message.substr(NotesEngine::storeFailedPrefix.size()) : message);
    const std::string suffix = " (" + path + ")";
    if (reason.ends_with(suffix)) reason.erase(reason.size() - suffix.size());
    AlertRequest alert;
    alert.message = "Jotwing Cannot Open Its Note Store";
    alert.informativeText = "The note store\n" + path + "\ncould not be opened: " + reason +
                            ".\n\nJotwing quits now and leaves the file as it is. Free some disk space, fix the "
                            "file's permissions or move the file aside, then start Jotwing again.";
    alert.style = AlertStyle::critical;
    alert.buttons = {"Quit"};
    s_.alerts.runModal(alert);
    s_.log.error("🛑 Quitting: the note store cannot be opened");
    // Without an exit function control returns to the caller, and storeFailed_ keeps later reports
    // silent.
    if (s_.exitProcess) s_.exitProcess(1);
}

} // namespace jotwing
