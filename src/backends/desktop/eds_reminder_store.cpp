/*
 * Maps the reminder store interface onto the desktop's task lists. Reads and writes go through
 * `lists_`, and the reminders found there get their identifiers here, as "list uid/task uid";
 * calls that receive such an identifier split it again before they reach a task. New tasks, fresh
 * or copied, pass through `create`, which needs a task UID chosen beforehand. What was notified
 * about a due reminder lives apart, in the ledger, under the same joined identifier, so removing a
 * reminder has to clear both places. Completions run on the calling thread before the method
 * returns.
 */
#include "backends/desktop/eds_reminder_store.h"

#include "base/uuid.h"

namespace jotwing {

namespace {

// "<list uid>/<task uid>": source uids never hold a "/", task UIDs may.
bool split(const std::string& identifier, std::string& listUid, std::string& uid) {
    // The first slash is the border, so "work/a/b" gives list "work" and task "a/b". Without a
    // slash, or with nothing on one side of it ("/a", "work/"), the identifier is refused and the
    // outputs stay untouched.
    const auto slash = identifier.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == identifier.size()) return false;
    listUid = identifier.substr(0, slash);
    uid = identifier.substr(slash + 1);
    return true;
}

ReminderList listOf(const EdsTaskLists::TaskList& l) {
    return ReminderList{l.uid, l.title, ReminderSource{l.accountUid, l.accountTitle}};
}

// Also the answer to an identifier that cannot be split, so callers cannot tell a malformed one
// from a deleted reminder.
const ReminderStoreResult noSuchReminder = ReminderStoreResult::failure("The reminder no longer exists.");

} // namespace

// `lists` and `clock` are kept as references and must outlive the store. The two functions are
// kept as well and asked at each use, so a changed hour applies from the next save.
EdsReminderStore::EdsReminderStore(EdsTaskLists& lists, std::function<DueNotificationLedger&()> ledger, const Clock& clock,
                                   std::function<int()> dateOnlyHour)
    : lists_(lists), ledger_(std::move(ledger)), clock_(clock), dateOnlyHour_(std::move(dateOnlyHour)) {}

int EdsReminderStore::authorizationStatus() const {
    return lists_.connect() ? ReminderAuthorization::fullAccess : ReminderAuthorization::denied;
}

// Connects just as `authorizationStatus` does, so asking for the reason may itself be the call
// that waits for the desktop.
std::optional<std::string> EdsReminderStore::unavailableReason() const {
    auto connected = lists_.connect();
    if (connected) return std::nullopt;
    return connected.errorDescription;
}

void EdsReminderStore::requestFullAccess(AccessCompletion completion) {
    if (!completion) return;
    auto connected = lists_.connect();
    if (connected) completion(true, std::nullopt);
    else completion(false, connected.errorDescription);
}

// An empty result can also mean that the connection failed; `unavailableReason` tells the two
// apart.
std::vector<ReminderList> EdsReminderStore::reminderLists() const {
    std::vector<ReminderList> out;
    if (!lists_.connect()) return out;
    for (const auto& l : lists_.taskLists()) out.push_back(listOf(l));
    return out;
}

std::optional<ReminderList> EdsReminderStore::defaultListForNewReminders() const {
    if (!lists_.connect()) return std::nullopt;
    const auto accounts = lists_.accountsForNewLists();
    if (accounts.empty()) return std::nullopt;
    const auto& best = accounts.front();
    // The registry's default counts only inside the best account. If the best account syncs and
    // the default list is on this computer, the default is passed over and the first list of the
    // syncing account is taken.
    if (auto def = lists_.defaultTaskList(); def && def->accountUid == best.uid) return listOf(*def);
    for (const auto& l : lists_.taskLists())
        if (l.accountUid == best.uid) return listOf(l);
    // An account with no list yet: it names where a new list goes.
    return ReminderList{"", "", ReminderSource{best.uid, best.title}};
}

// Succeeds with `identifier` filled in, whether the list was found or made; on failure the
// caller's list is unchanged. The source must name an account that accepts new lists.
ReminderStoreResult EdsReminderStore::saveList(ReminderList& list) {
    if (!list.identifier.empty())
        return ReminderStoreResult::failure("A list of the desktop is renamed in the desktop's own task application.");
    if (!list.source) return ReminderStoreResult::failure("The reminder list has no source.");
    if (auto connected = lists_.connect(); !connected) return connected;
    std::string account;
    for (const auto& a : lists_.accountsForNewLists())
        if (a.uid == list.source->identifier) account = a.uid;
    if (account.empty()) return ReminderStoreResult::failure("Lists cannot be made in that account.");
    // Looking for the title before making a list lets a repeated save end at the same list instead
    // of a second one of that name. The comparison is exact, so "Inbox" and "inbox" are two lists.
    for (const auto& l : lists_.taskLists())
        if (l.accountUid == account && l.title == list.title) {
            list.identifier = l.uid;
            return ReminderStoreResult::success();
        }
    std::string uid;
    if (auto made = lists_.makeList(list.title, account, uid); !made) return made;
    list.identifier = uid;
    return ReminderStoreResult::success();
}

// Shared by `saveReminder`, which passes a fresh UUID, and `saveCopy`, which passes the origin's
// identifier. The date and the list are checked before anything is written.
ReminderStoreResult EdsReminderStore::create(Reminder& reminder, const std::string& uid) {
    if (reminder.dueDateComponents && !reminder.dueDateComponents->valid())
        return ReminderStoreResult::failure("The reminder's due date is not a valid date.");
    if (!lists_.taskList(reminder.listIdentifier))
        return ReminderStoreResult::failure("The reminder list no longer exists.");
    if (auto created = lists_.create(reminder.listIdentifier, reminder, uid, clock_.now(), dateOnlyHour_()); !created)
        return created;
    // Set only after the task exists: an empty identifier marks a reminder as new, so after a
    // failed save the same object can be saved again as new.
    reminder.identifier = reminderIdentifier(reminder.listIdentifier, uid);
    return ReminderStoreResult::success();
}

