#pragma once

#include "base/subscription.h"
#include "ui/browser_binding.h"
#include "ui/deferred_refresh.h"
#include "ui/reminders_list_model.h"
#include "windows/reminders_view_model.h"

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace jotwing::ui {

// The reminders browser window's state for QML (RemindersViewerWindow.qml): besides what every
// browser has, the fetch and the actions on a row. It owns the window's RemindersViewModel. Main
// thread only.
class RemindersViewerBinding final : public jotwing::ui::BrowserBinding {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application for its reminders browser")

public:
    explicit RemindersViewerBinding(std::unique_ptr<RemindersViewModel> model, QObject* parent = nullptr);
    ~RemindersViewerBinding() override;

    // The window came on screen, and the refresh button.
    Q_INVOKABLE void fetchReminders();
    Q_INVOKABLE void completeReminder(int row);
    Q_INVOKABLE void deleteReminder(int row);
    void dismissNotice() override;

private:
    void refresh();

    std::unique_ptr<RemindersViewModel> model_;
    RemindersListModel rows_;
    DeferredRefresh refresh_;
    std::vector<Subscription> subscriptions_;
};

} // namespace jotwing::ui
