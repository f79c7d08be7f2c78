/*
 * Ties the application together: it builds the menu, the hotkeys, the capture window and Flow Mode
 * at launch, and routes hotkeys, menu items and activations to them. Capture requests end in
 * showHUD and Flow Mode requests in toggleFlowMode, whichever way they came in. Starting Flow Mode
 * is a chain of steps over the main queue, which share flowStartPending_ and a request number so
 * that a second press can call it off. The constructor only makes the permission monitor; the rest
 * exists after applicationDidFinishLaunching, so many methods test for null.
 */
#include "app/app_delegate.h"

#include "capture/notification_names.h"
#include "capture/preference_keys.h"
#include "stores/notes_engine.h"

#include <cmath>
#include <utility>

namespace jotwing {

namespace {

const char* text(bool value) { return value ? "true" : "false"; }

// Activating does not count, so the menu's check mark appears once Flow Mode really listens;
// toggleFlowMode treats both states as running.
bool listening(const FlowModeState& state) { return state.is(FlowModeState::Case::listening); }

} // namespace

AppDelegate::AppDelegate(AppDelegateServices services) : s_(std::move(services)) {
    // The permission monitor is a part of the delegate: its reminder store is made with it.
    PermissionDelegate delegate;
    delegate.updateMenu = lifetime_.guard([this] { updateMenu(); });
    // hotkeyMonitor_ is still null here and stays null without a hotkey service, so these
    // callbacks look at the member when they are called and not now.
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
    delegate.openSettings = lifetime_.guard([this] { openSettings(); });
    permissionMonitor_ = std::make_unique<PermissionMonitor>(s_.permissions, std::move(delegate));
}

AppDelegate::~AppDelegate() {
    // Comes before anything is taken down, as queued and subscribed callbacks wrapped by lifetime_
    // capture `this`. The hooks handed to the services are then taken back one by one.
    lifetime_.end();
    s_.lifecycle.setQuitHook(nullptr);
    s_.activation.setHandlers({});
    observers_.clear();
    flowStateSub_ = {};
    pendingQuit_ = {};
    // The indicator and the hotkey monitor hold on to what the later members own.
    flowModeIndicatorController_.reset();
    hotkeyMonitor_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    // A repeated call would build a second set of controllers and observers, so it does nothing.
    if (launched_) return;
    launched_ = true;

    s_.analytics.trackAppLaunch();
    permissionMonitor_->recordLaunchState();
    // No hotkey monitor or Flow Mode controller exists yet, so this first menu shows the default
    // shortcuts; the menu is built again whenever it is about to open.
    setupStatusItem();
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
            showHUD();
        });
        hotkeyMonitor_->onFlowHotkeyPressed = lifetime_.guard([this] {
            s_.log.info("🌊 Flow hotkey pressed - toggling Flow Mode");
            toggleFlowMode();
        });
    }

    HUDWindowServices hud = s_.hud;
    // Set before the controller is made from these services, so a store failure is reported from
    // its first use on.
    hud.capture.onStoreFatal = [this](std::string_view message) { noteStoreFailed(message); };
    hudWindowController_ = std::make_unique<HUDWindowController>(hud);

    flowModeController_ = FlowModeController::create(s_.flowMode);
    if (s_.makeFlowModeIndicator) flowModeIndicatorController_ = s_.makeFlowModeIndicator(flowModeController_);
    // The menu's check mark follows Flow Mode as it starts and stops.
    // (Posted: subscribers hear a new state before it is stored.)
    flowStateSub_ = flowModeController_->state.subscribeChanges(
        lifetime_.guard([this](const FlowModeState& state) {
            // A change between two states that are both not listening, such as activating to
            // error, leaves the check mark as it is and posts nothing.
            if (listening(state) == flowListening_) return;
            flowListening_ = listening(state);
            s_.mainQueue.post(lifetime_.guard([this] { updateMenu(); }));
        }));

    const auto observe = [this](std::string_view name, void (AppDelegate::*handler)()) {
        observers_.push_back(s_.notifications.addObserver(name, lifetime_.guard([this, handler] { (this->*handler)(); })));
    };
    observe(NotificationName::hotkeyChanged, &AppDelegate::updateMenu);
    observe(NotificationName::flowHotkeyChanged, &AppDelegate::updateMenu);
    observers_.push_back(s_.notifications.addObserver(
        NotificationName::hotkeyRegistrationFailed,
        lifetime_.guard([this] { permissionMonitor_->handleHotkeyRegistrationFailed(); })));

    permissionMonitor_->startPermissionMonitoring();

    // The controllers exist by now, so an activation or a quit handled from here on finds them.
    setupActivation();
    setupQuitHook();
}

