#include "platform/linux/qt_workspace.h"

#include <gtest/gtest.h>

namespace jotwing {
namespace {

using Desktop = QtWorkspace::Desktop;
using Command = QtWorkspace::SettingsCommand;

const std::string kPrefix = "x-apple.systempreferences:com.apple.preference.security?";

TEST(QtWorkspace, DesktopFromTheSessionVariable) {
    struct Case {
        const char* value;
        Desktop desktop;
    } cases[] = {
        {"GNOME", Desktop::gnome}, {"ubuntu:GNOME", Desktop::gnome}, {"KDE", Desktop::kde},
        {"XFCE", Desktop::other},  {"", Desktop::other},             {"X-Cinnamon:KDE", Desktop::kde},
    };
    for (const auto& c : cases) EXPECT_EQ(QtWorkspace::desktopFrom(c.value), c.desktop) << c.value;
}

TEST(QtWorkspace, SettingsDeepLinksMapToTheDesktopsPanels) {
    const std::vector<Command> kdeAccess{{"systemsettings", {"kcm_access"}},
                                         {"kcmshell6", {"kcm_access"}},
                                         {"kcmshell5", {"kcm_access"}}};
    const std::vector<Command> kdeSound{{"systemsettings", {"kcm_pulseaudio"}},
                                        {"kcmshell6", {"kcm_pulseaudio"}},
                                        {"kcmshell5", {"kcm_pulseaudio"}}};
    const Command gnomeAccess{"gnome-control-center", {"universal-access"}};
    const Command gnomeSound{"gnome-control-center", {"sound"}};
    struct Case {
        std::string url;
        Desktop desktop;
        std::optional<std::vector<Command>> commands;
    };
    std::vector<Case> cases{
        {kPrefix + "Privacy_Accessibility", Desktop::gnome, [&] {
             std::vector<Command> v{gnomeAccess};
             v.insert(v.end(), kdeAccess.begin(), kdeAccess.end());
             return v;
         }()},
        {kPrefix + "Privacy_Accessibility", Desktop::kde, [&] {
             std::vector<Command> v = kdeAccess;
             v.push_back(gnomeAccess);
             return v;
         }()},
        {kPrefix + "Privacy_Microphone", Desktop::other, [&] {
             std::vector<Command> v{gnomeSound};
             v.insert(v.end(), kdeSound.begin(), kdeSound.end());
             return v;
         }()},
        {kPrefix + "Privacy_Reminders", Desktop::gnome, std::vector<Command>{}},
        {kPrefix + "Privacy_Reminders", Desktop::kde, std::vector<Command>{}},
        {kPrefix + "Privacy_Automation", Desktop::kde, std::vector<Command>{{"gnome-control-center", {"applications"}}}},
        {kPrefix + "Privacy_Unknown", Desktop::gnome,
         std::vector<Command>{{"gnome-control-center", {}}, {"systemsettings", {}}}},
        {"https://example.org/x-apple.systempreferences:", Desktop::gnome, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QtWorkspace::settingsCommandsFor(c.url, c.desktop), c.commands) << c.url;
}

TEST(QtWorkspace, InstructionsStandInForAMissingPanel) {
    const auto a11y = QtWorkspace::instructionsFor(kPrefix + "Privacy_Accessibility", {});
    ASSERT_TRUE(a11y);
    EXPECT_NE(a11y->find("gsettings set org.gnome.desktop.interface toolkit-accessibility true"), std::string::npos);
    const auto mic = QtWorkspace::instructionsFor(kPrefix + "Privacy_Microphone", {});
    ASSERT_TRUE(mic);
    EXPECT_NE(mic->find("sound settings"), std::string::npos);
    const auto reminders = QtWorkspace::instructionsFor(kPrefix + "Privacy_Reminders", "/home/u/.local/share/Jotwing/Reminders.sqlite");
    ASSERT_TRUE(reminders);
    EXPECT_NE(reminders->find("\n/home/u/.local/share/Jotwing/Reminders.sqlite\n"), std::string::npos);
    EXPECT_FALSE(QtWorkspace::instructionsFor("https://example.org", {}));
}

TEST(QtWorkspace, RemindersLinkOpensNothingAndExplainsInstead) {
    QtWorkspace workspace("app.jotwing.Jotwing.tests", "/data/Reminders.sqlite");
    EXPECT_FALSE(workspace.openURL(kPrefix + "Privacy_Reminders"));
    const auto text = workspace.settingsInstructions(kPrefix + "Privacy_Reminders");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("/data/Reminders.sqlite"), std::string::npos);
}

} // namespace
} // namespace jotwing
