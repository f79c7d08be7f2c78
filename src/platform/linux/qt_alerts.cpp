/*
 * Shows an alert in a message box, blocks until it is dismissed and returns firstButton plus the
 * position of the chosen button.
 */
#include "platform/linux/qt_alerts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <vector>

namespace jotwing {

int QtAlerts::runModal(const AlertRequest& alert) {
    QMessageBox box;
    switch (alert.style) {
    case AlertStyle::informational: box.setIcon(QMessageBox::Information); break;
    case AlertStyle::warning: box.setIcon(QMessageBox::Warning); break;
    case AlertStyle::critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informativeText));

    std::vector<QAbstractButton*> buttons;
    // An empty request still gets one button, which also keeps front() and back() below valid.
    const std::vector<std::string> labels = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Roles decide where Qt places a button; these keep the given order left to right.
        const auto role = i == 0 ? QMessageBox::AcceptRole
                                 : (i + 1 == labels.size() ? QMessageBox::RejectRole : QMessageBox::ActionRole);
        buttons.push_back(box.addButton(QString::fromStdString(labels[i]), role));
    }
    // Enter picks the first button and Escape the last; with a single button both are the same.
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box.setEscapeButton(buttons.back());
    // Runs a nested event loop, so timers and other events are still handled while the caller
    // waits.
    box.exec();

    const QAbstractButton* clicked = box.clickedButton();
    // With three buttons, a click on the second returns firstButton + 1.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked) return firstButton + static_cast<int>(i);
    // Closed without a choice: the same as the last (dismissing) button.
    return firstButton + static_cast<int>(buttons.size()) - 1;
}

} // namespace jotwing
