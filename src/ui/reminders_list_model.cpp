/*
 * Serves a list of reminders to a QML ListView by role. show() compares the new list with shown_
 * and hands the difference to replaceRows() of the base class, which wraps the swap in the
 * matching model signals. data() and outside callers find a row through reminderAt(), whose
 * pointer holds only until the next show().
 */
#include "ui/reminders_list_model.h"


namespace jotwing::ui {

RemindersListModel::RemindersListModel(const RemindersViewModel& model, QObject* parent)
    : RowListModel(parent), model_(model) {}

int RemindersListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

const Reminder* RemindersListModel::reminderAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return nullptr;
    return &shown_[static_cast<std::size_t>(row)];
}

QVariant RemindersListModel::data(const QModelIndex& index, int role) const {
    const Reminder* reminder = reminderAt(index.row());
    if (!reminder || index.parent().isValid()) return {};
    switch (role) {
    case TitleRole:
    case Qt::DisplayRole: return QString::fromStdString(RemindersViewModel::rowTitle(*reminder));
    case NotesRole: return QString::fromStdString(RemindersViewModel::rowNotes(*reminder).value_or(""));
    case DueTextRole: return QString::fromStdString(model_.dueText(*reminder).value_or(""));
    case OverdueRole: return model_.isOverdue(*reminder);
    case CompletedRole: return reminder->isCompleted;
    default: return {};
    }
}

QHash<int, QByteArray> RemindersListModel::roleNames() const {
    return {{TitleRole, "title"}, {NotesRole, "notes"}, {DueTextRole, "dueText"}, {OverdueRole, "overdue"},
            {CompletedRole, "completed"}};
}

void RemindersListModel::show(const std::vector<Reminder>& reminders) {
    // Rows are matched by identifier alone, i in the old list and j in the new, so an edited
    // reminder still counts as the same row.
    const RowChange change = rowChange(shown_.size(), reminders.size(), [&](std::size_t i, std::size_t j) {
        return shown_[i].identifier == reminders[j].identifier;
    });
    // Assigned inside the callback, so that shown_ changes between the begin and end calls.
    replaceRows(change, [&] { shown_ = reminders; });
}

} // namespace jotwing::ui