void AppDelegate::setupStatusItem() {
    statusItem_ = s_.statusBar.statusItemWithVariableLength();
    // Without a status item the application runs on with no menu; updateMenu tests for the same
    // case.
    if (!statusItem_) return;
    statusItem_->setImage("bolt.fill", "Jotwing");
    statusItem_->setMenuNeedsUpdate(lifetime_.guard([this] { menuNeedsUpdate(); }));
    updateMenu();
}

void AppDelegate::setupActivation() {
    AppActivation::Handlers handlers;
    // A second start asks to see the capture window: show it, never hide it.
    handlers.onActivate = lifetime_.guard([this] {
        if (!captureWindowVisible()) showHUD();
    });
    // showHUD is itself a toggle and hides a visible window, which is right here and the reason
    // onActivate checks first.
    handlers.onToggle = lifetime_.guard([this] { showHUD(); });
    handlers.onFlow = lifetime_.guard([this] { toggleFlowMode(); });
    s_.activation.setHandlers(std::move(handlers));
}

void AppDelegate::setupQuitHook() {
    // The quit goes on when `done` is called: at once if no save is running, otherwise from the
    // callback that waits for the saves.
    s_.lifecycle.setQuitHook(lifetime_.guard([this](const std::function<void()>& done) {
        if (!hudWindowController_ || !hudWindowController_->saveInProgress()) {
            s_.log.info("🛑 Nothing in progress to finish");
            done();
            return;
        }
        // A capture the user confirmed is stored before the process ends, screenshot included.
        s_.log.info("🛑 Finishing the save in progress before quitting");
        // The handle stays in pendingQuit_ after the hook returns, until another quit request
        // replaces it or the destructor clears it.
        pendingQuit_ = hudWindowController_->whenSavesFinished([this, done] {
            s_.log.info("✅ Save finished - quitting");
            done();
        });
    }));
}

void AppDelegate::menuNeedsUpdate() {
    s_.log.debug("🔄 Menu about to open - refreshing permission status...");
    updateMenu();
}


MenuItem AppDelegate::menuItem(std::string title, std::string keyEquivalent, void (AppDelegate::*action)()) {
    MenuItem item;
    item.title = std::move(title);
    item.keyEquivalent = std::move(keyEquivalent);
    item.action = lifetime_.guard([this, action] { (this->*action)(); });
    return item;
}

MenuItem AppDelegate::flowModeMenuItem(const std::string& display) {
    MenuItem item = menuItem("Flow Mode (" + display + ")", "", &AppDelegate::toggleFlowMode);
    // The case during the first menu build. The item can still be chosen, as toggleFlowMode copes
    // with a missing controller.
    if (!flowModeController_) return item;
    item.checked = listening(flowModeController_->state.get());
    if (!flowModeController_->isAvailable()) {
        item.enabled = false;
        item.toolTip = "Flow Mode types into other applications, which this display does not allow "
                       "(it needs an X11 session with the XTest extension)";
    }
    return item;
}

// Capture comes first and Flow Mode second; updateMenu unpacks the pair in that order.
std::pair<std::string, std::string> AppDelegate::hotkeyTexts() const {
    if (!hotkeyMonitor_) return {std::string(defaultCaptureDisplay), std::string(defaultFlowDisplay)};
    return {hotkeyMonitor_->hotkeyDisplayString(), hotkeyMonitor_->flowHotkeyDisplayString()};
}

// Builds the whole menu anew each time instead of changing single items, so shortcuts, check mark
// and permissions come from the same moment. It can be called at any time once the permission
// monitor exists.
void AppDelegate::updateMenu() {
    if (!statusItem_) return;
    const auto [capture, flow] = hotkeyTexts();

    MenuItem permissions;
    permissions.title = "Permissions";
    permissions.submenu = permissionMonitor_->buildPermissionsMenu();

    MenuModel menu;
    menu.push_back(menuItem("Capture (" + capture + ")", "", &AppDelegate::showHUD));
    menu.push_back(flowModeMenuItem(flow));
    menu.push_back(MenuItem::separator());
    menu.push_back(std::move(permissions));
    menu.push_back(MenuItem::separator());
    menu.push_back(menuItem("View Notes...", "n", &AppDelegate::openNotesViewer));
    menu.push_back(menuItem("View Reminders...", "r", &AppDelegate::openRemindersViewer));
    menu.push_back(MenuItem::separator());
    menu.push_back(menuItem("Settings...", ",", &AppDelegate::openSettings));
    menu.push_back(menuItem("Show Tutorial...", "", &AppDelegate::showOnboarding));
    menu.push_back(MenuItem::separator());
    menu.push_back(menuItem("Quit", "q", &AppDelegate::terminate));
    statusItem_->setMenu(std::move(menu));

    s_.log.debug(std::string("✅ Menu updated - Accessibility: ") + text(permissionMonitor_->robustAccessibilityCheck()) +
                ", Microphone: " + text(permissionMonitor_->microphoneGranted()) +
                ", Reminders: " + text(permissionMonitor_->remindersGranted()));
}

