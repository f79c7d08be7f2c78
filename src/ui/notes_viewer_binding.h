#pragma once

#include "base/subscription.h"
#include "ui/browser_binding.h"
#include "ui/deferred_refresh.h"
#include "ui/notes_list_model.h"
#include "windows/notes_view_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace jotwing::ui {

// The notes browser window's state for QML (NotesViewerWindow.qml): besides what every browser
// has, the search text and the actions on a row. It owns the window's NotesViewModel. Main thread
// only.
class NotesViewerBinding final : public jotwing::ui::BrowserBinding {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application for its notes browser")
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

public:
    explicit NotesViewerBinding(std::unique_ptr<NotesViewModel> model, QObject* parent = nullptr);
    ~NotesViewerBinding() override;

    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);

    // The window came on screen: read the notes.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void copyNote(int row);
    Q_INVOKABLE void deleteNote(int row);
    void dismissNotice() override;

Q_SIGNALS:
    void searchTextChanged();

private:
    void refresh();

    std::unique_ptr<NotesViewModel> model_;
    NotesListModel rows_;
    QString searchText_;
    DeferredRefresh refresh_;
    std::vector<Subscription> subscriptions_;
};

} // namespace jotwing::ui
