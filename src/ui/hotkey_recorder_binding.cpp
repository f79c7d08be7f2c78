/*
 * Puts a HotkeyRecorder's state and actions within reach of QML. Changes in the recorder only
 * request a refresh, which later re-reads the whole state and signals once. The button actions
 * call the recorder and then refresh at once, so QML does not wait for the deferred pass.
 */
#include "ui/hotkey_recorder_binding.h"

#include "ui/assign_and_notify.h"
#include "ui/qt_text.h"

namespace jotwing::ui {

HotkeyRecorderBinding::HotkeyRecorderBinding(std::unique_ptr<HotkeyRecorder> recorder, QObject* parent)
    : QObject(parent), recorder_(std::move(recorder)), refresh_(this, [this] { refresh(); }) {
    // The argument is ignored because refresh() reads the recorder itself. Running it inside the
    // handler could still read the old value, as a published value is stored after its handlers
    // run.
    auto later = [this](const auto&) { refresh_.request(); };
    subscriptions_.push_back(recorder_->keyCode.subscribeChanges(later));
    subscriptions_.push_back(recorder_->modifierFlags.subscribeChanges(later));
    subscriptions_.push_back(recorder_->isRecording.subscribeChanges(later));
    subscriptions_.push_back(recorder_->conflict.subscribeChanges(later));
    refresh();
}

HotkeyRecorderBinding::~HotkeyRecorderBinding() = default;

QString HotkeyRecorderBinding::resetHelpText() const {
    const auto text = recorder_->resetHelpText();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void HotkeyRecorderBinding::refresh() {
    ChangeSet(this, &HotkeyRecorderBinding::stateChanged)
        .assign(shortcutText_, qt(recorder_->shortcutText()))
        .assign(isRecording_, recorder_->isRecording.get())
        .assign(conflict_, qt(recorder_->conflict.get().value_or("")))
        .notify();
}

void HotkeyRecorderBinding::startRecording() {
    const bool was = recorder_->isRecording.get();
    recorder_->startRecording();
    refresh_.now();
    // Emitted after the refresh, so a handler reads the updated isRecording. A call made while
    // already recording emits nothing here.
    if (!was) Q_EMIT recordingStarted();
}

void HotkeyRecorderBinding::stopRecording() {
    // Asks the recorder, not isRecording_, which can lag behind until a requested refresh has run.
    if (!recorder_->isRecording.get()) return;
    recorder_->cancelRecording();
    refresh_.now();
}

void HotkeyRecorderBinding::resetToDefault() {
    recorder_->resetToDefault();
    refresh_.now();
}

} // namespace jotwing::ui
