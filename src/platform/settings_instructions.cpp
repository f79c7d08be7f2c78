/*
 * Picks a fixed help text by settings pane and returns it as one string; only the reminders text
 * varies, with the store path, and the commands quoted are for the user to run, not run here.
 */
#include "platform/settings_instructions.h"

namespace jotwing {

std::string desktopSettingsInstructions(SettingsPane panel, const std::filesystem::path& remindersStore) {
    switch (panel) {
    case SettingsPane::accessibility:
        return "Flow Mode finds the focused text field through the desktop's accessibility bus (AT-SPI). Turn it on "
               "in a terminal with:\n"
               "gsettings set org.gnome.desktop.interface toolkit-accessibility true\n"
               "then restart the applications you want to type into.";
    case SettingsPane::microphone:
        return "Voice capture records from the default input of PulseAudio or PipeWire. Connect a microphone and "
               "choose it as the input in PulseAudio Volume Control (pavucontrol), or in a terminal with:\n"
               "pactl set-default-source NAME";
    case SettingsPane::reminders: {
        // An empty path would leave "in this file:" with nothing after it, so the wording falls
        // back to the data folder.
        const std::string where = remindersStore.empty() ? std::string("in its data folder")
                                                         : "in this file:\n" + remindersStore.string();
        return "Jotwing keeps your reminders itself, " + where +
               "\nReminders are unavailable while that file cannot be opened and written. Make sure you own the file "
               "and its folder and that the disk has room, then quit and reopen Jotwing.";
    }
    }
    // Reached only for a value no case names; without a `default`, compilers can warn about an
    // unhandled enumerator.
    return {};
}

} // namespace jotwing
