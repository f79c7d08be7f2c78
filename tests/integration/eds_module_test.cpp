// The desktop's task lists module as the programs load it, and what happens when it cannot be
// loaded: reminders are kept in Jotwing's own store, as when the desktop does not answer.
#include "backends/desktop/eds_module.h"
#include "backends/desktop/linux_reminder_stores.h"
#include "capture/preference_keys.h"
#include "stores/reminder_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace jotwing::test {
namespace {

namespace fs = std::filesystem;

// Needs JOTWING_BINARY_DIR in the environment; a path cannot be made from the null that getenv
// gives otherwise.
fs::path buildDir() { return std::getenv("JOTWING_BINARY_DIR"); }

// Returns what the callback delivered before the call came back. Had it not run by then, the
// result would be an empty list, the same as a list without open reminders.
std::vector<Reminder> fetchIncomplete(ReminderStore& store, const ReminderList& list) {
    std::optional<std::vector<Reminder>> result;
    store.fetchIncompleteReminders(list, [&](auto r) { result = std::move(r); });
    return result.value_or(std::vector<Reminder>{});
}

TEST(EdsModule, TheBuildsModuleLoadsAndOthersAreRefusedWithTheirCause) {
    TempDir dir;
    // Named like the real module, so that a refusal comes from the content and not from the file
    // name.
    const fs::path text = dir.path() / "jotwing-eds.so";
    std::ofstream(text) << "not a shared object\n";
    struct Case {
        const char* what;
        fs::path path;
        const char* why; // empty: loads
    };
    // Every row has a path of its own, because the outcome of a path's first try is kept for the
    // process. The expected causes are parts of the message; for the text file no more than its
    // name is looked for.
    const Case cases[] = {
        {"the module built beside the programs", buildDir() / "jotwing-eds.so", ""},
        {"no file", dir.path() / "missing" / "jotwing-eds.so", "no such file"},
        {"a file that is not a shared object", text, "jotwing-eds.so"},
        {"a shared object without the entry point", JOTWING_TEST_MODULE_WITHOUT_ENTRY, "not a Jotwing task lists module"},
        {"a module of another version", JOTWING_TEST_MODULE_OF_ANOTHER_VERSION, "it is of another version (0.0.0+0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const EdsModuleTable* table = EdsModule::load(c.path, error);
        if (!*c.why) {
            // ASSERT, since the next checks read through the pointer.
            ASSERT_NE(table, nullptr) << error;
            EXPECT_EQ(table->version, EdsModule::version);
            EXPECT_STREQ(table->build, EdsModule::build);
            EXPECT_TRUE(error.empty()) << error;
            continue;
        }
        EXPECT_EQ(table, nullptr);
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        // A second string shows that the repeated call reports the cause anew, instead of
        // returning null with no message.
        std::string again;
        EXPECT_EQ(EdsModule::load(c.path, again), nullptr);
        EXPECT_EQ(again, error) << "tried once per process";
    }
}

TEST(EdsModule, TheBuildsProgramsFindTheirModuleBesideThem) {
    // Checks where the module is looked for without loading it.
    const fs::path found = EdsModule::defaultLocation();
    EXPECT_TRUE(fs::is_regular_file(found)) << found;
    EXPECT_EQ(found.filename(), "jotwing-eds.so");
}

// The desktop's task lists chosen, and their module missing: the reminder is kept in Jotwing's own
// store, the user is told once why, and the log names the module and the cause.
TEST(EdsModule, WithoutTheModuleRemindersAreKeptInJotwingsOwnStore) {
    FakeFoundation f;
    f.preferences.setString(PreferenceKey::saveRemindersTo, "desktop");
    std::vector<std::string> told;
    // The folder is missing too, so the load fails with "no such file", the cause expected in the
    // log below.
    const fs::path missing = f.files.homeDirectory() / "no-such-folder" / "jotwing-eds.so";
    LinuxReminderStores stores(f.files, f.preferences, f.time, f.time, f.calendar, f.log,
                               [&](const std::string& why) { told.push_back(why); }, {}, missing);
    stores.decidePlace();
    EXPECT_TRUE(stores.desktopChosen()) << "the choice stays; the module may come back with a repair";
    // No log line mentions the module yet: neither building the stores nor decidePlace tried to
    // load it.
    EXPECT_FALSE(f.log.levelOf("module")) << "made, not loaded";

    auto store = stores.makeStore();
    FakeAlerts alerts;
    FakeDesktop desktop;
    ReminderEngine e(*store, f.calendar, f.time, f.log, alerts, desktop);
    // Two reminders, so that the single notice checked below proves that the second save repeats
    // none. Both count as stored although the chosen place cannot be used.
    EXPECT_TRUE(e.createReminder("kept", "", std::nullopt).stored);
    EXPECT_TRUE(e.createReminder("kept too", "", std::nullopt).stored);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(missing.string() + " could not be loaded"), std::string::npos) << told[0];
    EXPECT_TRUE(f.log.hasError("The desktop's task lists cannot be used: their module " + missing.string() +
                                " could not be loaded: no such file; reminders are kept in Jotwing's own store"));
    // The reason stays available for asking after the notice was given.
    const auto reason = stores.unavailableReason();
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("could not be loaded"), std::string::npos) << *reason;
    EXPECT_FALSE(stores.desktopDestination());

    // A separate store over the same files, so the check sees what was written there and not what
    // the engine's store remembers.
    SqliteReminderStore embedded(f.files, f.log);
    const auto own = fetchIncomplete(embedded, *ReminderEngine::findInbox(embedded.reminderLists()));
    ASSERT_EQ(own.size(), 2u);
    // Reminders come back in the order they were made.
    EXPECT_EQ(own[0].title, "kept");
}

} // namespace
} // namespace jotwing::test
