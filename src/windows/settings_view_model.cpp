/*
 * Backs a settings window: stored preferences become the values and texts a view shows, and each
 * accepted change is written back at once. Preference getters read the store on every call, while
 * an accepted change ends in changed(), which moves the revision that tells the view to read
 * again. Pickers with text values share setChoice(), which checks a value against its option list
 * before storing it. The reminder destination line and the number of reminders waiting are kept
 * between calls instead, so they are only as fresh as the last readReminderPlaces().
 */
#include "windows/settings_view_model.h"

#include "capture/notification_names.h"
#include "capture/preference_keys.h"
#include "input/hotkey_monitor.h"
#include "stores/notes_folder_location.h"

namespace jotwing {

const std::vector<SettingsOption>& SettingsViewModel::defaultActionOptions() {
    // The fields go in as label, stored value, icon. All three are strings, so a swapped pair
    // still compiles and would store the wrong text.
    static const std::vector<SettingsOption> options{
        {"Auto-detect", "auto", ""}, {"Always Note", "note", ""}, {"Always Reminder", "reminder", ""}};
    return options;
}

const std::vector<SettingsOption>& SettingsViewModel::saveLocationOptions() {
    // The value "apple-notes" is also compared in showsSyncHint(), so the two must change
    // together.
    static const std::vector<SettingsOption> options{{"Jotwing Only", "local", "internaldrive"},
                                                     {"Notes Folder", "apple-notes", "note.text"}};
    return options;
}

SettingsViewModel::SettingsViewModel(const SettingsServices& services) : s_(services) {
    // The shortcuts can change outside this window, and these observers then make the view read
    // again. The callback holds `this`, so the model must stay at one address while subscribed.
    for (auto name : {NotificationName::hotkeyChanged, NotificationName::flowHotkeyChanged})
        observers_.push_back(s_.notifications.addObserver(name, [this] { changed(); }));
    // Fills the destination line before the first read; no announcement is needed while the model
    // is still being built.
    readReminderPlaces();
}

const std::vector<SettingsOption>& SettingsViewModel::saveRemindersToOptions() {
    static const std::vector<SettingsOption> options{{"Jotwing Only", "jotwing", "internaldrive"},
                                                     {"Desktop Task Lists", "desktop", "checklist"}};
    return options;
}

// Only an exact "desktop" counts. An absent or unknown stored value reads as "jotwing", so the
// reminder code below has just two cases to handle.
std::string SettingsViewModel::saveRemindersTo() const {
    return AppPreferences(s_.preferences).readString(PreferenceKey::saveRemindersTo) == "desktop" ? "desktop"
                                                                                                   : "jotwing";
}

void SettingsViewModel::setSaveRemindersTo(std::string_view value) {
    // Choosing what is already in force must not post a notification or wipe the result of the
    // last move.
    if (value == saveRemindersTo()) return;
    if (!setChoice(PreferenceKey::saveRemindersTo, value, saveRemindersToOptions())) return;
    // Posted after the value is stored, so that an observer reading the preference gets the new
    // choice.
    s_.notifications.post(NotificationName::saveRemindersToChanged);
    // The old outcome belongs to the former choice. It is dropped before the refresh, whose
    // changed() makes the view read these lines once more after the one in setChoice().
    reminderMoveResult_.reset();
    refreshReminderPlaces();
}

void SettingsViewModel::refreshReminderPlaces() {
    readReminderPlaces();
    changed();
}

void SettingsViewModel::readReminderPlaces() {
    // Starts from zero, so that the branches that do not count leave offersReminderMove() false.
    remindersToMove_ = 0;
    if (saveRemindersTo() != "desktop") {
        reminderDestination_ = "Reminders stay on this computer, in Jotwing's own list 'Jotwing Inbox'.";
    } else if (!s_.reminderPlaces) {
        reminderDestination_ = "Reminders go to the desktop's task lists.";
    } else if (const auto to = s_.reminderPlaces->desktopDestination()) {
        reminderDestination_ = to->exists ? "Reminders go to '" + to->list + "' in " + to->account + "."
                                          : "Reminders go to '" + to->list + "' in " + to->account +
                                                ", made there with the next reminder.";
        // A count that cannot be had is taken as zero, which hides the move instead of offering it
        // with a wrong number.
        remindersToMove_ = s_.reminderPlaces->remindersToMove().value_or(0);
    } else {
        reminderDestination_ = "The desktop's task lists do not answer now (" +
                               s_.reminderPlaces->unavailableReason().value_or("no reason given") +
                               "): reminders are kept in Jotwing until they do.";
    }
}

std::string SettingsViewModel::reminderMoveTitle() const {
    // Only exactly one takes the singular: 1 gives "Move 1 Reminder", 3 gives "Move 3 Reminders".
    return remindersToMove_ == 1 ? "Move 1 Reminder to the Desktop"
                                 : "Move " + std::to_string(remindersToMove_) + " Reminders to the Desktop";
}

void SettingsViewModel::moveRemindersToDesktop() {
    // Tested again here, since the offer may have lapsed between drawing the button and the click.
    if (!s_.reminderPlaces || !offersReminderMove()) return;
    const auto outcome = s_.reminderPlaces->moveToDesktop();
    if (outcome.failed == 0) {
        reminderMoveResult_ = "Moved " + std::to_string(outcome.moved) + (outcome.moved == 1 ? " reminder." : " reminders.");
    } else {
        // With 2 moved, 1 failed and no error text this reads "Moved 2; 1 stay in Jotwing (unknown
        // error). Moving again takes the rest."
        reminderMoveResult_ = "Moved " + std::to_string(outcome.moved) + "; " + std::to_string(outcome.failed) +
                              " stay in Jotwing (" + outcome.error.value_or("unknown error") +
                              "). Moving again takes the rest.";
    }
    // Counts again after the move, so that the offer goes away or shows what is left, and
    // announces the result set above.
    refreshReminderPlaces();
}

// Only the fact that the number moved matters to a reader; its value says nothing about what
// changed.
void SettingsViewModel::changed() { revision = revision.get() + 1; }

std::string SettingsViewModel::shownText(std::string_view key) const { return AppPreferences(s_.preferences).shownText(key); }

std::int64_t SettingsViewModel::shownInt(std::string_view key) const { return AppPreferences(s_.preferences).shownInt(key); }

// Looks for an option whose stored value equals `value` exactly: for the default action "reminder"
// is taken and "Reminder" is not. A match is stored, clears the message and is announced;
// otherwise the preference and the revision stay as they were and the refusal is logged.
bool SettingsViewModel::setChoice(std::string_view key, std::string_view value,
                                  const std::vector<SettingsOption>& options) {
    for (const auto& option : options) {
        if (option.value != value) continue;
        s_.preferences.setString(key, value);
        message = std::nullopt;
        changed();
        return true;
    }
    s_.log.error("❌ Settings: \"" + std::string(value) + "\" is not a choice for " + std::string(key));
    return false;
}

// Built anew at each call, unlike the fixed lists, because the catalog is asked for the models
// installed now.
std::vector<SettingsOption> SettingsViewModel::speechModelOptions() const {
    std::vector<SettingsOption> options;
    for (const auto& model : s_.speechModels.installedModels()) options.push_back({model.displayName, model.identifier, ""});
    return options;
}

std::string SettingsViewModel::defaultAction() const { return shownText(PreferenceKey::defaultAction); }
void SettingsViewModel::setDefaultAction(std::string_view value) {
    setChoice(PreferenceKey::defaultAction, value, defaultActionOptions());
}

bool SettingsViewModel::appendToDailyLog() const {
    const PreferenceValue v = AppPreferences(s_.preferences).shown(PreferenceKey::appendToDailyLog);
    // get_if gives null when the value holds some other type, which then reads as off.
    const auto* b = std::get_if<bool>(&v);
    return b && *b;
}
void SettingsViewModel::setAppendToDailyLog(bool value) {
    s_.preferences.setBool(PreferenceKey::appendToDailyLog, value);
    changed();
}

std::string SettingsViewModel::saveNotesTo() const { return shownText(PreferenceKey::saveNotesTo); }
void SettingsViewModel::setSaveNotesTo(std::string_view value) {
    setChoice(PreferenceKey::saveNotesTo, value, saveLocationOptions());
}

std::string SettingsViewModel::syncHintText() const {
    const std::string folder = notesFolder();
    const std::string home = s_.files.homeDirectory().string();
    // The character after the home path must be a slash. With home "/home/al", "/home/al/Notes" is
    // shortened to "~/Notes", while "/home/alan/Notes" stays whole, as does the home folder
    // itself.
    const bool inHome = !home.empty() && folder.size() > home.size() && folder.starts_with(home) &&
                        folder[home.size()] == '/';
    return "Notes are also written to " + (inHome ? "~" + folder.substr(home.size()) : folder);
}

// A fallback model is only reported, never written back, so the stored choice survives while its
// model is missing.
std::optional<std::string> SettingsViewModel::speechModel() const {
    const auto stored = AppPreferences(s_.preferences).readString(PreferenceKey::speechModel);
    const auto chosen = chooseSpeechModel(stored, s_.speechModels.installedModels());
    if (!chosen) return std::nullopt;
    return chosen->identifier;
}
void SettingsViewModel::setSpeechModel(std::string_view identifier) {
    setChoice(PreferenceKey::speechModel, identifier, speechModelOptions());
}

std::uint16_t SettingsViewModel::hotkeyKeyCode() const {
    // The cast would wrap, 65536 becoming 0, so it relies on shownInt() giving a value that fits.
    // The same holds for the three getters below.
    return static_cast<std::uint16_t>(shownInt(PreferenceKey::hotkeyKeyCode));
}
std::uint32_t SettingsViewModel::hotkeyModifierFlags() const {
    return static_cast<std::uint32_t>(shownInt(PreferenceKey::hotkeyModifierFlags));
}
std::uint16_t SettingsViewModel::flowHotkeyKeyCode() const {
    return static_cast<std::uint16_t>(shownInt(PreferenceKey::flowHotkeyKeyCode));
}
std::uint32_t SettingsViewModel::flowHotkeyModifierFlags() const {
    return static_cast<std::uint32_t>(shownInt(PreferenceKey::flowHotkeyModifierFlags));
}
void SettingsViewModel::setHotkeyKeyCode(std::uint16_t value) {
    s_.preferences.setInt(PreferenceKey::hotkeyKeyCode, value);
    changed();
}
void SettingsViewModel::setHotkeyModifierFlags(std::uint32_t value) {
    s_.preferences.setInt(PreferenceKey::hotkeyModifierFlags, value);
    changed();
}
void SettingsViewModel::setFlowHotkeyKeyCode(std::uint16_t value) {
    s_.preferences.setInt(PreferenceKey::flowHotkeyKeyCode, value);
    changed();
}
void SettingsViewModel::setFlowHotkeyModifierFlags(std::uint32_t value) {
    s_.preferences.setInt(PreferenceKey::flowHotkeyModifierFlags, value);
    changed();
}

int SettingsViewModel::dateOnlyReminderHour() const {
    return static_cast<int>(shownInt(PreferenceKey::dateOnlyReminderHour));
}

bool SettingsViewModel::setDateOnlyReminderHour(int hour) {
    // Checked here and not by setChoice(), as the hour is stored as a number. 0 and 23 pass; -1
    // and 24 are refused with nothing written.
    if (hour < 0 || hour > 23) {
        s_.log.error("❌ Settings: " + std::to_string(hour) + " is not an hour for " +
                    std::string(PreferenceKey::dateOnlyReminderHour));
        return false;
    }
    s_.preferences.setInt(PreferenceKey::dateOnlyReminderHour, hour);
    // Posted after the write, so that an observer reading the hour finds the new one.
    s_.notifications.post(NotificationName::dateOnlyReminderHourChanged);
    changed();
    return true;
}

const std::vector<SettingsOption>& SettingsViewModel::dateOnlyReminderHourOptions() {
    static const std::vector<SettingsOption> options = [] {
        std::vector<SettingsOption> out;
        for (int hour = 0; hour < 24; ++hour) {
            // Twelve-hour clock: 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM, because a
            // remainder of 0 is shown as 12. The stored value stays the 24-hour number, such as
            // "13".
            const int shown = hour % 12 == 0 ? 12 : hour % 12;
            out.push_back({std::to_string(shown) + ":00 " + (hour < 12 ? "AM" : "PM"), std::to_string(hour), ""});
        }
        return out;
    }();
    return options;
}

// Asks the autostart service itself, so no preference can disagree with the real state.
bool SettingsViewModel::startAtLogin() const { return s_.autostart.isEnabled(); }

void SettingsViewModel::setStartAtLogin(bool enabled) {
    if (s_.autostart.setEnabled(enabled)) {
        message = std::nullopt;
    } else {
        // The backend has logged why; the switch shows the state as it really is.
        message = enabled ? std::string("Jotwing could not be set to start at login.")
                          : std::string("Jotwing could not be kept from starting at login.");
    }
    // Announced after a failure too; otherwise a switch the user has flipped would keep showing a
    // state that was not reached.
    changed();
}

std::string SettingsViewModel::notesFolder() const {
    return NotesFolderLocation(s_.preferences, s_.files).current().string();
}

bool SettingsViewModel::setNotesFolder(std::string_view requested) {
    const auto change = NotesFolderLocation(s_.preferences, s_.files).change(requested);
    if (change.ok) {
        s_.log.info("📁 Notes folder: " + change.folder.string());
        message = std::nullopt;
    } else {
        s_.log.error("❌ Notes folder refused: " + change.message);
        message = change.message;
    }
    // A refusal is announced as well, so that the view goes back to the folder still in use.
    changed();
    return change.ok;
}

std::string SettingsViewModel::hotkeyDesktopTrigger() const {
    // Without session hotkeys the answer is the same empty text as for a trigger not yet assigned,
    // so a caller needs only one test.
    if (!s_.sessionHotkeys) return {};
    return s_.sessionHotkeys->assignedTrigger(HotKeyID{HotkeyMonitor::captureHotkeyNumber}).value_or("");
}

std::string SettingsViewModel::flowHotkeyDesktopTrigger() const {
    if (!s_.sessionHotkeys) return {};
    return s_.sessionHotkeys->assignedTrigger(HotKeyID{HotkeyMonitor::flowHotkeyNumber}).value_or("");
}

bool SettingsViewModel::canOpenDesktopShortcuts() const { return s_.sessionHotkeys && s_.sessionHotkeys->canConfigureShortcuts(); }

void SettingsViewModel::openDesktopShortcuts() {
    // Also guards the pointer used below: it is null where the desktop does not own the shortcuts.
    if (!canOpenDesktopShortcuts()) return;
    s_.log.info("⌨️ Opening the desktop's shortcut settings");
    s_.sessionHotkeys->configureShortcuts();
}

} // namespace jotwing