// True implies that hudWindowController_ is set, so callers use it without a further test after a
// true result.
bool AppDelegate::captureWindowVisible() const {
    return hudWindowController_ && hudWindowController_->window() && hudWindowController_->window()->isVisible();
}

void AppDelegate::showHUD() {
    if (captureWindowVisible()) {
        hudWindowController_->hide();
        return;
    }
    // Only showing is counted; the branch above hides the window without an event.
    s_.analytics.track("Capture HUD Shown", {});
    if (hudWindowController_) hudWindowController_->show();
}

void AppDelegate::toggleFlowMode() {
    // Read before anything is hidden, as it decides whether the start must first wait for the
    // capture window to go.
    const bool overCaptureWindow = captureWindowVisible();
    s_.analytics.track("Flow Mode Toggled", {});
    if (!flowModeController_) {
        if (overCaptureWindow) hudWindowController_->hide();
        return;
    }
    const FlowModeState& state = flowModeController_->state.get();
    const bool running = state.is(FlowModeState::Case::activating) || state.is(FlowModeState::Case::listening);
    // A start still waiting, a running Flow Mode and an error all make this press a stop. If the
    // start was only waiting, the controller has not been started and is not toggled.
    if (flowStartPending_ || running || state.is(FlowModeState::Case::error)) {
        if (flowStartPending_) s_.log.info("🛑 Flow Mode start called off");
        flowStartPending_ = false; // a second press while the start waits takes it back
        focusReturned_ = {};
        if (overCaptureWindow) hudWindowController_->hide();
        if (running || state.is(FlowModeState::Case::error)) flowModeController_->toggle();
        return;
    }

    // The number tells this start from an earlier one whose steps are still queued. If request 4
    // is called off and the next press makes 5, a late step carrying 4 can be told apart, though a
    // start is pending again.
    const std::uint64_t request = ++flowModeRequest_;
    flowStartPending_ = true;
    if (!overCaptureWindow) {
        startFlowModeWithAccessibility(request);
        return;
    }
    // Typing goes to the field that had the focus before the capture window.
    hudWindowController_->hide(lifetime_.guard([this, request] { startFlowModeWithAccessibility(request); }));
}

void AppDelegate::startFlowModeWithAccessibility(std::uint64_t request) {
    // The question is repeated at the head of each step, because a press may have called the start
    // off since the step was queued.
    if (!flowModeRequestCurrent(request)) return;
    double focusWait = focusReturnWait;
    if (!permissionMonitor_->robustAccessibilityCheck()) {
        focusWait = 0; // no focus to wait for: the start says why
        // Asked only where Flow Mode could type at all. Without access the start still goes on,
        // with no polls, so that the controller can give its reason.
        if (flowModeController_->isAvailable() && !accessibilityAsked_) {
            accessibilityAsked_ = true; // once; the menu's item asks again
            const auto answer = permissionMonitor_->askForAccessibility();
            if (!flowModeRequestCurrent(request)) return; // called off while the question was open
            // The bus comes on, and the applications already open show themselves: a moment.
            if (answer == PermissionMonitor::AccessibilityAnswer::turnedOn) focusWait = accessibilityWait;
        }
    }
    // Turns a wait into a number of polls. lround is needed because the division can fall just
    // short: 0.3 / 0.1 gives 2.9999999999999996, which a plain cast would make 2 instead of 3.
    startFlowModeOnceInactive(request, static_cast<int>(std::lround(focusWait / focusPollInterval)));
}

