#pragma once

#include "base/subscription.h"
#include "input/hotkey_recorder.h"
#include "ui/deferred_refresh.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <memory>
#include <vector>

namespace jotwing::ui {

// One hotkey recorder control for QML (HotkeyRecorderView.qml): the shortcut or "Press keys...",
// the recording state, the refusal of the other hotkey's shortcut, and the two buttons' actions.
// The key presses never reach QML: while recording, the recorder's in-application monitor takes
// them before any window does. Owns its HotkeyRecorder. Main thread only.
class HotkeyRecorderBinding final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window for its hotkeys")
    Q_PROPERTY(QString shortcutText READ shortcutText NOTIFY stateChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY stateChanged)
    Q_PROPERTY(QString conflict READ conflict NOTIFY stateChanged)
    Q_PROPERTY(QString resetHelpText READ resetHelpText CONSTANT)

public:
    explicit HotkeyRecorderBinding(std::unique_ptr<HotkeyRecorder> recorder, QObject* parent = nullptr);
    ~HotkeyRecorderBinding() override;

    QString shortcutText() const { return shortcutText_; }
    bool isRecording() const { return isRecording_; }
    QString conflict() const { return conflict_; }
    QString resetHelpText() const;

    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void resetToDefault();

Q_SIGNALS:
    void stateChanged();
    void recordingStarted();

private:
    void refresh();

    std::unique_ptr<HotkeyRecorder> recorder_;
    QString shortcutText_;
    bool isRecording_ = false;
    QString conflict_;
    DeferredRefresh refresh_;
    std::vector<Subscription> subscriptions_;
};

} // namespace jotwing::ui
