// GNOME's custom keybindings as the way to global shortcuts: asked once, the answer kept; the
// user's own keybindings untouched; Jotwing's changed and removed with its shortcuts.
#include "input/gnome_keybinding_shortcuts.h"

#include "capture/preference_keys.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_custom_keybindings.h"
#include "support/fakes/memory_preferences.h"

#include <gtest/gtest.h>

#include <optional>

namespace jotwing {
namespace {

using test::CapturedLog;
using test::FakeAlerts;
using test::FakeCustomKeybindings;
using test::MemoryPreferences;

constexpr char kUsers[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";
// Jotwing's paths end in "jotwing-" and the shortcut's identifier, which tells its entries from
// the user's custom0.
constexpr char kCapturePath[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/jotwing-capture/";
constexpr char kFlowPath[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/jotwing-flow-mode/";

const DesktopShortcut kCapture{"capture", "Open the capture window", 7, StoredModifier::alt};
const DesktopShortcut kFlow{"flow-mode", "Switch Flow Mode", 3, StoredModifier::alt | StoredModifier::control};

struct GnomeKeybindingsTest : ::testing::Test {
    GnomeKeybindingsTest() {
        // Each test starts with one foreign entry, so every later list shows whether the user's
        // own keybinding survived.
        keybindings.put({kUsers, "Terminal", "gnome-terminal", "<Super>t"});
    }
    // The callback writes to a local through a reference, so bind must answer before it returns.
    // Without an answer the expectation fails, and the default binding lets the test go on without
    // reading an empty optional.
    ShortcutBinding bind(std::vector<DesktopShortcut> shortcuts) {
        std::optional<ShortcutBinding> result;
        gnome.bind(std::move(shortcuts), [&](ShortcutBinding b) { result = std::move(b); });
        EXPECT_TRUE(result) << "answered at once";
        return result.value_or(ShortcutBinding{});
    }

    FakeCustomKeybindings keybindings;
    FakeAlerts alerts;
    MemoryPreferences preferences;
    CapturedLog log;
    int settingsOpened = 0;
    // Declared last, so the fakes and the counter exist before it and outlive it. The program path
    // holds a space to exercise the quoting, and the final true marks the desktop as GNOME.
    GnomeKeybindingShortcuts gnome{{keybindings, alerts, preferences, log, [this] { return ++settingsOpened > 0; }},
                                   "/opt/Jot wing/jotwing", true};
};

TEST_F(GnomeKeybindingsTest, WithConsentAddsJotwingsKeybindingsBesideTheUsersOwn) {
    const auto binding = bind({kCapture, kFlow});
    ASSERT_TRUE(binding.ok) << binding.failure;
    // One question covers both shortcuts; the fake's answer, when a test sets none, grants
    // consent.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(preferences.getString(PreferenceKey::gnomeKeybindingConsent), "granted");
    EXPECT_EQ(keybindings.list, (std::vector<std::string>{kUsers, kCapturePath, kFlowPath}));
    EXPECT_EQ(keybindings.read(kCapturePath),
              (CustomKeybinding{kCapturePath, "Jotwing: Open the capture window", "'/opt/Jot wing/jotwing' --toggle", "<Alt>x"}));
    EXPECT_EQ(keybindings.read(kFlowPath)->command, "'/opt/Jot wing/jotwing' --flow");
    EXPECT_EQ(keybindings.read(kFlowPath)->binding, "<Control><Alt>f");
    ASSERT_EQ(binding.assigned.size(), 2u);
    EXPECT_EQ(binding.assigned[0].trigger, "Alt+X");

    // A change rewrites Jotwing's entry; a shortcut turned off loses its entry; the user's stays.
    DesktopShortcut changed = kCapture;
    // Key code 8 becomes "c" in the binding. Each bind passes the whole wanted set, so leaving out
    // kFlow is what removes its entry.
    changed.keyCode = 8;
    ASSERT_TRUE(bind({changed}).ok);
    EXPECT_EQ(alerts.shown.size(), 1u) << "asked once";
    EXPECT_EQ(keybindings.list, (std::vector<std::string>{kUsers, kCapturePath}));
    EXPECT_EQ(keybindings.read(kCapturePath)->binding, "<Alt>c");
    EXPECT_EQ(keybindings.read(kUsers)->command, "gnome-terminal");
    // An empty set removes the last Jotwing entry and still succeeds.
    ASSERT_TRUE(bind({}).ok);
    EXPECT_EQ(keybindings.list, (std::vector<std::string>{kUsers}));
}

TEST_F(GnomeKeybindingsTest, ADeclineIsKeptAndFailsTheBind) {
    // Answer 1 is the decline, which gets stored just as consent does.
    alerts.answers = {1};
    const auto binding = bind({kCapture, kFlow});
    EXPECT_FALSE(binding.ok);
    EXPECT_EQ(binding.failure, "adding GNOME custom keybindings was declined");
    EXPECT_EQ(preferences.getString(PreferenceKey::gnomeKeybindingConsent), "declined");
    // This bind fails from the stored answer alone, so the alert count stays at 1.
    EXPECT_FALSE(bind({kCapture}).ok);
    EXPECT_EQ(alerts.shown.size(), 1u) << "not asked again";
    EXPECT_EQ(keybindings.list, (std::vector<std::string>{kUsers}));
}

TEST_F(GnomeKeybindingsTest, AppliesOnlyToGnomeWithTheSchemaAndFailsWhenWritesFail) {
    EXPECT_TRUE(gnome.applies());
    // The schema is looked up at each call, so the same object changes its answer.
    keybindings.schemaInstalled = false;
    EXPECT_FALSE(gnome.applies());
    GnomeKeybindingShortcuts elsewhere{{keybindings, alerts, preferences, log, {}}, "jotwing", false};
    // With the schema back, the false answer below can come only from the last constructor
    // argument.
    keybindings.schemaInstalled = true;
    EXPECT_FALSE(elsewhere.applies());
    EXPECT_FALSE(elsewhere.canConfigure());

    // Consent is granted here, so the failure text must come from the refused write and not from a
    // decline.
    keybindings.failWrites = true;
    const auto binding = bind({kCapture});
    EXPECT_FALSE(binding.ok);
    EXPECT_NE(binding.failure.find("did not take the keybinding"), std::string::npos);

    ASSERT_TRUE(gnome.canConfigure());
    // The fixture's callback counts the call, which shows that configuring opens the settings
    // once.
    gnome.configure();
    EXPECT_EQ(settingsOpened, 1);
}

TEST(GnomeKeybindingCommand, QuotesTheProgramForGLibsShellParser) {
    EXPECT_EQ(GnomeKeybindingShortcuts::commandLine("/usr/bin/jotwing", "capture"), "'/usr/bin/jotwing' --toggle");
    // Single quotes cannot hold a single quote, so the text is closed, an escaped quote is added
    // and the text is opened again: o'brien becomes o'\''brien.
    EXPECT_EQ(GnomeKeybindingShortcuts::commandLine("/home/o'brien/jotwing", "flow-mode"), "'/home/o'\\''brien/jotwing' --flow");
}

} // namespace
} // namespace jotwing
