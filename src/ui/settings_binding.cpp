/*
 * Passes settings between QML and the SettingsViewModel without keeping a copy of them. The
 * getters read the model at every call; the setters write to it and then call refresh_.now(),
 * whose callback emits changed(), so that QML reads the properties again even where the model kept
 * another value than the one written. Changes of the model's revision or message take the deferred
 * way through refresh_.request(). The folder picker ends in setNotesFolder(), as a typed folder
 * does.
 */
#include "ui/settings_binding.h"

#include "ui/qt_text.h"

#include <QApplication>
#include <QFileDialog>
#include <QVariantMap>
#include <QWindow>

namespace jotwing::ui {

namespace {

QVariantList options(const std::vector<SettingsOption>& list) {
    QVariantList result;
    for (const auto& o : list)
        result.push_back(QVariantMap{{QStringLiteral("label"), qt(o.label)},
                                     {QStringLiteral("value"), qt(o.value)},
                                     {QStringLiteral("icon"), qt(o.icon)}});
    return result;
}
} // namespace

SettingsBinding::SettingsBinding(std::unique_ptr<SettingsViewModel> model, std::unique_ptr<HotkeyRecorder> captureRecorder,
                                 std::unique_ptr<HotkeyRecorder> flowRecorder, QObject* parent)
    : QObject(parent),
      model_(std::move(model)),
      capture_(std::move(captureRecorder)),
      flow_(std::move(flowRecorder)),
      refresh_(this, [this] { Q_EMIT changed(); }) {
    auto later = [this](const auto&) { refresh_.request(); };
    // subscriptions_ is the last member declared, so it is destroyed first, while refresh_ and
    // model_ still exist.
    subscriptions_.push_back(model_->revision.subscribeChanges(later));
    subscriptions_.push_back(model_->message.subscribeChanges(later));
    // Keys go to the recorder that records; the other one stops waiting.
    connect(&capture_, &HotkeyRecorderBinding::recordingStarted, &flow_, &HotkeyRecorderBinding::stopRecording);
    connect(&flow_, &HotkeyRecorderBinding::recordingStarted, &capture_, &HotkeyRecorderBinding::stopRecording);
}

SettingsBinding::~SettingsBinding() {
    // The dialog has no QObject parent, so one still open is deleted here; after a normal close
    // WA_DeleteOnClose has deleted it and the QPointer is null.
    if (folderDialog_) delete folderDialog_.data();
}

QString SettingsBinding::defaultAction() const { return qt(model_->defaultAction()); }
void SettingsBinding::setDefaultAction(const QString& value) {
    model_->setDefaultAction(value.toStdString());
    refresh_.now();
}

void SettingsBinding::setAppendToDailyLog(bool value) {
    model_->setAppendToDailyLog(value);
    refresh_.now();
}

QString SettingsBinding::saveNotesTo() const { return qt(model_->saveNotesTo()); }
void SettingsBinding::setSaveNotesTo(const QString& value) {
    model_->setSaveNotesTo(value.toStdString());
    refresh_.now();
}

QString SettingsBinding::speechModel() const { return qt(model_->speechModel().value_or("")); }
void SettingsBinding::setSpeechModel(const QString& value) {
    model_->setSpeechModel(value.toStdString());
    refresh_.now();
}

QVariantList SettingsBinding::defaultActionOptions() const { return options(SettingsViewModel::defaultActionOptions()); }
void SettingsBinding::setSaveRemindersTo(const QString& value) {
    model_->setSaveRemindersTo(value.toStdString());
    refresh_.now();
}

QVariantList SettingsBinding::saveRemindersToOptions() const {
    return options(SettingsViewModel::saveRemindersToOptions());
}

void SettingsBinding::moveRemindersToDesktop() {
    model_->moveRemindersToDesktop();
    refresh_.now();
}

QVariantList SettingsBinding::saveLocationOptions() const { return options(SettingsViewModel::saveLocationOptions()); }
// Asked of the model object, unlike the static lists beside it, so its property notifies through
// changed() instead of being CONSTANT.
QVariantList SettingsBinding::speechModelOptions() const { return options(model_->speechModelOptions()); }

void SettingsBinding::setDateOnlyReminderHour(const QString& value) {
    bool ok = false;
    const int hour = value.toInt(&ok);
    // toInt() gives 0 for text that is no number, which would pass for midnight, so ok decides:
    // "9" passes 9, "abc" passes -1.
    model_->setDateOnlyReminderHour(ok ? hour : -1);
    refresh_.now();
}

QVariantList SettingsBinding::dateOnlyReminderHourOptions() const {
    return options(SettingsViewModel::dateOnlyReminderHourOptions());
}

void SettingsBinding::setStartAtLogin(bool enabled) {
    model_->setStartAtLogin(enabled);
    refresh_.now();
}

QString SettingsBinding::notesFolder() const { return qt(model_->notesFolder()); }
QString SettingsBinding::message() const { return qt(model_->message.get().value_or("")); }

bool SettingsBinding::setNotesFolder(const QString& folder) {
    const bool ok = model_->setNotesFolder(folder.trimmed().toStdString());
    // Runs whether or not the folder was accepted, since a refusal changes message.
    refresh_.now();
    return ok;
}

void SettingsBinding::chooseNotesFolder(QWindow* window) {
    if (folderDialog_) {
        folderDialog_->raise();
        folderDialog_->activateWindow();
        return;
    }
    // The picker is a Qt Widgets dialog (the desktop's own where its platform theme offers one).
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    auto* dialog = new QFileDialog(nullptr, tr("Choose the Notes Folder"), notesFolder());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // winId() creates the native window now. Before that windowHandle() is null, and the transient
    // parent, which window modality relies on, has to be set before the dialog is shown.
    dialog->winId();
    if (window && dialog->windowHandle()) dialog->windowHandle()->setTransientParent(window);
    // Connected with this as context, so the connection ends with the binding. The returned bool
    // is dropped here; a refused folder is reported through message.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) { setNotesFolder(folder); });
    folderDialog_ = dialog;
    dialog->open();
}

} // namespace jotwing::ui
