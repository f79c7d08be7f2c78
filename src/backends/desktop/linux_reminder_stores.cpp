/*
 * Builds the reminder stores and answers questions about moving reminders to the desktop. Each
 * call makes fresh store objects, but the desktop ones share a single task-list connection and a
 * single ledger held here. Stores keep callbacks into this object, so it must outlive every store
 * it hands out.
 */
#include "backends/desktop/linux_reminder_stores.h"

#include "backends/desktop/eds_reminder_store.h"
#include "capture/preference_keys.h"
#include "stores/reminder_engine.h"
#include "stores/reminder_move.h"
#include "stores/reminder_place.h"
#include "stores/sqlite_reminder_store.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <system_error>

namespace jotwing {

namespace {

std::string zoneIdOf(const CalendarContext& calendar) {
    icu::UnicodeString id;
    calendar.timeZone()->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

} // namespace

// The zone callback keeps a reference to `calendar`, which must therefore outlive this object; the
// zone is read anew at each call.
LinuxReminderStores::LinuxReminderStores(FileSystem& files, Preferences& preferences, MainQueue& mainQueue,
                                         const Clock& clock, const CalendarContext& calendar, Log& log,
                                         std::function<void(const std::string&)> tellFallback,
                                         EdsTaskLists::Options options, std::filesystem::path edsModule)
    : files_(files), preferences_(preferences), clock_(clock), log_(log),
      embeddedFile_(SqliteReminderStore::defaultLocation(files)),
      taskLists_(mainQueue, log, [&calendar] { return zoneIdOf(calendar); }, options, std::move(edsModule)),
      notice_(std::move(tellFallback)) {}

void LinuxReminderStores::decidePlace() {
    ReminderPlace::decideOnce(
        preferences_,
        [this] {
            // The error_code overload does not throw on a failed lookup; such a failure counts as
            // no file.
            std::error_code ec;
            return std::filesystem::exists(embeddedFile_, ec);
        },
        [this] { return static_cast<bool>(taskLists_.connect()); }, log_);
}

bool LinuxReminderStores::desktopChosen() { return ReminderPlace::desktopChosen(preferences_); }

DueNotificationLedger& LinuxReminderStores::ledger() {
    // Made at the first call and then shared, so all desktop stores record in the same ledger.
    if (!ledger_)
        ledger_ = std::make_unique<DueNotificationLedger>(
            files_.applicationSupportDirectory() / "Jotwing" / "DesktopReminderNotifications.sqlite", log_);
    return *ledger_;
}

std::unique_ptr<ReminderStore> LinuxReminderStores::makeEmbeddedStore() {
    return std::make_unique<SqliteReminderStore>(files_, log_);
}

std::unique_ptr<ReminderStore> LinuxReminderStores::makeDesktopStore() {
    // The ledger and the reminder hour go in as callbacks: the ledger file is not touched until a
    // store asks for it, and a changed hour setting is seen without making a new store.
    return std::make_unique<EdsReminderStore>(
        taskLists_, [this]() -> DueNotificationLedger& { return ledger(); }, clock_,
        [this] { return AppPreferences(preferences_).dateOnlyReminderHour(); });
}

// The choice of place is also a callback, so a store already handed out follows a later change of
// the setting.
std::unique_ptr<ReminderStore> LinuxReminderStores::makeStore() {
    return std::make_unique<CombinedReminderStore>(makeDesktopStore(), makeEmbeddedStore(),
                                                   [this] { return desktopChosen(); }, log_, notice_);
}

// The last field says whether the inbox list already exists. An existing inbox wins, with an empty
// account title if it has no source. Otherwise the default list only supplies the account, and the
// inbox title is given with false. Without full access, or without a default list that has a
// source, there is no destination.
std::optional<ReminderPlaces::Destination> LinuxReminderStores::desktopDestination() {
    auto desktop = makeDesktopStore();
    if (desktop->authorizationStatus() != ReminderAuthorization::fullAccess) return std::nullopt;
    if (auto inbox = ReminderEngine::findInbox(desktop->reminderLists()))
        return Destination{inbox->source ? inbox->source->title : "", inbox->title, true};
    auto def = desktop->defaultListForNewReminders();
    if (!def || !def->source) return std::nullopt;
    return Destination{def->source->title, std::string(ReminderEngine::inboxTitle), false};
}

std::optional<std::string> LinuxReminderStores::unavailableReason() { return makeDesktopStore()->unavailableReason(); }

// Counts through the same ReminderMove class that moveToDesktop() uses, over the same pair of
// stores; an empty result is passed on as it comes.
std::optional<int> LinuxReminderStores::remindersToMove() {
    auto embedded = makeEmbeddedStore();
    auto desktop = makeDesktopStore();
    return ReminderMove(*embedded, *desktop, log_).waiting();
}

ReminderPlaces::Moved LinuxReminderStores::moveToDesktop() {
    auto embedded = makeEmbeddedStore();
    auto desktop = makeDesktopStore();
    return ReminderMove(*embedded, *desktop, log_).moveAll();
}

} // namespace jotwing
