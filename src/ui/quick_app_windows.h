#pragma once

#include "app/onboarding_view_model.h"
#include "base/app_events.h"
#include "base/log.h"
#include "platform/app_windows.h"
#include "platform/desktop.h"
#include "platform/key_event_monitors.h"
#include "platform/main_queue.h"
#include "platform/preferences.h"
#include "windows/notes_view_model.h"
#include "windows/reminders_view_model.h"
#include "windows/settings_view_model.h"

#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QQuickWindow>

namespace jotwing {
class DesktopAppearance;
}

namespace jotwing::ui {

// What the application's windows are made from: the services they share, and one maker per
// window for the models it owns.
struct AppWindowServices {
    Log& log;
    Desktop& desktop;
    Preferences& preferences;
    AppEvents& notifications;
    MainQueue& mainQueue;
    KeyEventMonitors& keyEventMonitors;
    DesktopAppearance& appearance;
    std::function<std::unique_ptr<NotesViewModel>()> makeNotesModel;
    std::function<std::unique_ptr<RemindersViewModel>()> makeRemindersModel;
    std::function<std::unique_ptr<SettingsViewModel>()> makeSettingsModel;
    std::function<OnboardingServices()> onboardingServices;
};

// The application's own windows on Qt Quick: the notes browser, the reminders browser, the
// settings and the tutorial. Every call makes a new window with its own models, brings the
// application to the front, centres the window on the screen and gives it the focus; a closed
// window is destroyed with its models. Only the tutorial is remembered, so that opening it again
// closes the one that is open. The windows that are still open when this object goes are closed
// with it. Main thread only; the services outlive this object.
class QuickAppWindows final : public QObject, public AppWindows {
    Q_OBJECT
public:
    explicit QuickAppWindows(AppWindowServices services, QObject* parent = nullptr);
    ~QuickAppWindows() override;

    void openNotesViewer() override;
    void openRemindersViewer() override;
    void openSettings() override;
    void showOnboarding(std::function<void()> onComplete) override;

    // The windows open now, in the order they were made.
    QList<QQuickWindow*> openWindows() const;

private:
    // Makes the window of `qmlFile` with `view` (which it then owns) as its "view" property.
    QQuickWindow* open(const QString& qmlFile, QObject* view);

    AppWindowServices services_;
    QList<QPointer<QQuickWindow>> windows_;
    QPointer<QQuickWindow> onboardingWindow_;
};

} // namespace jotwing::ui
