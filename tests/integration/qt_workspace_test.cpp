#include "platform/linux/qt_workspace.h"

#include <gtest/gtest.h>

namespace jotwing {
namespace {

TEST(QtWorkspace, SettingsDeepLinksMapToDesktopPanes) {
    struct Case {
        const char* url;
        std::optional<std::string> pane;
    } cases[] = {
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", "universal-access"},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone", "microphone"},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Reminders", "applications"},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Automation", "applications"},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Unknown", ""},
        {"https://example.org/x-apple.systempreferences:", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QtWorkspace::settingsPaneFor(c.url), c.pane) << c.url;
}

} // namespace
} // namespace jotwing
