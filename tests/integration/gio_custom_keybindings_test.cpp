// GNOME's custom keybindings through real GSettings: the keyfile backend in a home of the test's
// own, with the schemas gnome-settings-daemon installs. Jotwing's keybindings go beside the
// user's own and away again; without the schemas nothing is available.
#include "backends/wayland/gio_custom_keybindings.h"

#include "support/fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace jotwing::test {
namespace {

constexpr char kUsers[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";
constexpr char kOurs[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/jotwing-capture/";

// GLib reads the backend and the config folder once per process: set them before any use.
class KeyfileSettings final : public ::testing::Environment {
public:
    void SetUp() override {
        home = std::make_unique<TempDir>();
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        ::setenv("XDG_CONFIG_HOME", home->path().c_str(), 1);
    }
    void TearDown() override { home.reset(); }
    static inline std::unique_ptr<TempDir> home;
};
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new KeyfileSettings);

std::string keyfile() {
    std::ifstream in(KeyfileSettings::home->path() / "glib-2.0" / "settings" / "keyfile");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GioCustomKeybindings, AddsBesideTheUsersOwnAndRemovesOnlyItsOwn) {
    GioCustomKeybindings keybindings;
    ASSERT_TRUE(keybindings.available())
        << "GNOME's media-keys schemas are missing: scripts/install-deps.sh installs gnome-settings-daemon-common";
    ASSERT_TRUE(keybindings.put({kUsers, "Terminal", "gnome-terminal", "<Super>t"}));
    ASSERT_TRUE(keybindings.put({kOurs, "Jotwing: Open the capture window", "'/usr/bin/jotwing' --toggle", "<Alt>x"}));
    EXPECT_EQ(keybindings.paths(), (std::vector<std::string>{kUsers, kOurs}));
    EXPECT_EQ(keybindings.read(kOurs)->binding, "<Alt>x");
    // On disk, as GNOME's settings daemon reads it.
    EXPECT_NE(keyfile().find("'/usr/bin/jotwing' --toggle"), std::string::npos) << keyfile();

    // Put again: changed in place, not listed twice.
    ASSERT_TRUE(keybindings.put({kOurs, "Jotwing: Open the capture window", "'/usr/bin/jotwing' --toggle", "<Alt>c"}));
    EXPECT_EQ(keybindings.paths(), (std::vector<std::string>{kUsers, kOurs}));
    EXPECT_EQ(keybindings.read(kOurs)->binding, "<Alt>c");

    ASSERT_TRUE(keybindings.remove(kOurs));
    EXPECT_EQ(keybindings.paths(), (std::vector<std::string>{kUsers}));
    EXPECT_EQ(keybindings.read(kOurs)->command, "") << "cleared";
    EXPECT_EQ(keybindings.read(kUsers)->command, "gnome-terminal");
    // Paths GSettings would abort on are refused.
    EXPECT_FALSE(keybindings.put({"no-slashes", "x", "y", "<Alt>x"}));
    EXPECT_FALSE(keybindings.read("//"));
}

} // namespace
} // namespace jotwing::test
