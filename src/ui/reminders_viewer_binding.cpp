/*
 * Keeps a snapshot of the view model for QML: rows, count, empty state and notice. Changes of the
 * model's reminders or notice request refresh(), which copies them all and then emits
 * stateChanged(). The actions go the other way, straight to the model, and what they change in
 * those two comes back through the subscriptions.
 */
#include "ui/reminders_viewer_binding.h"

#include "ui/qt_text.h"

namespace jotwing::ui {

RemindersViewerBinding::RemindersViewerBinding(std::unique_ptr<RemindersViewModel> model, QObject* parent)
    : QObject(parent), model_(std::move(model)), rows_(*model_), refresh_(this, [this] { refresh(); }) {
    auto later = [this](const auto&) { refresh_.request(); };
    subscriptions_.push_back(model_->reminders.subscribeChanges(later));
    subscriptions_.push_back(model_->notice.subscribeChanges(later));
    // Fills the snapshot now, without waiting for a first change.
    refresh();
}

RemindersViewerBinding::~RemindersViewerBinding() = default;

QString RemindersViewerBinding::emptyTitle() const { return qt(RemindersViewModel::emptyTitle); }
QString RemindersViewerBinding::emptyHint() const { return qt(RemindersViewModel::emptyHint); }

void RemindersViewerBinding::refresh() {
    rows_.show(model_->reminders.get());
    countText_ = QString::fromStdString(model_->countText());
    showsEmptyState_ = model_->reminders.get().empty();
    notice_ = QString::fromStdString(model_->notice.get().value_or(""));
    Q_EMIT stateChanged();
}

void RemindersViewerBinding::fetchReminders() { model_->fetchReminders(); }

// A copy: the list may change under the call.
void RemindersViewerBinding::completeReminder(int row) {
    // A row that is out of range by now gives null, and the call does nothing.
    if (const Reminder* shown = rows_.reminderAt(row)) model_->completeReminder(Reminder(*shown));
}

void RemindersViewerBinding::deleteReminder(int row) {
    if (const Reminder* shown = rows_.reminderAt(row)) model_->deleteReminder(Reminder(*shown));
}

void RemindersViewerBinding::dismissNotice() { model_->notice = std::nullopt; }

} // namespace jotwing::ui
