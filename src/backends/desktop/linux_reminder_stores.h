#pragma once

#include "backends/desktop/eds_module.h"
#include "backends/desktop/eds_task_lists.h"
#include "backends/desktop/eds_task_lists_on_demand.h"
#include "base/log.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/main_queue.h"
#include "platform/preferences.h"
#include "platform/reminder_places.h"
#include "platform/reminder_store.h"
#include "stores/combined_reminder_store.h"
#include "stores/due_notification_ledger.h"

#include <functional>
#include <memory>
#include <string>

namespace jotwing {

// Where the application keeps reminders: Jotwing's own SQLite store and, while the settings choose
// them, the desktop's task lists through Evolution Data Server (one connection for the process,
// over the module `edsModule`, loaded when the task lists are first needed).
// Every user gets a store object of its own that sees both (`CombinedReminderStore`). Main thread.
class LinuxReminderStores final : public ReminderPlaces {
public:
    // `tellFallback`: tells the user that reminders are kept in Jotwing's store for now, and why.
    LinuxReminderStores(FileSystem& files, Preferences& preferences, MainQueue& mainQueue, const Clock& clock,
                        const CalendarContext& calendar, Log& log, std::function<void(const std::string&)> tellFallback,
                        EdsTaskLists::Options options = {},
                        std::filesystem::path edsModule = EdsModule::defaultLocation());

    // Where reminders go when the settings do not say yet (see `ReminderPlace::decideOnce`).
    void decidePlace();
    bool desktopChosen();

    std::unique_ptr<ReminderStore> makeStore();
    std::unique_ptr<ReminderStore> makeEmbeddedStore();
    std::unique_ptr<ReminderStore> makeDesktopStore();

    std::optional<Destination> desktopDestination() override;
    std::optional<std::string> unavailableReason() override;
    std::optional<int> remindersToMove() override;
    Moved moveToDesktop() override;

    EdsTaskLists& taskLists() { return taskLists_; }
    const std::filesystem::path& embeddedFile() const { return embeddedFile_; }

private:
    DueNotificationLedger& ledger();

    FileSystem& files_;
    Preferences& preferences_;
    const Clock& clock_;
    Log& log_;
    std::filesystem::path embeddedFile_;
    EdsTaskListsOnDemand taskLists_;
    std::unique_ptr<DueNotificationLedger> ledger_;
    FallbackNotice notice_;
};

} // namespace jotwing
