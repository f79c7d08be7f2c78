#include "ui/qt_alerts.h"


#include <QAbstractButton>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <vector>

namespace jotwing {

bool QtAlerts::waitUntilReleased(const AlertRequest& alert) {
    if (!holdWhile_ || !holdWhile_->get()) return true;
    log_.info("⏳ The alert \"" + alert.message + "\" waits until the capture window is closed");
    QEventLoop wait;
    bool released = false;
    // Told before the change is stored: the loop ends after it.
    Subscription watch = holdWhile_->subscribeChanges([&wait, &released](const bool& shown) {
        if (shown) return;
        released = true;
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec();
    return released; // otherwise the application is quitting
}

int QtAlerts::runModal(const AlertRequest& alert) {
    const int dismissed = alert.buttons.empty() ? 0 : static_cast<int>(alert.buttons.size()) - 1;
    if (!waitUntilReleased(alert)) return dismissed;

    QMessageBox box;
    switch (alert.style) {
    case AlertStyle::informational: box.setIcon(QMessageBox::Information); break;
    case AlertStyle::warning: box.setIcon(QMessageBox::Warning); break;
    case AlertStyle::critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informativeText));

    std::vector<QAbstractButton*> buttons;
    const std::vector<std::string> labels = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Roles decide where Qt places a button; these keep the given order left to right.
        const auto role = i == 0 ? QMessageBox::AcceptRole
                                 : (i + 1 == labels.size() ? QMessageBox::RejectRole : QMessageBox::ActionRole);
        buttons.push_back(box.addButton(QString::fromStdString(labels[i]), role));
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box.setEscapeButton(buttons.back());

    // Not modal: a capture window opened meanwhile takes typing as usual. Above the application's
    // own floating windows, and given the focus when it comes.
    box.setWindowModality(Qt::NonModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QEventLoop answered;
    QObject::connect(&box, &QMessageBox::finished, &answered, &QEventLoop::quit);
    const auto before = windows_.focusedWindow();
    box.show();
    box.raise();
    box.activateWindow();
    if (box.isVisible()) answered.exec();
    box.hide();
    // The focus goes back to where it was (a text field Flow Mode is about to type into), where
    // no window manager gives it back.
    if (before && !windows_.focusedWindow()) windows_.activate(*before);
    windows_.flush();

    const QAbstractButton* clicked = box.clickedButton();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked) return static_cast<int>(i);
    // Closed without a choice: the same as the last (dismissing) button.
    return static_cast<int>(buttons.size()) - 1;
}

} // namespace jotwing