ReminderStoreResult EdsReminderStore::saveReminder(Reminder& reminder) {
    if (reminder.identifier.empty()) return create(reminder, newUUIDString());
    std::string listUid, uid;
    if (!split(reminder.identifier, listUid, uid)) return noSuchReminder;
    if (reminder.dueDateComponents && !reminder.dueDateComponents->valid())
        return ReminderStoreResult::failure("The reminder's due date is not a valid date.");
    // The list is part of the identifier, so a task in another list would be another reminder.
    // `saveCopy` puts one into another list under an identifier of its own.
    if (listUid != reminder.listIdentifier)
        return ReminderStoreResult::failure("A reminder of the desktop's task lists cannot change its list.");
    return lists_.modify(listUid, uid, reminder, clock_.now(), dateOnlyHour_());
}

// Takes the origin's identifier as the task's UID, which makes a repeated copy harmless: copying
// "A/t1" into list "B" gives "B/A/t1", which splits back into "B" and "A/t1", and a second call
// finds that task. A copy already there is reported as success and keeps its stored content; the
// fields of `reminder` are not written to it.
ReminderStoreResult EdsReminderStore::saveCopy(Reminder& reminder, const std::string& originIdentifier) {
    if (originIdentifier.empty()) return ReminderStoreResult::failure("The reminder to copy has no identifier.");
    if (lists_.item(reminder.listIdentifier, originIdentifier)) {
        reminder.identifier = reminderIdentifier(reminder.listIdentifier, originIdentifier);
        return ReminderStoreResult::success();
    }
    auto created = create(reminder, originIdentifier);
    // Made meanwhile (another process moving the same reminder): that one is the copy.
    if (!created && lists_.item(reminder.listIdentifier, originIdentifier)) {
        reminder.identifier = reminderIdentifier(reminder.listIdentifier, originIdentifier);
        return ReminderStoreResult::success();
    }
    return created;
}

// The task goes first and the ledger entry after it. If the desktop refuses the removal, the
// reminder still exists and so does the record of what was notified about it.
ReminderStoreResult EdsReminderStore::removeReminder(const Reminder& reminder) {
    std::string listUid, uid;
    if (!split(reminder.identifier, listUid, uid)) return noSuchReminder;
    const std::string identifier = reminder.identifier;
    if (auto removed = lists_.remove(listUid, uid); !removed) return removed;
    ledger_().forget(identifier);
    return ReminderStoreResult::success();
}

// Items come from the task lists without identifiers; both are filled in here, so that a reminder
// handed out can be passed back to `saveReminder` or `removeReminder`.
Reminder EdsReminderStore::reminderOf(const std::string& listUid, const EdsTaskLists::Item& item) const {
    Reminder r = item.reminder;
    r.identifier = reminderIdentifier(listUid, item.uid);
    r.listIdentifier = listUid;
    return r;
}

void EdsReminderStore::fetchIncompleteReminders(const ReminderList& list, FetchCompletion completion) {
    if (!completion) return;
    std::string error;
    auto items = lists_.items(list.identifier, error);
    // No value means the list could not be read, whereas an empty vector means that it has no open
    // reminders.
    if (!items) {
        completion(std::nullopt);
        return;
    }
    // Asked after the read and without waiting, so this delivery holds what the copy already had.
    lists_.refresh(list.identifier);
    std::vector<Reminder> out;
    out.reserve(items->size());
    for (const auto& item : *items)
        if (!item.reminder.isCompleted) out.push_back(reminderOf(list.identifier, item));
    completion(std::move(out));
}

std::optional<Reminder> EdsReminderStore::reminderWithIdentifier(const std::string& identifier) const {
    std::string listUid, uid;
    if (!split(identifier, listUid, uid)) return std::nullopt;
    auto item = lists_.item(listUid, uid);
    if (!item) return std::nullopt;
    return reminderOf(listUid, *item);
}

void EdsReminderStore::fetchDueReminders(const ReminderList& list, DueFetchCompletion completion) {
    if (!completion) return;
    std::string error;
    auto items = lists_.items(list.identifier, error);
    // The list itself is needed too, for `alarmsShown`; if it is gone, the fetch fails even when
    // its items could be read.
    const auto taskList = lists_.taskList(list.identifier);
    if (!items || !taskList) {
        completion(std::nullopt);
        return;
    }
    std::vector<DueReminder> out;
    for (const auto& item : *items) {
        if (item.reminder.isCompleted || !item.reminder.dueDateComponents) continue;
        DueReminder& due = out.emplace_back();
        due.identifier = reminderIdentifier(list.identifier, item.uid);
        due.dueDateComponents = *item.reminder.dueDateComponents;
        // The ledger is reached only from inside the loop, so a list without open, dated reminders
        // does not cause it to be made.
        due.notification = ledger_().state(due.identifier);
        // Both must hold: an alarm on the task counts for nothing in a list whose alarms the
        // desktop does not show, and neither does such a list when the task has no alarm.
        due.alarmedByDesktop = item.hasShownAlarm && taskList->alarmsShown;
    }
    completion(std::move(out));
}

ReminderStoreResult EdsReminderStore::saveDueNotificationState(const std::string& reminderIdentifier,
                                                               const DueNotificationState& state) {
    // Looking the reminder up first keeps the ledger from gaining an entry for a task that no
    // longer exists.
    if (!this->reminderWithIdentifier(reminderIdentifier)) return noSuchReminder;
    return ledger_().save(reminderIdentifier, state);
}

} // namespace jotwing