void AppDelegate::startFlowModeOnceInactive(std::uint64_t request, int focusPolls) {
    if (!flowModeRequestCurrent(request)) return;
    // When another application is already active there is no deactivation to wait for, so the
    // focus is looked up straight away.
    if (!s_.flowMode.workspace.isActive()) {
        startFlowModeWhenFocusIsKnown(request, focusPolls);
        return;
    }
    // A window of this application (the capture window, an alert) had the focus and gave it back:
    // the desktop tells this application so a moment later, and Flow Mode stops when this
    // application is deactivated. It starts after that news, or when it does not come.
    const std::optional<std::string> own = s_.flowMode.bundleIdentifier;
    // Two callers race for this function, the deactivation and the timer below. It is shared so
    // that the first can empty it for both; otherwise Flow Mode could be started twice.
    auto proceed = std::make_shared<std::function<void()>>(lifetime_.guard([this, request, focusPolls] {
        // The news has come or the wait is over, so the observer is dropped. This runs from the
        // main queue and not from inside the observer's own call.
        focusReturned_ = {};
        startFlowModeWhenFocusIsKnown(request, focusPolls);
    }));
    const auto once = [proceed] {
        if (auto call = std::exchange(*proceed, nullptr)) call();
    };
    focusReturned_ = s_.flowMode.workspace.observeDeactivation(
        lifetime_.guard([this, own, once](const std::optional<std::string>& application) {
            // News about other applications does not count. If this application has no identifier,
            // news without one matches.
            if (application != own) return;
            s_.mainQueue.post(once); // told from inside the platform's own handler: go on after it
        }));
    // Without this timer a deactivation that is never reported would leave the start pending for
    // good.
    s_.mainQueue.postAfter(focusReturnWait, once);
}

void AppDelegate::startFlowModeWhenFocusIsKnown(std::uint64_t request, int pollsLeft) {
    if (!flowModeRequestCurrent(request)) return;
    // The field that has the focus again tells the accessibility bus so a moment after the window
    // manager gave it back.
    AccessibilityAPI& accessibility = s_.flowMode.accessibility;
    const bool known = accessibility.copyAttributeValue(accessibility.createSystemWide(), AXAttribute::focusedUIElement)
                           .error == AXError::success;
    // The focus is looked up once more than there are polls: with pollsLeft = 2, three times with
    // two pauses. With 0 it is looked up once and the start follows at once.
    if (!known && pollsLeft > 0) {
        s_.mainQueue.postAfter(focusPollInterval, lifetime_.guard([this, request, pollsLeft] {
            startFlowModeWhenFocusIsKnown(request, pollsLeft - 1);
        }));
        return;
    }
    // Cleared before the start, so the next press is judged by the controller's own state and not
    // taken for calling off a waiting start.
    flowStartPending_ = false;
    focusReturned_ = {};
    flowModeController_->start(); // without a focused element, it says why
}

void AppDelegate::whenCaptureWindowCloses(std::function<void()> then) {
    HUDView* view = hudWindowController_ ? hudWindowController_->view() : nullptr;
    // With no window on screen `then` runs at once, inside this call; otherwise it runs later from
    // the main queue.
    if (!view || !view->onScreen.get()) {
        then();
        return;
    }
    // `then` runs at most once although the subscription stays: the first close empties the shared
    // function, and later closes find nothing to call.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    captureWindowClosed_ = view->onScreen.subscribeChanges([this, pending](const bool& shown) {
        if (shown || !*pending) return;
        auto call = std::exchange(*pending, nullptr);
        // Told before the change is stored: act after it.
        s_.mainQueue.post(lifetime_.guard([call] { call(); }));
    });
}

void AppDelegate::openNotesViewer() { s_.windows.openNotesViewer(); }
void AppDelegate::openRemindersViewer() { s_.windows.openRemindersViewer(); }
void AppDelegate::openSettings() { s_.windows.openSettings(); }

void AppDelegate::showOnboarding() {
    s_.windows.showOnboarding(lifetime_.guard([this] { s_.log.info("✅ Onboarding completed"); }));
}

void AppDelegate::checkOnboarding() {
    // A setting that was never stored counts as not completed, so a new installation gets the
    // tutorial.
    if (s_.preferences.getBool(PreferenceKey::hasCompletedOnboarding).value_or(false)) return;
    // The tutorial would take the keyboard from a capture window opened at once: it waits for it.
    s_.mainQueue.postAfter(onboardingDelay, lifetime_.guard([this] {
        whenCaptureWindowCloses(lifetime_.guard([this] { showOnboarding(); }));
    }));
}

void AppDelegate::terminate() { s_.lifecycle.terminate(); }

void AppDelegate::noteStoreFailed(std::string_view message) {
    // Set before the alert opens, so further failures reported while it is up, or after it, bring
    // no second alert.
    if (storeFailed_) return;
    storeFailed_ = true;
    s_.log.error(message);
    const std::string path = NotesEngine::storePath(s_.hud.capture.files).string();
    // The alert shows the path on a line of its own, so the known prefix and the path at the end
    // are cut off. With the path /a/notes, "disk full (/a/notes)" after the prefix becomes "disk
    // full".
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
    // Ends with status 1 through exitProcess and not through s_.lifecycle, where the quit hook
    // that waits for saves is set.
    if (s_.exitProcess) s_.exitProcess(1);
}

} // namespace jotwing
