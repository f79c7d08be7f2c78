#pragma once

#include "base/subscription.h"
#include "ui/deferred_refresh.h"
#include "ui/hotkey_recorder_binding.h"
#include "ui/qt_text.h"
#include "windows/settings_view_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

class QFileDialog;
class QWindow;

namespace jotwing::ui {

// The settings window's state for QML (SettingsWindow.qml): every control reads its value here
// and writes it back at once through the SettingsViewModel; the two hotkey recorders; starting at
// login and the notes folder, with its folder picker. Owns the model and the recorders; only one
// recorder of the window records at a time. Main thread only.
class SettingsBinding final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application for its settings window")
    Q_PROPERTY(QString defaultAction READ defaultAction WRITE setDefaultAction NOTIFY changed)
    Q_PROPERTY(bool appendToDailyLog READ appendToDailyLog WRITE setAppendToDailyLog NOTIFY changed)
    Q_PROPERTY(QString saveNotesTo READ saveNotesTo WRITE setSaveNotesTo NOTIFY changed)
    Q_PROPERTY(bool showsSyncHint READ showsSyncHint NOTIFY changed)
    Q_PROPERTY(QString syncHintText READ syncHintText NOTIFY changed)
    Q_PROPERTY(QString speechModel READ speechModel WRITE setSpeechModel NOTIFY changed)
    Q_PROPERTY(QVariantList defaultActionOptions READ defaultActionOptions CONSTANT)
    Q_PROPERTY(QVariantList saveLocationOptions READ saveLocationOptions CONSTANT)
    Q_PROPERTY(QVariantList speechModelOptions READ speechModelOptions NOTIFY changed)
    Q_PROPERTY(QString saveRemindersTo READ saveRemindersTo WRITE setSaveRemindersTo NOTIFY changed)
    Q_PROPERTY(QVariantList saveRemindersToOptions READ saveRemindersToOptions CONSTANT)
    Q_PROPERTY(QString reminderDestination READ reminderDestination NOTIFY changed)
    Q_PROPERTY(bool offersReminderMove READ offersReminderMove NOTIFY changed)
    Q_PROPERTY(QString reminderMoveTitle READ reminderMoveTitle NOTIFY changed)
    Q_PROPERTY(QString reminderMoveResult READ reminderMoveResult NOTIFY changed)
    Q_PROPERTY(QString dateOnlyReminderHour READ dateOnlyReminderHour WRITE setDateOnlyReminderHour NOTIFY changed)
    Q_PROPERTY(QVariantList dateOnlyReminderHourOptions READ dateOnlyReminderHourOptions CONSTANT)
    Q_PROPERTY(bool startAtLogin READ startAtLogin WRITE setStartAtLogin NOTIFY changed)
    Q_PROPERTY(QString notesFolder READ notesFolder NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString captureDesktopTrigger READ captureDesktopTrigger NOTIFY changed)
    Q_PROPERTY(QString flowDesktopTrigger READ flowDesktopTrigger NOTIFY changed)
    Q_PROPERTY(bool canOpenDesktopShortcuts READ canOpenDesktopShortcuts NOTIFY changed)
    Q_PROPERTY(jotwing::ui::HotkeyRecorderBinding* captureRecorder READ captureRecorder CONSTANT)
    Q_PROPERTY(jotwing::ui::HotkeyRecorderBinding* flowRecorder READ flowRecorder CONSTANT)

public:
    SettingsBinding(std::unique_ptr<SettingsViewModel> model, std::unique_ptr<HotkeyRecorder> captureRecorder,
                    std::unique_ptr<HotkeyRecorder> flowRecorder, QObject* parent = nullptr);
    ~SettingsBinding() override;

    QString defaultAction() const;
    void setDefaultAction(const QString& value);
    bool appendToDailyLog() const { return model_->appendToDailyLog(); }
    void setAppendToDailyLog(bool value);
    QString saveNotesTo() const;
    void setSaveNotesTo(const QString& value);
    bool showsSyncHint() const { return model_->showsSyncHint(); }
    QString syncHintText() const { return QString::fromStdString(model_->syncHintText()); }
    QString speechModel() const;
    void setSpeechModel(const QString& value);
    QVariantList defaultActionOptions() const;
    QVariantList saveLocationOptions() const;
    QVariantList speechModelOptions() const;
    QString saveRemindersTo() const { return qt(model_->saveRemindersTo()); }
    void setSaveRemindersTo(const QString& value);
    QVariantList saveRemindersToOptions() const;
    QString reminderDestination() const { return qt(model_->reminderDestinationText()); }
    bool offersReminderMove() const { return model_->offersReminderMove(); }
    QString reminderMoveTitle() const { return qt(model_->reminderMoveTitle()); }
    QString reminderMoveResult() const { return qt(model_->reminderMoveResult().value_or("")); }
    // Moves Jotwing's own reminders to the desktop's task lists.
    Q_INVOKABLE void moveRemindersToDesktop();
    QString dateOnlyReminderHour() const { return QString::number(model_->dateOnlyReminderHour()); }
    void setDateOnlyReminderHour(const QString& value);
    QVariantList dateOnlyReminderHourOptions() const;
    bool startAtLogin() const { return model_->startAtLogin(); }
    void setStartAtLogin(bool enabled);
    QString notesFolder() const;
    QString message() const;
    QString captureDesktopTrigger() const { return qt(model_->hotkeyDesktopTrigger()); }
    QString flowDesktopTrigger() const { return qt(model_->flowHotkeyDesktopTrigger()); }
    bool canOpenDesktopShortcuts() const { return model_->canOpenDesktopShortcuts(); }
    // The desktop's own dialog for the shortcuts (the portal's, KDE's shortcut settings).
    Q_INVOKABLE void openDesktopShortcuts() { model_->openDesktopShortcuts(); }
    HotkeyRecorderBinding* captureRecorder() { return &capture_; }
    HotkeyRecorderBinding* flowRecorder() { return &flow_; }

    // Reads every value again (the window came to the front: another window may have changed some).
    Q_INVOKABLE void reload() {
        model_->refreshReminderPlaces();
        refresh_.now();
    }
    // A folder typed in or picked; false (with `message`) when it was refused.
    Q_INVOKABLE bool setNotesFolder(const QString& folder);
    // Opens the desktop's folder picker over `window`; the folder chosen is applied.
    Q_INVOKABLE void chooseNotesFolder(QWindow* window);

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<SettingsViewModel> model_;
    HotkeyRecorderBinding capture_;
    HotkeyRecorderBinding flow_;
    DeferredRefresh refresh_;
    QPointer<QFileDialog> folderDialog_;
    std::vector<Subscription> subscriptions_;
};

} // namespace jotwing::ui
