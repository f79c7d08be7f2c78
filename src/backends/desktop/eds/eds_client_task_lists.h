#pragma once

#include "backends/desktop/eds_task_lists.h"
#include "base/lifetime.h"
#include "base/log.h"
#include "base/observer_list.h"
#include "base/subscription.h"
#include "platform/main_queue.h"
#include "platform/reminder_store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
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

// The desktop's task lists through Evolution Data Server's client libraries: the source registry
// and, for each list read or written, a calendar client with a live view that keeps the copy of
// the list's tasks up to date as other applications change them (no polling).
//
// Threads: every EDS object lives on a worker thread of this object's, which runs its own GLib main
// context; the signals of the registry and the views arrive there. Callers (any thread, in practice
// the main thread) hand their work to the worker and wait for it at most their bound; a call that
// outlasts it is cancelled.
class EdsClientTaskLists final : public EdsTaskLists {
public:
    // `zoneId`: the user's time zone (an IANA name), asked at each conversion.
    EdsClientTaskLists(MainQueue& mainQueue, Log& log, std::function<std::string()> zoneId, Options options);
    ~EdsClientTaskLists() override;
    EdsClientTaskLists(const EdsClientTaskLists&) = delete;
    EdsClientTaskLists& operator=(const EdsClientTaskLists&) = delete;

    ReminderStoreResult connect() override;
    std::vector<TaskList> taskLists() const override;
    std::optional<TaskList> taskList(const std::string& uid) const override;
    std::optional<TaskList> defaultTaskList() const override;
    std::vector<Account> accountsForNewLists() const override;
    ReminderStoreResult makeList(const std::string& title, const std::string& accountUid, std::string& uid) override;
    std::optional<std::vector<Item>> items(const std::string& listUid, std::string& error) override;
    std::optional<Item> item(const std::string& listUid, const std::string& uid) override;
    ReminderStoreResult create(const std::string& listUid, const Reminder& reminder, const std::string& uid,
                               Instant now, int dateOnlyHour) override;
    ReminderStoreResult modify(const std::string& listUid, const std::string& uid, const Reminder& reminder,
                               Instant now, int dateOnlyHour) override;
    ReminderStoreResult remove(const std::string& listUid, const std::string& uid) override;
    void refresh(const std::string& listUid) override;
    [[nodiscard]] Subscription observeChanges(std::function<void()> handler) override;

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
