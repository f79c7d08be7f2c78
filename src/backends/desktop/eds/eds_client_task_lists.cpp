/*
 * Mirrors the desktop's task lists from Evolution Data Server in memory and writes edits back. The
 * registry and the calendar clients live on one worker thread with its own GLib context; other
 * threads hand it jobs through call(), which waits for a limited time, or through post(), which
 * does not wait. connect() opens the registry, openWatch() opens a list with a live view, and the
 * view's signals fill that list's Watch, which items() waits for and reads. The copies are shared
 * under mutex_, with updated_ waking the waiters, and changed() gathers changes into one notice on
 * the main queue.
 */
#include "backends/desktop/eds/eds_client_task_lists.h"

#include "backends/desktop/eds/eds_vtodo.h"
#include "backends/desktop/eds/gobject_ref.h"

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <algorithm>
#include <set>

namespace jotwing {

// One opened list: its client, its live view and a copy of its tasks. openWatch() makes it and
// watches_ owns it. It is also destroyed on the worker, where its view's signals arrive, so no
// signal handler can be running meanwhile.
struct EdsClientTaskLists::Watch {
    EdsClientTaskLists* owner = nullptr;
    std::string listUid;
    ECalClient* client = nullptr;     // worker only
    ECalClientView* view = nullptr;   // worker only
    bool timezoneAdded = false;       // worker only
    bool complete = false;            // guarded by the owner's mutex, as are the rest
    std::optional<std::string> failure;
    // Sorted by task uid, as is `stored`; the order in which tasks were first seen is kept in each
    // Item.
    std::map<std::string, Item> items;
    std::map<std::string, std::string> stored; // each task as iCalendar text, for edits
    // The number for the next task not seen before. A changed task keeps its number; one that was
    // removed and comes back gets a new one.
    std::uint64_t nextOrder = 0;

