#pragma once

#include "ui/row_list_model.h"
#include "windows/notes_view_model.h"

namespace jotwing::ui {

// The notes browser's rows for a ListView, which builds only the rows on screen: the notes the
// model lists (or its search found), read from the shared result without copying it. A new
// result that differs by one run of rows (the rest of the store arriving, a deletion) is passed
// on as that insertion or removal, so the list keeps its place. Main thread only.
class NotesListModel final : public RowListModel {
    Q_OBJECT
public:
    enum Role { TextRole = Qt::UserRole + 1, DailyLogRole, RelativeDateRole };

    explicit NotesListModel(const NotesViewModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void show(const FilteredNotes& rows);
    const Note* noteAt(int row) const;

private:
    const NotesViewModel& model_;
    FilteredNotes shown_;
};

} // namespace jotwing::ui
