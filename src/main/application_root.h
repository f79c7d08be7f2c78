#pragma once

#include "app/application_controller.h"
#include "backends/desktop/dbus_app_activation.h"
#include "backends/desktop/linux_due_reminders.h"
#include "backends/desktop/qt_dbus_desktop_notifications.h"
#include "platform/session_hotkeys.h"
#include "main/composition_root.h"
#include "ui/capture_window_factory.h"
#include "ui/desktop_appearance.h"
#include "ui/flow_indicator_window_factory.h"
#include "ui/qt_application_lifecycle.h"
#include "ui/qt_tray.h"
#include "ui/quick_app_windows.h"

#include <memory>
#include <optional>

namespace jotwing {

// The tray application, assembled: the services of the composition root, the session's hotkeys,
// the tray, the windows and the application controller that drives them, and the notifications of
// reminders that fall due. Everything runs from the moment it is made. Main thread, after the
// QApplication; `lifecycle` and `activation` outlive it.
class ApplicationRoot {
public:
    ApplicationRoot(QtApplicationLifecycle& lifecycle, DBusAppActivation& activation, bool restartForTrayHost);
    ~ApplicationRoot();
    ApplicationRoot(const ApplicationRoot&) = delete;
    ApplicationRoot& operator=(const ApplicationRoot&) = delete;

private:
    std::optional<HotkeyMonitorServices> hotkeyServices();

    DBusAppActivation* activation_ = nullptr;
    CompositionRoot root_;
    // Before the hotkey monitor that uses it; destroyed after it.
    std::unique_ptr<SessionHotkeys> hotkeys_;
    // Where no floating indicator can be shown, Flow Mode speaks through notifications; before
    // the controller whose indicator uses them.
    std::unique_ptr<QtDBusDesktopNotifications> flowNotifications_;
    DesktopAppearance appearance_;
    QtTray tray_;
    ui::CaptureWindowFactory panels_;
    ui::FlowIndicatorWindowFactory indicatorPanels_;
    ui::QuickAppWindows windows_;
    ApplicationController controller_;
    std::unique_ptr<LinuxDueReminders> dueReminders_;
};

// Runs the tray application in this process to its end and gives its exit status: brings up the
// running instance instead when there is one; starts the program again when the tray asked for it.
int runApplication(int argc, char** argv);

} // namespace jotwing