    // The handlers go first, since they carry a plain pointer to this object. Either pointer may
    // be null when openWatch() gave up halfway.
    ~Watch() {
        if (view) {
            g_signal_handlers_disconnect_by_data(view, this);
            GErrorHolder ignored;
            e_cal_client_view_stop(view, ignored.out());
            g_object_unref(view);
        }
        if (client) g_object_unref(client);
    }
};

namespace {

std::string describe(const GErrorHolder& error) { return error.message(); }

// Tells a job stopped by call(), whose caller no longer waits, from one that the service itself
// refused.
bool cancelled(const GErrorHolder& error) {
    return error.get() && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// The test comes first because asking for an extension that a source lacks would add it to the
// source.
std::string backendOf(ESource* source) {
    if (!e_source_has_extension(source, E_SOURCE_EXTENSION_TASK_LIST)) return {};
    const gchar* name = e_source_backend_get_backend_name(
        E_SOURCE_BACKEND(e_source_get_extension(source, E_SOURCE_EXTENSION_TASK_LIST)));
    return name ? name : "";
}

std::string nameOf(ESource* source) {
    const gchar* name = source ? e_source_get_display_name(source) : nullptr;
    return name ? name : "";
}

} // namespace

// The thread starts last, once the context and the loop it uses exist. `zoneId` is called both on
// the callers' threads and on the worker, so it has to cope with either.
EdsClientTaskLists::EdsClientTaskLists(MainQueue& mainQueue, Log& log, std::function<std::string()> zoneId, Options options)
    : mainQueue_(mainQueue), log_(log), zoneId_(std::move(zoneId)), options_(options) {
    alive_ = lifetime_.watch();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    worker_ = std::thread([this] {
        // GLib delivers an object's signals to the context that was the thread's default when the
        // object was made. This makes the registry and view handlers run on this thread.
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        {
            // The watches go before the registry, and both before the context is drained, so that
            // what their release leaves pending still gets its turn.
            std::lock_guard lock(mutex_);
            watches_.clear();
        }
        if (registry_) {
            g_signal_handlers_disconnect_by_data(registry_, this);
            g_object_unref(registry_);
            registry_ = nullptr;
        }
        // Let what the EDS objects left behind run out before the context goes.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
    });
}

// Ending the lifetime first turns notices still waiting in the main queue into no-ops. The loop is
// quit by a job because a direct quit could come before the worker has entered the loop and be
// lost. The join waits for a job that is still running, and only then are loop and context
// released.
EdsClientTaskLists::~EdsClientTaskLists() {
    lifetime_.end();
    post([this] { g_main_loop_quit(loop_); });
    worker_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

// Queues a job for the worker without waiting. The copy on the heap is freed by the source's
// destroy function, so it goes away even if the source is dropped without having run.
void EdsClientTaskLists::post(std::function<void()> job) {
    auto* owned = new std::function<void()>(std::move(job));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string EdsClientTaskLists::notAnswering(std::chrono::milliseconds bound) const {
    return "the desktop's task lists (Evolution Data Server) did not answer within " +
           std::to_string(bound.count()) + " ms";
}

// Shared by the waiting caller and its job, and freed when the later of the two lets go. `result`
// and `abandoned` are guarded by its own mutex, not by the lists' one.
struct EdsClientTaskLists::Call {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<ReminderStoreResult> result;
    bool abandoned = false;
    GCancellable* cancellable = g_cancellable_new();
    ~Call() { g_object_unref(cancellable); }
};

// Runs a job on the worker and waits for its result, at most `bound`. When the time is up the
// caller gets a failure, the job is told to cancel, and it ends in its own time. It may therefore
// outlive the caller's stack, so a job has to capture by value or share what it uses.
ReminderStoreResult EdsClientTaskLists::call(std::function<ReminderStoreResult(GCancellable*)> job,
                                       std::chrono::milliseconds bound) {
    // While a job that was given up on still holds the worker, new calls fail at once instead of
    // each waiting its full bound behind it. One abandoned call raises the count to 1, and calls
    // are let through again when that job has ended and brought it back to 0.
    if (overdueCalls_.load() > 0) return ReminderStoreResult::failure(notAnswering(options_.answerBound));
    auto state = std::make_shared<Call>();
    post([this, state, job = std::move(job)] {
        // A job whose caller gave up before its turn came is not run at all, so a late edit is not
        // made behind the caller's back.
        auto result = g_cancellable_is_cancelled(state->cancellable)
                          ? ReminderStoreResult::failure("cancelled")
                          : job(state->cancellable);
        // Under this lock either the caller sees the result or the job sees `abandoned`, never
        // both. That keeps each increment of overdueCalls_ matched by one decrement.
        std::lock_guard lock(state->mutex);
        state->result = std::move(result);
        if (state->abandoned) --overdueCalls_;
        state->done.notify_all();
    });
    std::unique_lock lock(state->mutex);
    if (state->done.wait_for(lock, bound, [&] { return state->result.has_value(); })) return *state->result;
    state->abandoned = true;
    ++overdueCalls_;
    g_cancellable_cancel(state->cancellable);
    return ReminderStoreResult::failure(notAnswering(bound));
}

// The first step of the operations that need the service. A success is kept and returned from then
// on; a failure is returned from memory until retryAt_, so a missing service costs the long start
// bound only once per retry interval.
ReminderStoreResult EdsClientTaskLists::connect() {
    {
        std::lock_guard lock(mutex_);
        if (connection_ && (connection_->ok || std::chrono::steady_clock::now() < retryAt_)) return *connection_;
    }
    auto result = call([this](GCancellable* cancellable) { return openRegistry(cancellable); }, options_.startBound);
    std::lock_guard lock(mutex_);
    if (!result) {
        retryAt_ = std::chrono::steady_clock::now() + options_.retryAfter;
        // Logged when the failure is the first, follows a success or has a new reason, so repeated
        // attempts don't fill the log.
        if (!connection_ || connection_->ok || connection_->errorDescription != result.errorDescription)
            log_.warning("⚠️ Desktop task lists unavailable: " + result.errorDescription);
    } else if (!connection_ || !connection_->ok) {
        log_.info("✅ Desktop task lists: connected to Evolution Data Server (" + std::to_string(lists_.size()) +
                  " task list(s))");
    }
    connection_ = result;
    return result;
}

// Worker only. registry_ is set after the checks have passed, so a failed attempt leaves it null
// and the next connect() starts afresh.
ReminderStoreResult EdsClientTaskLists::openRegistry(GCancellable* cancellable) {
    if (registry_) return ReminderStoreResult::success();
    GErrorHolder error;
    // The registry and the calendar clients share GLib's session connection, which by default
    // raises SIGTERM in the whole process when the bus goes away; the task lists then only stop
    // answering.
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, error.out());
    if (!session) return ReminderStoreResult::failure("cannot reach the session bus: " + describe(error));
    g_dbus_connection_set_exit_on_close(session, FALSE);
    g_object_unref(session);
    ESourceRegistry* registry = e_source_registry_new_sync(cancellable, error.out());
    if (!registry) return ReminderStoreResult::failure("cannot reach the source registry: " + describe(error));
    // Made without a registry service too (it then lists nothing): one that runs has this source.
    if (auto local = adoptRef(e_source_registry_ref_source(registry, std::string(localAccountUid).c_str())); !local) {
        g_object_unref(registry);
        return ReminderStoreResult::failure("Evolution Data Server's source registry is not running in this session");
    }
    registry_ = registry;
    // The signals don't say what matters to the copies, so the whole registry is read again for
    // each.
    auto refresh = +[](ESourceRegistry*, ESource*, gpointer self) {
        auto* lists = static_cast<EdsClientTaskLists*>(self);
        lists->readRegistry();
        lists->changed();
    };
    // Dropping the watch also ends an items() call that is waiting for this list.
    auto removed = +[](ESourceRegistry*, ESource* source, gpointer self) {
        auto* lists = static_cast<EdsClientTaskLists*>(self);
        if (const gchar* uid = e_source_get_uid(source)) lists->dropWatch(uid);
        lists->readRegistry();
        lists->changed();
    };
    for (const char* signal : {"source-added", "source-changed", "source-enabled", "source-disabled"})
        g_signal_connect(registry_, signal, G_CALLBACK(refresh), this);
    g_signal_connect(registry_, "source-removed", G_CALLBACK(removed), this);
    // Done within the job that connect() waits for, so its caller finds the lists already filled.
    readRegistry();
    return ReminderStoreResult::success();
}

// Worker only. Builds everything in local variables and takes the lock just to swap them in, so
// readers on other threads see either the old state or the new one and are not held up by the
// registry.
void EdsClientTaskLists::readRegistry() {
    std::vector<TaskList> lists;
    GList* sources = e_source_registry_list_enabled(registry_, E_SOURCE_EXTENSION_TASK_LIST);
    for (GList* l = sources; l; l = l->next) {
        auto* source = static_cast<ESource*>(l->data);
        TaskList list;
        list.uid = e_source_get_uid(source);
        list.title = nameOf(source);
        const gchar* parentUid = e_source_get_parent(source);
        list.accountUid = parentUid ? parentUid : "";
        auto parent = adoptRef(parentUid ? e_source_registry_ref_source(registry_, parentUid) : nullptr);
        // A list without a parent source stands as its own account.
        list.accountTitle = parent ? nameOf(parent.get()) : list.title;
        const std::string backend = backendOf(source);
        // Whatever is not one of these three counts as synced, for example "caldav", and so does a
        // source without a backend name.
        list.synced = backend != "local" && backend != "contacts" && backend != "weather";
        // A source without the alarms extension keeps the default of TaskList.
        if (e_source_has_extension(source, E_SOURCE_EXTENSION_ALARMS))
            list.alarmsShown = e_source_alarms_get_include_me(
                E_SOURCE_ALARMS(e_source_get_extension(source, E_SOURCE_EXTENSION_ALARMS)));
        lists.push_back(std::move(list));
    }
    g_list_free_full(sources, g_object_unref);
    // Synced lists first, then by account, then by title: a synced "Work" comes before a local
    // "Errands". Text is compared byte by byte, so capitals sort before small letters.
    std::stable_sort(lists.begin(), lists.end(), [](const TaskList& a, const TaskList& b) {
        if (a.synced != b.synced) return a.synced;
        if (a.accountTitle != b.accountTitle) return a.accountTitle < b.accountTitle;
        return a.title < b.title;
    });

    // The account of the default list is noted as well, because it leads the accounts sorted
    // below.
    std::optional<std::string> defaultUid;
    std::optional<std::string> defaultAccount;
    if (auto def = adoptRef(e_source_registry_ref_default_task_list(registry_))) {
        defaultUid = e_source_get_uid(def.get());
        if (const gchar* parent = e_source_get_parent(def.get())) defaultAccount = parent;
    }

    // Accounts that can make lists on their server: collections that allow it, with task lists on.
    std::vector<Account> accounts;
    GList* collections = e_source_registry_list_enabled(registry_, E_SOURCE_EXTENSION_COLLECTION);
    for (GList* l = collections; l; l = l->next) {
        auto* source = static_cast<ESource*>(l->data);
        auto* collection = E_SOURCE_COLLECTION(e_source_get_extension(source, E_SOURCE_EXTENSION_COLLECTION));
        // Both are needed: the server must accept new lists, and the account's calendar part must
        // be switched on.
        if (!e_source_get_remote_creatable(source) || !e_source_collection_get_calendar_enabled(collection)) continue;
        accounts.push_back(Account{e_source_get_uid(source), nameOf(source), true});
    }
    g_list_free_full(collections, g_object_unref);
    std::stable_sort(accounts.begin(), accounts.end(), [&](const Account& a, const Account& b) {
        const bool aDefault = defaultAccount && a.uid == *defaultAccount;
        const bool bDefault = defaultAccount && b.uid == *defaultAccount;
        if (aDefault != bDefault) return aDefault;
        return a.title < b.title;
    });
    // Added after the sorting, so the local account stands last whatever its name.
    if (auto local = adoptRef(e_source_registry_ref_source(registry_, std::string(localAccountUid).c_str())))
        accounts.push_back(Account{std::string(localAccountUid), nameOf(local.get()), false});

    // The wake-up is for makeList(), which may be waiting for a new list to turn up here.
    std::lock_guard lock(mutex_);
    lists_ = std::move(lists);
    defaultListUid_ = defaultUid;
    accounts_ = std::move(accounts);
    updated_.notify_all();
}

// Like the other getters, returns a copy and doesn't connect: it is empty until connect() has
// succeeded once.
std::vector<EdsClientTaskLists::TaskList> EdsClientTaskLists::taskLists() const {
    std::lock_guard lock(mutex_);
    return lists_;
}

std::optional<EdsClientTaskLists::TaskList> EdsClientTaskLists::taskList(const std::string& uid) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lists_)
        if (l.uid == uid) return l;
    return std::nullopt;
}

std::optional<EdsClientTaskLists::TaskList> EdsClientTaskLists::defaultTaskList() const {
    std::lock_guard lock(mutex_);
    // Below, a default list that is not among the enabled ones also gives no result.
    if (!defaultListUid_) return std::nullopt;
    for (const auto& l : lists_)
        if (l.uid == *defaultListUid_) return l;
    return std::nullopt;
}

std::vector<EdsClientTaskLists::Account> EdsClientTaskLists::accountsForNewLists() const {
    std::lock_guard lock(mutex_);
    return accounts_;
}

// A local list is committed to the registry directly and its uid is known at once. For an account
// the server makes the list, and its uid has to be found by waiting for the registry. `uid` is
// written only on success.
ReminderStoreResult EdsClientTaskLists::makeList(const std::string& title, const std::string& accountUid, std::string& uid) {
    if (auto connected = connect(); !connected) return connected;
    // The job may outlive this call (cancelled past its bound): it owns what it uses.
    auto madeUid = std::make_shared<std::string>();
    auto result = call(
        [this, title, accountUid, madeUid](GCancellable* cancellable) -> ReminderStoreResult {
            GErrorHolder error;
            auto scratch = adoptRef(e_source_new(nullptr, nullptr, error.out()));
            if (!scratch) return ReminderStoreResult::failure(describe(error));
            e_source_set_display_name(scratch.get(), title.c_str());
            auto* extension = e_source_get_extension(scratch.get(), E_SOURCE_EXTENSION_TASK_LIST);
            if (accountUid == localAccountUid) {
                e_source_set_parent(scratch.get(), accountUid.c_str());
                e_source_backend_set_backend_name(E_SOURCE_BACKEND(extension), "local");
                if (!e_source_registry_commit_source_sync(registry_, scratch.get(), cancellable, error.out()))
                    return ReminderStoreResult::failure(describe(error));
                *madeUid = e_source_get_uid(scratch.get());
                // Puts the new list into lists_ now rather than when the registry's signal
                // arrives, so the caller can look it up straight away.
                readRegistry();
                return ReminderStoreResult::success();
            }
            auto account = adoptRef(e_source_registry_ref_source(registry_, accountUid.c_str()));
            if (!account) return ReminderStoreResult::failure("The account no longer exists.");
            if (!e_source_remote_create_sync(account.get(), scratch.get(), cancellable, error.out()))
                return ReminderStoreResult::failure(describe(error));
            return ReminderStoreResult::success();
        },
        options_.answerBound);
    if (!result) return result;
    std::string made = *madeUid;
    // Still empty only on the account path; the local path has stored the uid.
    if (made.empty()) {
        // A list made on an account's server reaches the registry when the account has seen it.
        std::unique_lock lock(mutex_);
        // This wait has an answerBound of its own on top of the one call() used. The condition is
        // tested before the first sleep, so a list that reached the registry meanwhile is found
        // without waiting for another signal.
        const bool seen = updated_.wait_for(lock, options_.answerBound, [&] {
            for (const auto& l : lists_)
                if (l.title == title && l.accountUid == accountUid) {
                    made = l.uid;
                    return true;
                }
            return false;
        });
        if (!seen) return ReminderStoreResult::failure("the account made the list, but it did not show up in time");
    }
    uid = made;
    changed();
    return ReminderStoreResult::success();
}

// Worker only. Returns the open watch of a list or opens one. The pointer belongs to watches_ and
// is good for the current job only, since a "source-removed" signal handled afterwards may destroy
// the watch.
ReminderStoreResult EdsClientTaskLists::openWatch(const std::string& listUid, GCancellable* cancellable, Watch*& watch) {
    {
        // Held just for the lookup. The calls below can block on the service, and holding the lock
        // through them would stall the getters.
        std::lock_guard lock(mutex_);
        if (auto it = watches_.find(listUid); it != watches_.end()) {
            watch = it->second.get();
            return ReminderStoreResult::success();
        }
    }
    auto source = adoptRef(e_source_registry_ref_source(registry_, listUid.c_str()));
    if (!source || !e_source_has_extension(source.get(), E_SOURCE_EXTENSION_TASK_LIST))
        return ReminderStoreResult::failure("The reminder list no longer exists.");
    GErrorHolder error;
    // Not waiting for a remote list to be online: it opens with its offline copy and syncs later.
    EClient* client = e_cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS, static_cast<guint32>(-1),
                                                cancellable, error.out());
    if (!client) return ReminderStoreResult::failure(describe(error));
    // Takes over the client, and later the view, so that each early return below releases them
    // through ~Watch.
    auto owned = std::make_unique<Watch>();
    owned->owner = this;
    owned->listUid = listUid;
    owned->client = E_CAL_CLIENT(client);
    ECalClientView* view = nullptr;
    // The query "#t" is true for each component, so the view covers the whole list.
    if (!e_cal_client_get_view_sync(owned->client, "#t", &view, cancellable, error.out()))
        return ReminderStoreResult::failure(describe(error));
    owned->view = view;
    // Also serves "objects-modified", because viewAdded() replaces a task it already knows.
    auto added = +[](ECalClientView*, const GSList* objects, gpointer data) {
        auto* w = static_cast<Watch*>(data);
        w->owner->viewAdded(*w, objects);
    };
    auto removed = +[](ECalClientView*, const GSList* ids, gpointer data) {
        auto* w = static_cast<Watch*>(data);
        w->owner->viewRemoved(*w, ids);
    };
    auto complete = +[](ECalClientView*, const GError*, gpointer data) {
        auto* w = static_cast<Watch*>(data);
        w->owner->viewComplete(*w);
    };
    g_signal_connect(view, "objects-added", G_CALLBACK(added), owned.get());
    g_signal_connect(view, "objects-modified", G_CALLBACK(added), owned.get());
    g_signal_connect(view, "objects-removed", G_CALLBACK(removed), owned.get());
    g_signal_connect(view, "complete", G_CALLBACK(complete), owned.get());
    // Started after the handlers are connected; otherwise the first tasks or the completion could
    // go by unheard.
    e_cal_client_view_start(view, error.out());
    if (error) return ReminderStoreResult::failure(describe(error));
    watch = owned.get();
    std::lock_guard lock(mutex_);
    // Moving the unique_ptr leaves the Watch at its address, so the pointer given to the signal
    // handlers stays right.
    watches_[listUid] = std::move(owned);
    return ReminderStoreResult::success();
}

