/*
 * Hands the rows of a filtered notes result to a list view. show() takes in a new result and
 * reports only the rows that differ, while data() and noteAt() read from the result held in
 * shown_. A row number or a pointer from noteAt() therefore holds only until the next show().
 */
#include "ui/notes_list_model.h"


namespace jotwing::ui {

NotesListModel::NotesListModel(const NotesViewModel& model, QObject* parent) : RowListModel(parent), model_(model) {}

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
    // Rows match by objectID, old index i against new index j. The comparison needs the old rows,
    // so shown_ is replaced only afterwards.
    const RowChange change = rowChange(shown_.size(), rows.size(), [&](std::size_t i, std::size_t j) {
        return shown_[i].objectID == rows[j].objectID;
    });
    replaceRows(change, [&] { shown_ = rows; });
}

} // namespace jotwing::ui
