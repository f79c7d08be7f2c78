#pragma once

#include "base/subscription.h"
#include "ui/deferred_refresh.h"
#include "ui/reminders_list_model.h"
#include "windows/reminders_view_model.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace jotwing::ui {

// The reminders browser window's state for QML (RemindersViewerWindow.qml): the rows, the count,
// the empty state and the actions. It owns the window's RemindersViewModel. Main thread only.
class RemindersViewerBinding final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* reminders READ reminders CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY stateChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyHint READ emptyHint CONSTANT)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)

public:
    explicit RemindersViewerBinding(std::unique_ptr<RemindersViewModel> model, QObject* parent = nullptr);
    ~RemindersViewerBinding() override;

    QObject* reminders() { return &rows_; }
    QString countText() const { return countText_; }
    bool showsEmptyState() const { return showsEmptyState_; }
    QString emptyTitle() const;
    QString emptyHint() const;
    QString notice() const { return notice_; }

    // The window came on screen, and the refresh button.
    Q_INVOKABLE void fetchReminders();
    Q_INVOKABLE void completeReminder(int row);
    Q_INVOKABLE void deleteReminder(int row);
    Q_INVOKABLE void dismissNotice();

Q_SIGNALS:
    void stateChanged();

private:
    void refresh();

    std::unique_ptr<RemindersViewModel> model_;
    RemindersListModel rows_;
    QString countText_;
    bool showsEmptyState_ = true;
    QString notice_;
    DeferredRefresh refresh_;
    std::vector<Subscription> subscriptions_;
};

} // namespace jotwing::ui
