#pragma once

#include "platform/session_hotkeys.h"
#include "base/app_events.h"
#include "base/log.h"
#include "base/published.h"
#include "base/subscription.h"
#include "platform/autostart.h"
#include "platform/file_system.h"
#include "platform/preferences.h"
#include "platform/reminder_places.h"
#include "platform/speech_models.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// One choice of a picker: its label, the symbol beside it (if any), and the value stored.
struct SettingsOption {
    std::string label;
    std::string value;
    std::string icon;
    bool operator==(const SettingsOption&) const = default;
};

struct SettingsServices {
    Preferences& preferences;
    FileSystem& files;
    AppEvents& notifications;
    Autostart& autostart;
    SpeechModelCatalog& speechModels;
    Log& log;
    // Where reminders go and the move of Jotwing's own; none: the choice alone is shown.
    ReminderPlaces* reminderPlaces = nullptr;
    // Where the desktop owns the global shortcuts (Wayland): what it assigned, and its own dialog.
    SessionHotkeys* sessionHotkeys = nullptr;
};

// The settings window's bindings: every control reads its preference (the table's default while
// the key is absent) and writes it the moment it changes; there is no Save. After the sections
// of the preferences: starting at login and the notes folder. `revision` moves whenever a shown
// value may have changed, also from elsewhere (a new hotkey), so the view reads again.
// Main thread only.
class SettingsViewModel {
public:
    explicit SettingsViewModel(const SettingsServices& services);

    Published<std::uint64_t> revision{0};
    // Why the last change was refused; none after a change that worked.
    Published<std::optional<std::string>> message{std::nullopt};

    static const std::vector<SettingsOption>& defaultActionOptions();
    static const std::vector<SettingsOption>& saveLocationOptions();
    // The models installed on this machine.
    std::vector<SettingsOption> speechModelOptions() const;

    std::string defaultAction() const;
    void setDefaultAction(std::string_view value);
    bool appendToDailyLog() const;
    void setAppendToDailyLog(bool value);
    std::string saveNotesTo() const;
    void setSaveNotesTo(std::string_view value);
    // The line under the choice that says where notes are written: only while the notes folder is
    // chosen (stored as "apple-notes").
    bool showsSyncHint() const { return saveNotesTo() == "apple-notes"; }
    // "Notes are also written to ~/Notes/Jotwing".
    std::string syncHintText() const;
    // The model recordings use now: the stored choice while installed, else the first installed;
    // none when no model is installed.
    std::optional<std::string> speechModel() const;
    void setSpeechModel(std::string_view identifier);

    // The recorders' two-way bindings. A stored value the recorders cannot represent (from outside
    // the system) reads as the default shortcut.
    std::uint16_t hotkeyKeyCode() const;
    std::uint32_t hotkeyModifierFlags() const;
    std::uint16_t flowHotkeyKeyCode() const;
    std::uint32_t flowHotkeyModifierFlags() const;
    void setHotkeyKeyCode(std::uint16_t value);
    void setHotkeyModifierFlags(std::uint32_t value);
    void setFlowHotkeyKeyCode(std::uint16_t value);
    void setFlowHotkeyModifierFlags(std::uint32_t value);
    // The trigger the desktop shows for each shortcut, where the desktop owns them ("Press
    // ALT+x", "Alt+X"); empty elsewhere or before it answered.
    std::string hotkeyDesktopTrigger() const;
    std::string flowHotkeyDesktopTrigger() const;
    // Whether the desktop has its own dialog for changing the shortcuts, and opening it.
    bool canOpenDesktopShortcuts() const;
    void openDesktopShortcuts();

    // Where reminders go: "jotwing" (Jotwing only) or "desktop" (the desktop's task lists). A change
    // posts "saveRemindersToChanged"; the lines below are read again.
    static const std::vector<SettingsOption>& saveRemindersToOptions();
    std::string saveRemindersTo() const;
    void setSaveRemindersTo(std::string_view value);
    // Which account and list reminders go to, or why the desktop's lists cannot take them now.
    std::string reminderDestinationText() const { return reminderDestination_; }
    // The move of Jotwing's own reminders: offered while the desktop is chosen and some wait.
    bool offersReminderMove() const { return saveRemindersTo() == "desktop" && remindersToMove_ > 0; }
    // "Move 3 Reminders to the Desktop".
    std::string reminderMoveTitle() const;
    void moveRemindersToDesktop();
    // The outcome of the last move, in words; none before one.
    std::optional<std::string> reminderMoveResult() const { return reminderMoveResult_; }
    // Reads the destination and the reminders waiting again (they may change elsewhere).
    void refreshReminderPlaces();
    // The hour at which a reminder due on a day without a time of day is notified, 0-23, and its
    // choices ("9:00 AM" stores 9). An hour out of range is refused (logged).
    int dateOnlyReminderHour() const;
    bool setDateOnlyReminderHour(int hour);
    static const std::vector<SettingsOption>& dateOnlyReminderHourOptions();

    bool startAtLogin() const;
    void setStartAtLogin(bool enabled);

    std::string notesFolder() const;
    // Refused (with `message`, and logged) when the folder cannot be made or written; the folder
    // in use then stays.
    bool setNotesFolder(std::string_view requested);

private:
    // The destination line and the reminders waiting to move, read again without announcing it.
    void readReminderPlaces();
    std::string shownText(std::string_view key) const;
    std::int64_t shownInt(std::string_view key) const;
    void changed();
    bool setChoice(std::string_view key, std::string_view value, const std::vector<SettingsOption>& options);

    SettingsServices s_;
    std::string reminderDestination_;
    int remindersToMove_ = 0;
    std::optional<std::string> reminderMoveResult_;
    std::vector<Subscription> observers_;
};

} // namespace jotwing
