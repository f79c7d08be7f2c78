/*
 * Reads and, the first time, settles the stored preference for where reminders are kept. The two
 * callbacks of decideOnce run only while nothing is stored, the second only for a new
 * installation.
 */
#include "stores/reminder_place.h"

#include "capture/preference_keys.h"

#include <string>

namespace jotwing::ReminderPlace {

bool desktopChosen(Preferences& preferences) {
    return AppPreferences(preferences).readString(PreferenceKey::saveRemindersTo) == desktopTaskLists;
}

void decideOnce(Preferences& preferences, const std::function<bool()>& existingInstall,
                const std::function<bool()>& desktopAnswers, Log& log) {
    // A stored value of whatever content ends the decision, even one that desktopChosen does not
    // know.
    if (AppPreferences(preferences).readString(PreferenceKey::saveRemindersTo)) return;
    std::string_view place = jotwingOnly;
    if (existingInstall()) {
        log.info("📋 Reminders stay in Jotwing's own store, as in earlier versions");
    } else if (desktopAnswers()) {
        place = desktopTaskLists;
        log.info("📋 Reminders go to the desktop's task lists");
    } else {
        log.info("📋 Reminders go to Jotwing's own store: the session has no desktop task lists");
    }
    preferences.setString(PreferenceKey::saveRemindersTo, std::string(place));
}

} // namespace jotwing::ReminderPlace
