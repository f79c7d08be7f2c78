/*
 * Starts a private session bus with no task-list service on it and checks where reminders go. The
 * place is decided first, then the desktop is forced through the preference, and two reminders are
 * created through the engine. The SQLite store is then opened separately on the same files to see
 * that both arrived.
 */
#include "backends/desktop/linux_reminder_stores.h"
#include "capture/preference_keys.h"
#include "stores/reminder_engine.h"
#include "stores/sqlite_reminder_store.h"
#include "support/fakes/fake_alerts.h"
#include "support/fakes/fake_foundation.h"
#include "support/harness/private_dbus_bus.h"

#include <gtest/gtest.h>

namespace jotwing::test {
namespace {

std::vector<Reminder> fetchIncomplete(ReminderStore& store, const ReminderList& list) {
    std::optional<std::vector<Reminder>> result;
    store.fetchIncompleteReminders(list, [&](auto r) { result = std::move(r); });
    // The callback writes to a local, so the result counts only if the store answers before the
    // fetch returns. Without an answer the list is empty, and a size check fails instead of
    // crashing.
    return result.value_or(std::vector<Reminder>{});
}

TEST(EdsWithoutServices, ASessionWithoutTheDesktopsTaskListsKeepsRemindersInJotwing) {
    if (!PrivateDbusBus::available()) GTEST_SKIP();
    PrivateDbusBus bus; // a session bus that starts nothing on demand
    ASSERT_TRUE(bus.failure().empty()) << bus.failure();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    FakeFoundation f;
    std::vector<std::string> told;
    LinuxReminderStores stores(f.files, f.preferences, f.time, f.time, f.calendar, f.log,
                               [&](const std::string& why) { told.push_back(why); });
    stores.decidePlace();
    EXPECT_FALSE(stores.desktopChosen()) << "a new install without the desktop's task lists";
    EXPECT_EQ(f.preferences.getString(PreferenceKey::saveRemindersTo), "jotwing");

    // Chosen anyway: the capture is kept, and the user told once.
    f.preferences.setString(PreferenceKey::saveRemindersTo, "desktop");
    auto store = stores.makeStore();
    FakeAlerts alerts;
    FakeDesktop desktop;
    ReminderEngine e(*store, f.calendar, f.time, f.log, alerts, desktop);
    EXPECT_TRUE(e.createReminder("kept", "", std::nullopt).stored);
    EXPECT_TRUE(e.createReminder("kept too", "", std::nullopt).stored);
    // Two captures fell back, yet the callback ran once.
    EXPECT_EQ(told.size(), 1u);
    SqliteReminderStore embedded(f.files, f.log);
    EXPECT_EQ(fetchIncomplete(embedded, *ReminderEngine::findInbox(embedded.reminderLists())).size(), 2u);
}

} // namespace
} // namespace jotwing::test
