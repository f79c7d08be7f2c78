/*
 * Checks how QtDesktop turns the session variable into a desktop kind, a kind and a pane into
 * candidate settings commands, and a pane into instructions to follow by hand. The first three
 * tests pass plain values to static functions. The last builds a QtDesktop and changes the process
 * environment through a scoped guard, to see that no pane is offered or opened when no settings
 * program fits or can be found.
 */
#include "ui/qt_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace jotwing {
namespace {

using DesktopKind = QtDesktop::DesktopKind;
using Command = QtDesktop::SettingsCommand;

// The value may be a colon-separated list, and a known name counts in a later place too:
// "X-Cinnamon:KDE" gives kde through its second entry. An empty value gives other.
TEST(QtDesktop, DesktopFromTheSessionVariable) {
    struct Case {
        const char* value;
        DesktopKind desktop;
    } cases[] = {
        {"GNOME", DesktopKind::gnome}, {"ubuntu:GNOME", DesktopKind::gnome}, {"KDE", DesktopKind::kde},
        {"XFCE", DesktopKind::other},  {"", DesktopKind::other},             {"X-Cinnamon:KDE", DesktopKind::kde},
        // Their own settings programs: gnome-control-center refuses to run there.
        {"Unity", DesktopKind::other}, {"Budgie:GNOME", DesktopKind::gnome}, {"LXQt", DesktopKind::other},
    };
    for (const auto& c : cases) EXPECT_EQ(QtDesktop::desktopFrom(c.value), c.desktop) << c.value;
}

// Only the running desktop's own settings program: another desktop's refuses to start in this
// session, and a button that does nothing must not be offered.
TEST(QtDesktop, EachDesktopOpensItsOwnPanelsOnly) {
    // The vectors are compared element by element, so the order of the candidates is part of the
    // expectation: systemsettings comes before the two kcmshell versions.
    const std::vector<Command> kdeAccess{{"systemsettings", {"kcm_access"}},
                                         {"kcmshell6", {"kcm_access"}},
                                         {"kcmshell5", {"kcm_access"}}};
    const std::vector<Command> kdeSound{{"systemsettings", {"kcm_pulseaudio"}},
                                        {"kcmshell6", {"kcm_pulseaudio"}},
                                        {"kcmshell5", {"kcm_pulseaudio"}}};
    // An empty command list means there is no panel to open. Reminders has none even on GNOME and
    // KDE, and the other desktops have none for accessibility or the microphone.
    struct Case {
        SettingsPane panel;
        DesktopKind desktop;
        std::vector<Command> commands;
    } cases[] = {
        {SettingsPane::accessibility, DesktopKind::gnome, {{"gnome-control-center", {"universal-access"}}}},
        {SettingsPane::microphone, DesktopKind::gnome, {{"gnome-control-center", {"sound"}}}},
        {SettingsPane::accessibility, DesktopKind::kde, kdeAccess},
        {SettingsPane::microphone, DesktopKind::kde, kdeSound},
        {SettingsPane::reminders, DesktopKind::gnome, {}},
        {SettingsPane::reminders, DesktopKind::kde, {}},
        {SettingsPane::accessibility, DesktopKind::other, {}},
        {SettingsPane::microphone, DesktopKind::other, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtDesktop::settingsCommandsFor(c.panel, c.desktop), c.commands)
            << static_cast<int>(c.panel) << " " << static_cast<int>(c.desktop);
}

TEST(QtDesktop, InstructionsSayWhatToDoByHand) {
    const auto a11y = QtDesktop::instructionsFor(SettingsPane::accessibility, {});
    EXPECT_NE(a11y.find("gsettings set org.gnome.desktop.interface toolkit-accessibility true"), std::string::npos);
    const auto mic = QtDesktop::instructionsFor(SettingsPane::microphone, {});
    EXPECT_NE(mic.find("pactl set-default-source"), std::string::npos);
    const auto reminders =
        QtDesktop::instructionsFor(SettingsPane::reminders, "/home/u/.local/share/Jotwing/Reminders.sqlite");
    // The line breaks on both sides are part of the search, so the path must stand on a line of
    // its own.
    EXPECT_NE(reminders.find("\n/home/u/.local/share/Jotwing/Reminders.sqlite\n"), std::string::npos);
}

// Restores an environment variable at the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the setenv or unsetenv below may invalidate the pointer
        // from getenv.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value removes the variable, which is different from setting it to an empty
        // string.
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        // A variable that did not exist before is removed again rather than left behind empty.
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the string literals used
    // here do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(QtDesktop, ADesktopWithoutASettingsProgramOffersNoPanel) {
    QtDesktop desktop("app.jotwing.Jotwing.tests", "/data/Reminders.sqlite");
    {
        // XFCE maps to DesktopKind::other, so the outcome does not depend on which programs this
        // machine has.
        ScopedEnv currentDesktop("XDG_CURRENT_DESKTOP", "XFCE");
        for (const auto panel : {SettingsPane::accessibility, SettingsPane::microphone, SettingsPane::reminders}) {
            EXPECT_FALSE(desktop.hasSettingsPane(panel));
            EXPECT_FALSE(desktop.openSettingsPane(panel));
        }
    }
    {
        // GNOME's session, but its settings program is not installed here.
        ScopedEnv currentDesktop("XDG_CURRENT_DESKTOP", "GNOME");
        // With no usable directory in PATH, gnome-control-center cannot be found even on a machine
        // that has it.
        ScopedEnv path("PATH", "/nonexistent");
        EXPECT_FALSE(desktop.hasSettingsPane(SettingsPane::microphone));
        EXPECT_FALSE(desktop.openSettingsPane(SettingsPane::microphone));
    }
    // Both guards have restored the environment by now; the path given to the constructor has to
    // reach the text.
    EXPECT_NE(desktop.settingsInstructions(SettingsPane::reminders).find("/data/Reminders.sqlite"), std::string::npos);
}

} // namespace
} // namespace jotwing
