#pragma once

#include "platform/app_windows.h"
#include "platform/key_event_monitors.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QQuickWindow>

namespace jotwing {
class CompositionRoot;
class DesktopAppearance;
}

namespace jotwing::ui {

// The application's own windows on Qt Quick: the notes browser, the reminders browser, the
// settings and the tutorial. Every call makes a new window with its own models, brings the
// application to the front, centres the window on the screen and gives it the focus; a closed
// window is destroyed with its models. Only the tutorial is remembered, so that opening it again
// closes the one that is open. The windows that are still open when this object goes are closed
// with it. Main thread only; `root` and `keyEventMonitors` outlive this object.
class QuickAppWindows final : public QObject, public AppWindows {
    Q_OBJECT
public:
    QuickAppWindows(CompositionRoot& root, KeyEventMonitors& keyEventMonitors, DesktopAppearance& colorScheme,
                    QObject* parent = nullptr);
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

    CompositionRoot& root_;
    KeyEventMonitors& keyEventMonitors_;
    DesktopAppearance& colorScheme_;
    QList<QPointer<QQuickWindow>> windows_;
    QPointer<QQuickWindow> onboardingWindow_;
};

} // namespace jotwing::ui
