/*
 * Checks how QtWorkspace turns the session's desktop variable into a desktop, and a desktop plus a
 * panel into the commands that may open it or the text to show instead. The first tests call
 * static functions with plain values, so they need no environment. The last one drives a real
 * workspace object and goes through the process environment, which ScopedEnv changes for one block
 * and then puts back.
 */
#include "ui/qt_workspace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace jotwing {
namespace {

using Desktop = QtWorkspace::Desktop;
using Command = QtWorkspace::SettingsCommand;

TEST(QtWorkspace, DesktopFromTheSessionVariable) {
    struct Case {
        const char* value;
        Desktop desktop;
    } cases[] = {
        {"GNOME", Desktop::gnome}, {"ubuntu:GNOME", Desktop::gnome}, {"KDE", Desktop::kde},
        {"XFCE", Desktop::other},  {"", Desktop::other},             {"X-Cinnamon:KDE", Desktop::kde},
        // Their own settings programs: gnome-control-center refuses to run there.
        {"Unity", Desktop::other}, {"Budgie:GNOME", Desktop::gnome}, {"LXQt", Desktop::other},
    };
    // The value is a colon-separated list, so a known name counts even when it is not first:
    // "X-Cinnamon:KDE" gives kde. An empty value gives other.
    for (const auto& c : cases) EXPECT_EQ(QtWorkspace::desktopFrom(c.value), c.desktop) << c.value;
}

// Only the running desktop's own settings program: another desktop's refuses to start in this
// session, and a button that does nothing must not be offered.
TEST(QtWorkspace, EachDesktopOpensItsOwnPanelsOnly) {
    const std::vector<Command> kdeAccess{{"systemsettings", {"kcm_access"}},
                                         {"kcmshell6", {"kcm_access"}},
                                         {"kcmshell5", {"kcm_access"}}};
    const std::vector<Command> kdeSound{{"systemsettings", {"kcm_pulseaudio"}},
                                        {"kcmshell6", {"kcm_pulseaudio"}},
                                        {"kcmshell5", {"kcm_pulseaudio"}}};
    struct Case {
        SettingsPanel panel;
        Desktop desktop;
        std::vector<Command> commands;
    } cases[] = {
        {SettingsPanel::accessibility, Desktop::gnome, {{"gnome-control-center", {"universal-access"}}}},
        {SettingsPanel::microphone, Desktop::gnome, {{"gnome-control-center", {"sound"}}}},
        {SettingsPanel::accessibility, Desktop::kde, kdeAccess},
        {SettingsPanel::microphone, Desktop::kde, kdeSound},
        {SettingsPanel::reminders, Desktop::gnome, {}},
        {SettingsPanel::reminders, Desktop::kde, {}},
        {SettingsPanel::accessibility, Desktop::other, {}},
        {SettingsPanel::microphone, Desktop::other, {}},
    };
    // Vectors compare element by element, so the order of the commands is checked too: for KDE,
    // systemsettings comes before the kcmshell programs. An empty list means that no button may be
    // offered.
    for (const auto& c : cases)
        EXPECT_EQ(QtWorkspace::settingsCommandsFor(c.panel, c.desktop), c.commands)
            << static_cast<int>(c.panel) << " " << static_cast<int>(c.desktop);
}

TEST(QtWorkspace, InstructionsSayWhatToDoByHand) {
    const auto a11y = QtWorkspace::instructionsFor(SettingsPanel::accessibility, {});
    EXPECT_NE(a11y.find("gsettings set org.gnome.desktop.interface toolkit-accessibility true"), std::string::npos);
    const auto mic = QtWorkspace::instructionsFor(SettingsPanel::microphone, {});
    EXPECT_NE(mic.find("pactl set-default-source"), std::string::npos);
    const auto reminders =
        QtWorkspace::instructionsFor(SettingsPanel::reminders, "/home/u/.local/share/Jotwing/Reminders.sqlite");
    // The newlines on both sides require the path to stand on a line of its own, ready to be
    // copied.
    EXPECT_NE(reminders.find("\n/home/u/.local/share/Jotwing/Reminders.sqlite\n"), std::string::npos);
}

// Restores an environment variable at the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string because the pointer from getenv may no longer be valid once the
        // variable is changed.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        // A variable that was unset before is unset again, not left as an empty string.
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the string literals used
    // here do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(QtWorkspace, ADesktopWithoutASettingsProgramOffersNoPanel) {
    QtWorkspace workspace("app.jotwing.Jotwing.tests", "/data/Reminders.sqlite");
    {
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
        for (const auto panel : {SettingsPanel::accessibility, SettingsPanel::microphone, SettingsPanel::reminders}) {
            EXPECT_FALSE(workspace.hasSettingsPanel(panel));
            EXPECT_FALSE(workspace.openSettingsPanel(panel));
        }
    }
    {
        // GNOME's session, but its settings program is not installed here.
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
        // Declared after `desktop`, so PATH is restored first. With no usable directory in it, a
        // program looked up by name cannot be found.
        ScopedEnv path("PATH", "/nonexistent");
        EXPECT_FALSE(workspace.hasSettingsPanel(SettingsPanel::microphone));
        EXPECT_FALSE(workspace.openSettingsPanel(SettingsPanel::microphone));
    }
    // Runs after both scopes have ended: the instructions are still there when no panel can be
    // opened.
    EXPECT_NE(workspace.settingsInstructions(SettingsPanel::reminders).find("/data/Reminders.sqlite"), std::string::npos);
}

} // namespace
} // namespace jotwing