// Takes the watch out under the lock but destroys it after the lock is released, because ~Watch
// calls into the service. The wake-up lets a waiting items() see that the list is gone.
void EdsClientTaskLists::dropWatch(const std::string& listUid) {
    std::unique_ptr<Watch> gone;
    {
        std::lock_guard lock(mutex_);
        auto it = watches_.find(listUid);
        if (it == watches_.end()) return;
        gone = std::move(it->second);
        watches_.erase(it);
        updated_.notify_all();
    }
}

// Merges a GSList of ICalComponent into the watch by uid. Called by the view's signals and by
// create() and modify() with the component they just wrote. The zone is fetched before locking, so
// that the outside function doesn't run under the mutex.
void EdsClientTaskLists::viewAdded(Watch& watch, const void* components) {
    const std::string zone = zoneId_();
    std::lock_guard lock(mutex_);
    for (auto* l = static_cast<const GSList*>(components); l; l = l->next) {
        auto* component = static_cast<ICalComponent*>(l->data);
        auto read = EdsVtodo::read(component, zone);
        if (!read) continue;
        Item& item = watch.items[read->uid];
        // An empty uid means that operator[] has just made the item. Three new tasks get 0, 1 and
        // 2, and a later edit of the second keeps its 1.
        if (item.uid.empty()) item.order = watch.nextOrder++;
        item.uid = read->uid;
        item.reminder = std::move(read->reminder);
        item.hasShownAlarm = read->hasShownAlarm;
        // The full text, which modify() starts from. It is replaced together with the item, so
        // both describe the same version.
        gchar* text = i_cal_component_as_ical_string(component);
        watch.stored[item.uid] = text ? text : "";
        g_free(text);
    }
    updated_.notify_all();
    // While the first load is running only the waiters are woken; observers hear of changes once
    // the list is complete.
    if (watch.complete) changed();
}

