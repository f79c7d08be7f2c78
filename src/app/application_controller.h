#pragma once

#include "app/analytics_engine.h"
#include "app/permission_monitor.h"
#include "base/app_events.h"
#include "base/lifetime.h"
#include "base/log.h"
#include "base/subscription.h"
#include "flow/flow_indicator.h"
#include "flow/flow_mode_controller.h"
#include "capture_window/capture_window_controller.h"
#include "input/hotkey_monitor.h"
#include "platform/app_activation.h"
#include "platform/app_windows.h"
#include "platform/application_lifecycle.h"
#include "platform/main_queue.h"
#include "platform/menu_model.h"
#include "platform/preferences.h"
#include "platform/tray.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jotwing {

// What the application controller builds the application from. Everything here outlives it.
struct ApplicationServices {
    AnalyticsEngine& analytics;
    Tray& tray;
    ApplicationLifecycle& lifecycle;
    AppActivation& activation;
    AppWindows& windows;
    Alerts& alerts;
    Preferences& preferences;
    AppEvents& notifications;
    MainQueue& mainQueue;
    Log& log;
    PermissionServices permissions;
    // None where the window system offers no global hotkeys: then there is no hotkey monitor.
    std::optional<HotkeyMonitorServices> hotkeys;
    CaptureWindowServices captureWindow;
    FlowModeServices flowMode;
    // The floating indicator of Flow Mode, made with the controller it registers itself with.
    // None: Flow Mode runs without an indicator.
    std::function<std::shared_ptr<FlowIndicator>(const std::shared_ptr<FlowModeController>&)> makeFlowModeIndicator;
    // Ends the process at once with this exit status, touching nothing (the note store cannot be
    // opened).
    std::function<void(int status)> exitProcess;
};

// The application: the tray icon and its menu, the long-lived components (hotkey monitor,
// capture window controller, Flow Mode controller and indicator, permission monitor), the
// hotkeys wired to their actions, the first-run tutorial, requests from other processes, and a
// quit that first finishes a confirmed save. Lives as long as the process. Main thread only;
// callbacks and timers it hands out hold it weakly.
class ApplicationController {
public:
    static constexpr double onboardingDelay = 0.5;
    static constexpr double accessibilityCheckDelay = 0.3;
    // Flow Mode started while a window of this application had the focus waits, at most this
    // long, for the desktop to say the focus has left it (a start before that would be stopped),
    // and as long again for the accessibility bus to name the element that has the focus now.
    static constexpr double focusReturnWait = 1.0;
    // After the accessibility bus was switched on, how long Flow Mode looks for the focused
    // element before it starts (and says why not).
    static constexpr double accessibilityWait = 3.0;
    static constexpr double focusPollInterval = 0.1;
    static constexpr std::string_view defaultCaptureDisplay = "Alt+X";
    static constexpr std::string_view defaultFlowDisplay = "Alt+F";

    explicit ApplicationController(ApplicationServices services);
    ~ApplicationController();
    ApplicationController(const ApplicationController&) = delete;
    ApplicationController& operator=(const ApplicationController&) = delete;

    // Once, when the application has started.
    void start();

    // The status menu is about to open: rebuilt with the permissions queried afresh.
    void onMenuAboutToShow();
    void updateMenu();

    void toggleCaptureWindow();
    void toggleFlowMode();
    void openNotesViewer();
    void openRemindersViewer();
    void openSettings();
    void showOnboarding();
    void checkOnboarding();
    void quit();

    CaptureWindowController* captureWindowController() const { return captureWindowController_.get(); }
    HotkeyMonitor* hotkeyMonitor() const { return hotkeyMonitor_.get(); }
    FlowModeController* flowModeController() const { return flowModeController_.get(); }
    PermissionMonitor& permissions() { return *permissionMonitor_; }

private:
    void setupTrayItem();
    void setupActivation();
    void setupQuitHook();
    MenuItem menuItem(std::string title, std::string keyEquivalent, void (ApplicationController::*action)());
    MenuItem flowModeMenuItem(const std::string& display);
    bool captureWindowVisible() const;
    // The two shortcuts as the menu shows them ("Alt+X", "Alt+F").
    std::pair<std::string, std::string> hotkeyTexts() const;
    void showCaptureWindow();
    void noteStoreFailed(std::string_view message);
    // Runs `then` once the capture window is off the screen (at once when it is).
    void whenCaptureWindowCloses(std::function<void()> then);
    // Flow Mode's start, step by step: Accessibility on (asked the first time); the focus back out
    // of this application's own windows; the focused element known; then the controller's own
    // start. Each step drops out when a later press called the start off.
    void startFlowModeWithAccessibility(std::uint64_t request);
    void startFlowModeOnceInactive(std::uint64_t request, int focusPolls);
    void startFlowModeWhenFocusIsKnown(std::uint64_t request, int pollsLeft);
    bool flowModeRequestCurrent(std::uint64_t request) const { return request == flowModeRequest_ && flowStartPending_; }

    ApplicationServices s_;
    std::unique_ptr<TrayItem> trayItem_;
    std::unique_ptr<CaptureWindowController> captureWindowController_;
    std::unique_ptr<HotkeyMonitor> hotkeyMonitor_;
    std::unique_ptr<PermissionMonitor> permissionMonitor_;
    std::shared_ptr<FlowModeController> flowModeController_;
    std::shared_ptr<FlowIndicator> flowModeIndicatorController_;
    std::vector<Subscription> observers_;
    Subscription flowStateSub_;
    Subscription pendingQuit_;
    Subscription captureWindowClosed_;
    Subscription focusReturned_;
    std::uint64_t flowModeRequest_ = 0;
    bool flowStartPending_ = false;
    bool accessibilityAsked_ = false;
    bool launched_ = false;
    bool storeFailed_ = false;
    bool flowListening_ = false;
    Lifetime lifetime_;
};

} // namespace jotwing
