#pragma once

#include "base/subscription.h"
#include "base/time.h"
#include "platform/reminder_store.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {

// The desktop's task lists (Evolution Data Server): its source registry (the lists and the
// accounts they belong to) and, for each list read or written, a live copy of the list's tasks.
// One object serves the whole process. The object that talks to Evolution Data Server lives in a
// module of its own (`EdsModule`), so that a process that never needs the task lists does not load
// their libraries; this interface is all the rest of the program sees of them.
//
// Every call waits for the desktop at most `answerBound` (`startBound` for the first connection,
// when the services may be started on demand); a call that outlasts its bound is reported as "not
// answering", and while one is still under way further calls fail at once. Reads of lists and
// tasks already watched come from the copy. Change handlers run on the main queue.
class EdsTaskLists {
public:
    struct Options {
        std::chrono::milliseconds answerBound{3000};
        std::chrono::milliseconds startBound{10000};
        // After a failed connection, the next try waits this long; calls fail at once meanwhile.
        std::chrono::milliseconds retryAfter{30000};
    };

    struct TaskList {
        std::string uid;
        std::string title;
        std::string accountUid;
        std::string accountTitle;
        bool synced = false;      // its account syncs it with a server
        bool alarmsShown = true;  // the desktop's alarm service shows its tasks' alarms
        bool operator==(const TaskList&) const = default;
    };
    // Where a new list can be made.
    struct Account {
        std::string uid;
        std::string title;
        bool synced = false;
        bool operator==(const Account&) const = default;
    };
    struct Item {
        std::string uid;
        Reminder reminder; // without identifiers
        bool hasShownAlarm = false;
        std::uint64_t order = 0;
    };

    static constexpr std::string_view localAccountUid = "local-stub";
    static constexpr std::chrono::seconds refreshInterval{5};

    virtual ~EdsTaskLists() = default;

    // Connects to the source registry, once; later calls give the same answer (after a failure, a
    // new try once `retryAfter` has passed).
    virtual ReminderStoreResult connect() = 0;

    // Synced accounts' lists first, then this computer's; by account, then by title.
    virtual std::vector<TaskList> taskLists() const = 0;
    virtual std::optional<TaskList> taskList(const std::string& uid) const = 0;
    // The registry's default task list.
    virtual std::optional<TaskList> defaultTaskList() const = 0;
    // Where a list can be made, best first: accounts that sync (the default list's first), then
    // this computer.
    virtual std::vector<Account> accountsForNewLists() const = 0;
    // Makes a list titled `title` in an account of `accountsForNewLists`; its uid on success.
    virtual ReminderStoreResult makeList(const std::string& title, const std::string& accountUid, std::string& uid) = 0;

    // The list's tasks, in the order they were first seen. The first read of a list opens it and
    // waits for its first answer.
    virtual std::optional<std::vector<Item>> items(const std::string& listUid, std::string& error) = 0;
    virtual std::optional<Item> item(const std::string& listUid, const std::string& uid) = 0;

    // Saves `reminder` as a new task `uid`; a due date gets an alarm at its moment (for a day
    // alone, at `dateOnlyHour` of it).
    virtual ReminderStoreResult create(const std::string& listUid, const Reminder& reminder, const std::string& uid,
                                       Instant now, int dateOnlyHour) = 0;
    // Gives the stored task `uid` the reminder's title, notes, due date and completion; what else
    // it holds (other applications' properties, alarms) is kept.
    virtual ReminderStoreResult modify(const std::string& listUid, const std::string& uid, const Reminder& reminder,
                                       Instant now, int dateOnlyHour) = 0;
    virtual ReminderStoreResult remove(const std::string& listUid, const std::string& uid) = 0;
    // Asks a list that syncs to fetch the server's changes now; does not wait. At most once per
    // `refreshInterval` per list.
    virtual void refresh(const std::string& listUid) = 0;

    // A list or one of the watched lists' tasks changed (here or in another application).
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> handler) = 0;
};

} // namespace jotwing
