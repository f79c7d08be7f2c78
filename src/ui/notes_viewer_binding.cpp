/*
 * Keeps the notes browser's QML state in step with its NotesViewModel. Changes in the model
 * request one shared refresh, which re-reads the rows, the search text and the summary handed to
 * the base's publish. Actions from QML go to the model, and the changes they publish return by
 * that same refresh.
 */
#include "ui/notes_viewer_binding.h"

#include "ui/assign_and_notify.h"

namespace jotwing::ui {

// The base receives `rows_` before that member is constructed, so its constructor may keep the
// reference but not use the list. `rows_` in turn needs `model_`, which must stay declared before
// it.
NotesViewerBinding::NotesViewerBinding(std::unique_ptr<NotesViewModel> model, QObject* parent)
    : BrowserBinding(rows_, parent), model_(std::move(model)), rows_(*model_), refresh_(this, [this] { refresh(); }) {
    auto later = [this](const auto&) { refresh_.request(); };
    subscriptions_.push_back(model_->filteredNotes.subscribeChanges(later));
    subscriptions_.push_back(model_->searchText.subscribeChanges(later));
    subscriptions_.push_back(model_->isLoading.subscribeChanges(later));
    subscriptions_.push_back(model_->notice.subscribeChanges(later));
    refresh();
}

NotesViewerBinding::~NotesViewerBinding() = default;

void NotesViewerBinding::refresh() {
    rows_.show(model_->filteredNotes.get());
    assignAndNotify(this, &NotesViewerBinding::searchTextChanged, searchText_,
                    QString::fromStdString(model_->searchText.get()));
    publish({QString::fromStdString(model_->countText()), model_->showsEmptyState(),
             QString::fromStdString(model_->emptyTitle()), QString::fromStdString(model_->emptyHint()),
             QString::fromStdString(model_->notice.get().value_or(""))});
}

void NotesViewerBinding::setSearchText(const QString& text) {
    // The cache is updated first, so when the refresh later finds the same text in the model,
    // searchTextChanged is not emitted twice. Unchanged text does not reach the model.
    if (assignAndNotify(this, &NotesViewerBinding::searchTextChanged, searchText_, text))
        model_->setSearchText(text.toStdString());
}

void NotesViewerBinding::appear() { model_->fetchNotes(); }

void NotesViewerBinding::copyNote(int row) {
    if (const Note* note = rows_.noteAt(row)) model_->copyNote(*note);
}

void NotesViewerBinding::deleteNote(int row) {
    // A copy: the list may change under the call.
    if (const Note* shown = rows_.noteAt(row)) model_->deleteNote(Note(*shown));
}

void NotesViewerBinding::dismissNotice() { model_->notice = std::nullopt; }

} // namespace jotwing::ui
