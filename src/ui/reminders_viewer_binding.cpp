/*
 * Carries the reminders model's state to QML and row actions back to the model. Changes to the
 * reminders or the notice request a refresh, which updates the rows and then publishes the texts
 * around them.
 */
#include "ui/reminders_viewer_binding.h"

#include "ui/qt_text.h"

namespace jotwing::ui {

// `rows_` refers to `*model_`, so `model_` must stay declared before it. The base receives `rows_`
// before it is constructed and may only keep the reference.
RemindersViewerBinding::RemindersViewerBinding(std::unique_ptr<RemindersViewModel> model, QObject* parent)
    : BrowserBinding(rows_, parent), model_(std::move(model)), rows_(*model_), refresh_(this, [this] { refresh(); }) {
    auto later = [this](const auto&) { refresh_.request(); };
    subscriptions_.push_back(model_->reminders.subscribeChanges(later));
    subscriptions_.push_back(model_->notice.subscribeChanges(later));
    refresh();
}

RemindersViewerBinding::~RemindersViewerBinding() = default;

void RemindersViewerBinding::refresh() {
    rows_.show(model_->reminders.get());
    publish({QString::fromStdString(model_->countText()), model_->reminders.get().empty(),
             qt(RemindersViewModel::emptyTitle), qt(RemindersViewModel::emptyHint),
             QString::fromStdString(model_->notice.get().value_or(""))});
}

void RemindersViewerBinding::fetchReminders() { model_->fetchReminders(); }

// A copy: the list may change under the call.
void RemindersViewerBinding::completeReminder(int row) {
    // A row that no longer has a reminder is ignored.
    if (const Reminder* shown = rows_.reminderAt(row)) model_->completeReminder(Reminder(*shown));
}

void RemindersViewerBinding::deleteReminder(int row) {
    if (const Reminder* shown = rows_.reminderAt(row)) model_->deleteReminder(Reminder(*shown));
}

void RemindersViewerBinding::dismissNotice() { model_->notice = std::nullopt; }

} // namespace jotwing::ui
