#include "ui/reminders_viewer_binding.h"

namespace jotwing::ui {

namespace {
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
} // namespace

RemindersViewerBinding::RemindersViewerBinding(std::unique_ptr<RemindersViewModel> model, QObject* parent)
    : QObject(parent), model_(std::move(model)), rows_(*model_), refresh_(this, [this] { refresh(); }) {
    auto later = [this](const auto&) { refresh_.request(); };
    subscriptions_.push_back(model_->reminders.subscribeChanges(later));
    subscriptions_.push_back(model_->notice.subscribeChanges(later));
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

void RemindersViewerBinding::completeReminder(int row) {
    const Reminder* shown = rows_.reminderAt(row);
    if (!shown) return;
    const Reminder reminder = *shown;
    model_->completeReminder(reminder);
}

void RemindersViewerBinding::deleteReminder(int row) {
    const Reminder* shown = rows_.reminderAt(row);
    if (!shown) return;
    const Reminder reminder = *shown;
    model_->deleteReminder(reminder);
}

void RemindersViewerBinding::dismissNotice() { model_->notice = std::nullopt; }

} // namespace jotwing::ui
