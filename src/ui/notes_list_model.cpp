#include "ui/notes_list_model.h"

#include "windows/row_change.h"

namespace jotwing::ui {

NotesListModel::NotesListModel(const NotesViewModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {}

int NotesListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

const Note* NotesListModel::noteAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return nullptr;
    return &shown_[static_cast<std::size_t>(row)];
}

QVariant NotesListModel::data(const QModelIndex& index, int role) const {
    const Note* note = noteAt(index.row());
    if (!note || index.parent().isValid()) return {};
    switch (role) {
    case TextRole:
    case Qt::DisplayRole: return QString::fromStdString(NotesViewModel::rowText(*note));
    case DailyLogRole: return NotesViewModel::isDailyLog(*note);
    case RelativeDateRole: return QString::fromStdString(model_.relativeDate(*note));
    default: return {};
    }
}

QHash<int, QByteArray> NotesListModel::roleNames() const {
    return {{TextRole, "noteText"}, {DailyLogRole, "dailyLog"}, {RelativeDateRole, "relativeDate"}};
}

void NotesListModel::show(const FilteredNotes& rows) {
    if (rows.isSameAs(shown_)) return;
    const RowChange change = rowChange(shown_.size(), rows.size(), [&](std::size_t i, std::size_t j) {
        return shown_[i].objectID == rows[j].objectID;
    });
    const auto first = static_cast<int>(change.first);
    const auto last = static_cast<int>(change.first + change.count) - 1;
    switch (change.kind) {
    case RowChange::Kind::same:
        shown_ = rows;
        // The relative dates move on with every fetch, and a text may have changed elsewhere.
        if (!shown_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        break;
    case RowChange::Kind::insert:
        beginInsertRows(QModelIndex(), first, last);
        shown_ = rows;
        endInsertRows();
        break;
    case RowChange::Kind::remove:
        beginRemoveRows(QModelIndex(), first, last);
        shown_ = rows;
        endRemoveRows();
        break;
    case RowChange::Kind::reset:
        beginResetModel();
        shown_ = rows;
        endResetModel();
        break;
    }
}

} // namespace jotwing::ui
