#pragma once

#include "windows/row_change.h"

#include <QAbstractListModel>

namespace jotwing::ui {

// A ListView's rows that a new fetch replaces as a whole, passed on as the smallest change the
// view understands, so that it keeps its place. Rows that stay the same are told as changed
// data: their texts (relative dates) move on with time and may have been edited elsewhere.
class RowListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // `assign` stores the new rows; `change` is how they differ from those shown.
    template <typename Assign>
    void replaceRows(const RowChange& change, Assign assign) {
        const auto first = static_cast<int>(change.first);
        const auto last = static_cast<int>(change.first + change.count) - 1;
        switch (change.kind) {
        case RowChange::Kind::same:
            assign();
            if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
            break;
        case RowChange::Kind::insert:
            beginInsertRows(QModelIndex(), first, last);
            assign();
            endInsertRows();
            break;
        case RowChange::Kind::remove:
            beginRemoveRows(QModelIndex(), first, last);
            assign();
            endRemoveRows();
            break;
        case RowChange::Kind::reset:
            beginResetModel();
            assign();
            endResetModel();
            break;
        }
    }
};

} // namespace jotwing::ui
