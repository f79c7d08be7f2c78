#pragma once

#include "platform/reminder_store.h"
#include "ui/row_list_model.h"
#include "windows/reminders_view_model.h"

#include <vector>

namespace jotwing::ui {

// The reminders browser's rows for a ListView: title, notes line, due text and whether it is
// overdue, as the model words them. A new fetch that differs by one run of reminders is passed on
// as that insertion or removal, so the list keeps its place. Main thread only.
class RemindersListModel final : public RowListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, NotesRole, DueTextRole, OverdueRole, CompletedRole };

    explicit RemindersListModel(const RemindersViewModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void show(const std::vector<Reminder>& reminders);
    const Reminder* reminderAt(int row) const;

private:
    const RemindersViewModel& model_;
    std::vector<Reminder> shown_;
};

} // namespace jotwing::ui
