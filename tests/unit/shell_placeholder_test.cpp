/*
 * Builds the status-bar shell on fakes and uses its menu as a user would: finding entries by their
 * path of titles, opening the menu and choosing items. The shell puts an item with a menu on the
 * bar, sets that menu again on each opening and takes part in quitting. Each test creates its own
 * shell and reads the effects from the fakes and the log; the last one checks that destroying the
 * shell undoes its hooks.
 */
#include "app/shell_placeholder.h"
#include "support/captured_log.h"
#include "support/fake_app_activation.h"
#include "support/fake_application_lifecycle.h"
#include "support/fake_status_bar.h"

#include <gtest/gtest.h>

namespace jotwing::test {
namespace {

class ShellPlaceholderTest : public ::testing::Test {
protected:
    FakeStatusBar bar;
    FakeAppActivation activation;
    FakeApplicationLifecycle lifecycle;
    CapturedLog log;
};

TEST_F(ShellPlaceholderTest, StatusItemShowsTheFinalMenu) {
    ShellPlaceholder shell(bar, activation, lifecycle, log);
    FakeStatusItem* item = bar.item();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->symbol, "bolt.fill");
    EXPECT_EQ(item->description, "Jotwing");
    EXPECT_EQ(FakeStatusItem::titles(item->menu),
              (std::vector<std::string>{"Capture (⌥X)", "Flow Mode (⌥F)", "---", "Permissions", "---", "View Notes...",
                                        "View Reminders...", "---", "Settings...", "Show Tutorial...", "---", "Quit"}));
    struct Key {
        const char* title;
        // Empty where no key equivalent is set; Capture and Flow Mode show their shortcut in the
        // title text instead.
        const char* key;
    } keys[] = {{"Capture (⌥X)", ""},      {"Flow Mode (⌥F)", ""}, {"View Notes...", "n"},
                {"View Reminders...", "r"}, {"Settings...", ","},   {"Show Tutorial...", ""},
                {"Quit", "q"}};
    for (const auto& k : keys) {
        const MenuItem* entry = item->find({k.title});
        ASSERT_NE(entry, nullptr) << k.title;
        EXPECT_EQ(entry->keyEquivalent, k.key) << k.title;
    }
    const MenuItem* voice = item->find({"Permissions", "⚠️ Voice Capture"});
    ASSERT_NE(voice, nullptr);
    ASSERT_TRUE(voice->attributedTitle);
    EXPECT_EQ(voice->attributedTitle->firstLine, "⚠️ Voice Capture");
    EXPECT_EQ(voice->attributedTitle->secondLine, "    Click to enable");
    const MenuItem* summary = item->find({"Permissions", "⚠️ Action Required"});
    ASSERT_NE(summary, nullptr);
    EXPECT_FALSE(summary->enabled);
}

TEST_F(ShellPlaceholderTest, EveryOpeningRebuildsTheMenuFirst) {
    ShellPlaceholder shell(bar, activation, lifecycle, log);
    FakeStatusItem* item = bar.item();
    // Building the shell already sets the menu, so the openings are counted from here and not from
    // zero.
    const int setsAtStart = item->menuSets;
    item->open();
    item->open();
    EXPECT_EQ(item->menuSets, setsAtStart + 2);
    EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "🔄 Menu about to open - refreshing permission status...")));
}

TEST_F(ShellPlaceholderTest, ChoicesAreLoggedAndQuitRunsTheQuitHook) {
    ShellPlaceholder shell(bar, activation, lifecycle, log);
    FakeStatusItem* item = bar.item();
    EXPECT_TRUE(item->choose({"View Notes..."}));
    EXPECT_TRUE(item->choose({"Permissions", "Why do we need these?"}));
    EXPECT_FALSE(item->choose({"Permissions", "⚠️ Action Required"})) << "disabled";
    EXPECT_TRUE(log.contains("▶️ Chosen from the status menu: View Notes..."));
    EXPECT_TRUE(log.contains("▶️ Chosen from the status menu: Why do we need these?"));
    // Checked before Quit is chosen, so the quit below is known to come from that entry and not
    // from the earlier choices.
    EXPECT_FALSE(lifecycle.quit);

    EXPECT_TRUE(item->choose({"Quit"}));
    EXPECT_EQ(lifecycle.quitRequests, 1);
    EXPECT_TRUE(lifecycle.quit);
    EXPECT_TRUE(log.contains("🛑 Nothing in progress to finish"));
}

TEST_F(ShellPlaceholderTest, GoneShellLeavesNoHookOrCallbackBehind) {
    auto shell = std::make_unique<ShellPlaceholder>(bar, activation, lifecycle, log);
    // Copied before the shell goes, because the item disappears with it; the copy must then do
    // nothing rather than reach a destroyed shell.
    auto needsUpdate = bar.item()->needsUpdate; // as a platform might still hold it
    shell.reset();
    EXPECT_EQ(bar.item(), nullptr);
    needsUpdate();
    lifecycle.requestQuit();
    EXPECT_TRUE(lifecycle.quit) << "no hook: quits at once";
    // Neither the late callback nor the quit request left a line, so nothing of the shell answered
    // them.
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
} // namespace jotwing::test