void EdsClientTaskLists::viewRemoved(Watch& watch, const void* ids) {
    std::lock_guard lock(mutex_);
    for (auto* l = static_cast<const GSList*>(ids); l; l = l->next) {
        const gchar* uid = e_cal_component_id_get_uid(static_cast<ECalComponentId*>(l->data));
        if (!uid) continue;
        watch.items.erase(uid);
        watch.stored.erase(uid);
    }
    updated_.notify_all();
    if (watch.complete) changed();
}

// From here on items() and item() may answer from the copy, even when it holds no tasks.
void EdsClientTaskLists::viewComplete(Watch& watch) {
    std::lock_guard lock(mutex_);
    watch.complete = true;
    updated_.notify_all();
}

// May be called on any thread. Only the first call of a burst posts: five changes before the main
// queue gets round to it give one notice. The posted job tests `alive` before it touches this
// object, which may be gone by then.
void EdsClientTaskLists::changed() {
    if (changePosted_.exchange(true)) return;
    mainQueue_.post([this, alive = alive_] {
        if (alive.expired()) return;
        // Reset before the observers run, so a change that comes in while they read posts a new
        // notice instead of being lost.
        changePosted_ = false;
        observers_.notify();
    });
}

Subscription EdsClientTaskLists::observeChanges(std::function<void()> handler) { return observers_.add(std::move(handler)); }

