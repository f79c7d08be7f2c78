#pragma once

#include "base/lifetime.h"
#include "base/log.h"
#include "base/observer_list.h"
#include "base/subscription.h"
#include "platform/main_queue.h"
#include "platform/reminder_store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GCancellable GCancellable;
typedef struct _ICalComponent ICalComponent;
typedef struct _ESourceRegistry ESourceRegistry;

namespace jotwing {

// The desktop's task lists, through Evolution Data Server: its source registry (the lists and the
// accounts they belong to) and, for each list read or written, a calendar client with a live view
// that keeps a copy of the list's tasks up to date as other applications change them (no polling).
// One object serves the whole process.
//
// Threads: every EDS object lives on a worker thread of this object's, which runs its own GLib main
// context; the signals of the registry and the views arrive there. Callers (any thread, in practice
// the main thread) hand their work to the worker and wait for it at most `answerBound`
// (`startBound` for the first connection, when the services may be started on demand). A call that
// outlasts its bound is cancelled and reported as "not answering"; while one is still under way,
// further calls fail at once instead of queueing behind it. Reads of lists and tasks already
// watched come from the copy, without waiting for the worker. Change handlers run on the main
// queue.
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

    // `zoneId`: the user's time zone (an IANA name), asked at each conversion.
    EdsTaskLists(MainQueue& mainQueue, Log& log, std::function<std::string()> zoneId, Options options);
    EdsTaskLists(MainQueue& mainQueue, Log& log, std::function<std::string()> zoneId)
        : EdsTaskLists(mainQueue, log, std::move(zoneId), Options{}) {}
    ~EdsTaskLists();
    EdsTaskLists(const EdsTaskLists&) = delete;
    EdsTaskLists& operator=(const EdsTaskLists&) = delete;

    // Connects to the source registry, once; later calls give the same answer (after a failure, a
    // new try once `retryAfter` has passed).
    ReminderStoreResult connect();
    bool connected() const;

    // Synced accounts' lists first, then this computer's; by account, then by title.
    std::vector<TaskList> taskLists() const;
    std::optional<TaskList> taskList(const std::string& uid) const;
    // The registry's default task list.
    std::optional<TaskList> defaultTaskList() const;
    // Where a list can be made, best first: accounts that sync (the default list's first), then
    // this computer.
    std::vector<Account> accountsForNewLists() const;
    // Makes a list titled `title` in an account of `accountsForNewLists`; its uid on success.
    ReminderStoreResult makeList(const std::string& title, const std::string& accountUid, std::string& uid);

    // The list's tasks, in the order they were first seen. The first read of a list opens it and
    // waits for its view's first answer.
    std::optional<std::vector<Item>> items(const std::string& listUid, std::string& error);
    std::optional<Item> item(const std::string& listUid, const std::string& uid);

    // Saves a new task (owned by the call).
    ReminderStoreResult create(const std::string& listUid, ICalComponent* component);
    // Changes a stored task: `edit` gets a copy of it as stored and may change it.
    ReminderStoreResult modify(const std::string& listUid, const std::string& uid,
                               std::function<void(ICalComponent*)> edit);
    ReminderStoreResult remove(const std::string& listUid, const std::string& uid);
    // Asks a list that syncs to fetch the server's changes now; does not wait. At most once per
    // `refreshInterval` per list.
    void refresh(const std::string& listUid);
    static constexpr std::chrono::seconds refreshInterval{5};

    // A list or one of the watched lists' tasks changed (here or in another application).
    [[nodiscard]] Subscription observeChanges(std::function<void()> handler);

    std::string zoneId() const { return zoneId_(); }

private:
    struct Watch;
    struct Call;

    // Runs `job` on the worker and waits for it at most `bound`.
    ReminderStoreResult call(std::function<ReminderStoreResult(GCancellable*)> job, std::chrono::milliseconds bound);
    void post(std::function<void()> job);
    std::string notAnswering(std::chrono::milliseconds bound) const;

    // Worker thread only.
    ReminderStoreResult openRegistry(GCancellable* cancellable);
    void readRegistry();
    ReminderStoreResult openWatch(const std::string& listUid, GCancellable* cancellable, Watch*& watch);
    void dropWatch(const std::string& listUid);
    void viewAdded(Watch& watch, const void* components);
    void viewRemoved(Watch& watch, const void* ids);
    void viewComplete(Watch& watch);
    void changed();

    MainQueue& mainQueue_;
    Log& log_;
    std::function<std::string()> zoneId_;
    Options options_;

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread worker_;
    ESourceRegistry* registry_ = nullptr; // worker only

    mutable std::mutex mutex_; // guards what follows
    std::condition_variable updated_;
    std::optional<ReminderStoreResult> connection_;
    std::chrono::steady_clock::time_point retryAt_{};
    std::vector<TaskList> lists_;
    std::optional<std::string> defaultListUid_;
    std::vector<Account> accounts_;
    std::map<std::string, std::unique_ptr<Watch>> watches_;
    std::map<std::string, std::chrono::steady_clock::time_point> refreshed_;
    std::atomic<int> overdueCalls_{0};
    std::atomic<bool> changePosted_{false};

    ObserverList<> observers_; // main thread
    Lifetime lifetime_;
    Lifetime::Watch alive_; // the worker's copy of `lifetime_`'s watch
};

} // namespace jotwing
