/*
 * Stands in for the module's task lists and passes calls on to them. Apart from `observeChanges`,
 * the interface's methods go through `lists()`, which loads the module on first use and afterwards
 * returns the same pointer, or null if loading failed. On null, methods that return a result give
 * the stored failure text, and lookups give an empty value. Changes travel the other way: the
 * module notifies `forwarded_`, which notifies the handlers held in `observers_`.
 */
#include "backends/desktop/eds_task_lists_on_demand.h"

#include "backends/desktop/eds_module.h"

namespace jotwing {

EdsTaskListsOnDemand::EdsTaskListsOnDemand(MainQueue& mainQueue, Log& log, std::function<std::string()> zoneId,
                                           Options options, std::filesystem::path module)
    : mainQueue_(mainQueue), log_(log), zoneId_(std::move(zoneId)), options_(options), module_(std::move(module)) {}

// The module's changes stop before its task lists go.
EdsTaskListsOnDemand::~EdsTaskListsOnDemand() { forwarded_.cancel(); }

// `call_once` makes a second thread wait until the first has finished loading, so `lists_` and
// `failure_` are settled when it returns and need no further lock. A failed load is final for this
// object: later calls return null without trying again. Const readers can trigger the load too,
// hence the mutable members.
EdsTaskLists* EdsTaskListsOnDemand::lists() const {
    std::call_once(loadOnce_, [this] {
        std::string error;
        const EdsModuleTable* table = EdsModule::load(module_, error);
        if (table) lists_ = table->makeTaskLists(mainQueue_, log_, zoneId_, options_);
        if (!lists_) {
            // Two failures end here: the loader refused the module and filled `error`, or the
            // module loaded but its factory returned null and `error` is still empty.
            failure_ = "their module " + module_.string() + " could not be loaded: " +
                       (error.empty() ? "it made no task lists" : error);
            log_.error("❌ The desktop's task lists cannot be used: " + failure_ +
                       "; reminders are kept in Jotwing's own store");
            return;
        }
        log_.debug("Loaded the desktop's task lists module " + module_.string());
        // Subscribed once, for the lifetime of this object. The handler captures `this`, which is
        // why the destructor has to cancel it.
        forwarded_ = lists_->observeChanges([this] { observers_.notify(); });
    });
    return lists_.get();
}

// Meaningful only after `lists()` has returned null, since `failure_` is empty until then.
ReminderStoreResult EdsTaskListsOnDemand::unavailable() const { return ReminderStoreResult::failure(failure_); }

ReminderStoreResult EdsTaskListsOnDemand::connect() {
    auto* l = lists();
    return l ? l->connect() : unavailable();
}

// An unloadable module looks here like a desktop without lists; `connect` is the call that reports
// the reason.
std::vector<EdsTaskLists::TaskList> EdsTaskListsOnDemand::taskLists() const {
    auto* l = lists();
    return l ? l->taskLists() : std::vector<TaskList>{};
}

std::optional<EdsTaskLists::TaskList> EdsTaskListsOnDemand::taskList(const std::string& uid) const {
    auto* l = lists();
    return l ? l->taskList(uid) : std::nullopt;
}

std::optional<EdsTaskLists::TaskList> EdsTaskListsOnDemand::defaultTaskList() const {
    auto* l = lists();
    return l ? l->defaultTaskList() : std::nullopt;
}

std::vector<EdsTaskLists::Account> EdsTaskListsOnDemand::accountsForNewLists() const {
    auto* l = lists();
    return l ? l->accountsForNewLists() : std::vector<Account>{};
}

ReminderStoreResult EdsTaskListsOnDemand::makeList(const std::string& title, const std::string& accountUid,
                                                   std::string& uid) {
    auto* l = lists();
    return l ? l->makeList(title, accountUid, uid) : unavailable();
}

std::optional<std::vector<EdsTaskLists::Item>> EdsTaskListsOnDemand::items(const std::string& listUid,
                                                                           std::string& error) {
    // `error` is set here as well, because a missing value alone would leave the caller without a
    // reason.
    if (auto* l = lists()) return l->items(listUid, error);
    error = failure_;
    return std::nullopt;
}

std::optional<EdsTaskLists::Item> EdsTaskListsOnDemand::item(const std::string& listUid, const std::string& uid) {
    auto* l = lists();
    return l ? l->item(listUid, uid) : std::nullopt;
}

ReminderStoreResult EdsTaskListsOnDemand::create(const std::string& listUid, const Reminder& reminder,
                                                 const std::string& uid, Instant now, int dateOnlyHour) {
    auto* l = lists();
    return l ? l->create(listUid, reminder, uid, now, dateOnlyHour) : unavailable();
}

ReminderStoreResult EdsTaskListsOnDemand::modify(const std::string& listUid, const std::string& uid,
                                                 const Reminder& reminder, Instant now, int dateOnlyHour) {
    auto* l = lists();
    return l ? l->modify(listUid, uid, reminder, now, dateOnlyHour) : unavailable();
}

ReminderStoreResult EdsTaskListsOnDemand::remove(const std::string& listUid, const std::string& uid) {
    auto* l = lists();
    return l ? l->remove(listUid, uid) : unavailable();
}

void EdsTaskListsOnDemand::refresh(const std::string& listUid) {
    if (auto* l = lists()) l->refresh(listUid);
}

// Does not load the module. Handlers may be added before or after the load, since they sit in this
// object's own list and the module's changes are forwarded to it once it is there.
Subscription EdsTaskListsOnDemand::observeChanges(std::function<void()> handler) {
    return observers_.add(std::move(handler));
}

} // namespace jotwing