// Connects, opens the list if needed and waits for its first load, so it can block. Returns
// nothing and fills `error` on failure; a list without tasks is an empty vector.
std::optional<std::vector<EdsClientTaskLists::Item>> EdsClientTaskLists::items(const std::string& listUid, std::string& error) {
    if (auto connected = connect(); !connected) {
        error = connected.errorDescription;
        return std::nullopt;
    }
    // Taken before opening, so opening and loading share one bound: with 1000 ms, an opening that
    // took 700 leaves 300 for the tasks.
    const auto deadline = std::chrono::steady_clock::now() + options_.answerBound;
    auto opened = call(
        [this, listUid](GCancellable* cancellable) {
            Watch* watch = nullptr;
            return openWatch(listUid, cancellable, watch);
        },
        options_.answerBound);
    if (!opened) {
        error = opened.errorDescription;
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    // Also ends when the watch has disappeared, which the lookup below then reports as a missing
    // list. The watch is looked up by uid each time because the worker may drop it between two
    // wake-ups.
    const bool ready = updated_.wait_until(lock, deadline, [&] {
        auto it = watches_.find(listUid);
        return it == watches_.end() || it->second->complete;
    });
    auto it = watches_.find(listUid);
    if (it == watches_.end()) {
        error = "The reminder list no longer exists.";
        return std::nullopt;
    }
    if (!ready) {
        error = notAnswering(options_.answerBound);
        return std::nullopt;
    }
    std::vector<Item> out;
    out.reserve(it->second->items.size());
    for (const auto& [uid, item] : it->second->items) out.push_back(item);
    // The map yields tasks by uid; this restores the order in which they were first seen.
    std::sort(out.begin(), out.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
    return out;
}

// Answers from the copy when the list is completely loaded, where a missing uid is a final answer
// too. Otherwise items() loads the list first and the lookup is repeated. No result can mean a
// missing task or a failed load.
std::optional<EdsClientTaskLists::Item> EdsClientTaskLists::item(const std::string& listUid, const std::string& uid) {
    std::string error;
    {
        std::lock_guard lock(mutex_);
        auto it = watches_.find(listUid);
        if (it != watches_.end() && it->second->complete) {
            auto found = it->second->items.find(uid);
            if (found == it->second->items.end()) return std::nullopt;
            return found->second;
        }
    }
    if (!items(listUid, error)) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = watches_.find(listUid);
    if (it == watches_.end()) return std::nullopt;
    auto found = it->second->items.find(uid);
    if (found == it->second->items.end()) return std::nullopt;
    return found->second;
}

ReminderStoreResult EdsClientTaskLists::create(const std::string& listUid, const Reminder& reminder,
                                               const std::string& uid, Instant now, int dateOnlyHour) {
    if (auto connected = connect(); !connected) return connected;
    const std::string zone = zoneId_();
    // Shared rather than uniquely owned because std::function needs a job that can be copied; the
    // last copy releases the component, even when the caller has long given up.
    std::shared_ptr<ICalComponent> owned(EdsVtodo::make(reminder, uid, zone, now, dateOnlyHour), GObjectUnref());
    return call(
        [this, listUid, owned, zone](GCancellable* cancellable) -> ReminderStoreResult {
            Watch* watch = nullptr;
            if (auto opened = openWatch(listUid, cancellable, watch); !opened) return opened;
            GErrorHolder error;
            // Tried once per watch. Only a cancelled attempt ends the job, leaving the flag unset;
            // after another error the task is still created. An empty zone, or one without a
            // built-in definition, adds nothing.
            if (!watch->timezoneAdded) {
                if (ICalTimezone* tz = zone.empty() ? nullptr : i_cal_timezone_get_builtin_timezone(zone.c_str())) {
                    if (!e_cal_client_add_timezone_sync(watch->client, tz, cancellable, error.out()) && cancelled(error))
                        return ReminderStoreResult::failure(describe(error));
                }
                watch->timezoneAdded = true;
            }
            gchar* madeUid = nullptr;
            if (!e_cal_client_create_object_sync(watch->client, owned.get(), E_CAL_OPERATION_FLAG_NONE, &madeUid,
                                                 cancellable, error.out())) {
                // Given up on, the request may still reach the calendar factory once it answers, after
                // the reminder was kept elsewhere: withdraw it, in the same order.
                if (cancelled(error))
                    e_cal_client_remove_object(watch->client, i_cal_component_get_uid(owned.get()), nullptr,
                                               E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr, nullptr);
                return ReminderStoreResult::failure(describe(error));
            }
            // Not needed: the component already carries the uid chosen by the caller, which is
            // also what the withdrawal above goes by.
            g_free(madeUid);
            // Seen at once by every user of this object, before the view tells.
            const GSList one{owned.get(), nullptr};
            // When the view reports the same task later, it replaces this entry under the same uid
            // and keeps its place in the order.
            viewAdded(*watch, &one);
            return ReminderStoreResult::success();
        },
        options_.answerBound);
}

// Edits the existing component instead of building a new one, so that EdsVtodo::update works on
// the whole task and not just on what a Reminder holds.
ReminderStoreResult EdsClientTaskLists::modify(const std::string& listUid, const std::string& uid,
                                               const Reminder& reminder, Instant now, int dateOnlyHour) {
    if (auto connected = connect(); !connected) return connected;
    const std::string zone = zoneId_();
    return call(
        [this, listUid, uid, reminder, zone, now, dateOnlyHour](GCancellable* cancellable) -> ReminderStoreResult {
            Watch* watch = nullptr;
            if (auto opened = openWatch(listUid, cancellable, watch); !opened) return opened;
            std::string text;
            {
                // The text is copied out, so that parsing and the calls to the service run without
                // the lock.
                std::lock_guard lock(mutex_);
                auto it = watch->stored.find(uid);
                if (it != watch->stored.end()) text = it->second;
            }
            GErrorHolder error;
            GObjectRef<ICalComponent> component;
            if (!text.empty()) component = adoptRef(i_cal_component_new_from_string(text.c_str()));
            // Reached when the task is not in the copy or its text can't be parsed: the service is
            // asked for it, and only its answer decides that the reminder is gone.
            if (!component) {
                ICalComponent* fetched = nullptr;
                if (!e_cal_client_get_object_sync(watch->client, uid.c_str(), nullptr, &fetched, cancellable,
                                                  error.out()))
                    return ReminderStoreResult::failure(
                        g_error_matches(error.get(), E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND)
                            ? "The reminder no longer exists."
                            : describe(error));
                component = adoptRef(fetched);
            }
            EdsVtodo::update(component.get(), reminder, zone, now, dateOnlyHour);
            if (!e_cal_client_modify_object_sync(watch->client, component.get(), E_CAL_OBJ_MOD_ALL,
                                                 E_CAL_OPERATION_FLAG_NONE, cancellable, error.out()))
                return ReminderStoreResult::failure(
                    g_error_matches(error.get(), E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND)
                        ? "The reminder no longer exists."
                        : describe(error));
            const GSList one{component.get(), nullptr};
            // Also renews the stored text, so that a second edit builds on this one even before
            // the view reports it.
            viewAdded(*watch, &one);
            return ReminderStoreResult::success();
        },
        options_.answerBound);
}

ReminderStoreResult EdsClientTaskLists::remove(const std::string& listUid, const std::string& uid) {
    if (auto connected = connect(); !connected) return connected;
    return call(
        [this, listUid, uid](GCancellable* cancellable) -> ReminderStoreResult {
            Watch* watch = nullptr;
            if (auto opened = openWatch(listUid, cancellable, watch); !opened) return opened;
            GErrorHolder error;
            if (!e_cal_client_remove_object_sync(watch->client, uid.c_str(), nullptr, E_CAL_OBJ_MOD_ALL,
                                                 E_CAL_OPERATION_FLAG_NONE, cancellable, error.out()))
                return ReminderStoreResult::failure(
                    g_error_matches(error.get(), E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND)
                        ? "The reminder no longer exists."
                        : describe(error));
            std::lock_guard lock(mutex_);
            // Gone for readers as soon as the call returns. The view's own report later finds
            // nothing left to erase but still posts the notice to observers.
            watch->items.erase(uid);
            watch->stored.erase(uid);
            return ReminderStoreResult::success();
        },
        options_.answerBound);
}

// Asks the server for news without waiting and without reporting failure. It doesn't connect or
// open anything: without a connection or an open watch it has no effect.
void EdsClientTaskLists::refresh(const std::string& listUid) {
    {
        std::lock_guard lock(mutex_);
        if (!connection_ || !connection_->ok) return;
        const auto now = std::chrono::steady_clock::now();
        auto& last = refreshed_[listUid];
        // The default time point marks a list that was not asked for yet, which operator[] has
        // just entered. The interval runs per list from the request, not from its answer.
        if (last != std::chrono::steady_clock::time_point{} && now - last < refreshInterval) return;
        last = now;
    }
    post([this, listUid] {
        Watch* watch = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto it = watches_.find(listUid);
            if (it == watches_.end()) return;
            // Still valid after the lock is released, because watches are dropped on this same
            // thread.
            watch = it->second.get();
        }
        if (!e_client_check_refresh_supported(E_CLIENT(watch->client))) return;
        // The view tells what the server changed; the answer itself is not waited for.
        e_client_refresh(E_CLIENT(watch->client), nullptr,
                         +[](GObject* client, GAsyncResult* result, gpointer) {
                             // Takes the result to complete the operation and ignores its error.
                             // The callback gets no pointer to this object or the watch, so the
                             // answer may come after the watch is gone.
                             e_client_refresh_finish(E_CLIENT(client), result, nullptr);
                         },
                         nullptr);
    });
}

} // namespace jotwing
