#pragma once

#include "base/subscription.h"
#include "ui/deferred_refresh.h"
#include "ui/notes_list_model.h"
#include "windows/notes_view_model.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace jotwing::ui {

// The notes browser window's state for QML (NotesViewerWindow.qml): the rows as a list model,
// the search text, the count and the empty state, and the actions on a row. It owns the window's
// NotesViewModel. Main thread only.
class NotesViewerBinding final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* notes READ notes CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY stateChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY stateChanged)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)

public:
    explicit NotesViewerBinding(std::unique_ptr<NotesViewModel> model, QObject* parent = nullptr);
    ~NotesViewerBinding() override;

    QObject* notes() { return &rows_; }
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    QString countText() const { return countText_; }
    bool showsEmptyState() const { return showsEmptyState_; }
    QString emptyTitle() const { return emptyTitle_; }
    QString emptyHint() const { return emptyHint_; }
    QString notice() const { return notice_; }

    // The window came on screen: read the notes.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void copyNote(int row);
    Q_INVOKABLE void deleteNote(int row);
    Q_INVOKABLE void dismissNotice();

Q_SIGNALS:
    void searchTextChanged();
    void stateChanged();

private:
    void refresh();

    std::unique_ptr<NotesViewModel> model_;
    NotesListModel rows_;
    QString searchText_;
    QString countText_;
    bool showsEmptyState_ = false;
    QString emptyTitle_;
    QString emptyHint_;
    QString notice_;
    DeferredRefresh refresh_;
    std::vector<Subscription> subscriptions_;
};

} // namespace jotwing::ui
