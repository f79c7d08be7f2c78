/*
 * Presents two reminder stores as one by translating identifiers on the way in and out. A list
 * identifier is turned back into a title and looked up in each store, while a reminder identifier
 * leads through `place` to the single store that holds it. New reminders try the desktop and fall
 * back to the embedded store; fetches ask both and join the answers. Whether the desktop takes
 * part in lists, fetches and new reminders is decided anew at each call, so nothing about it is
 * cached here. Change notices of two sources are likewise passed to one handler.
 */
#include "stores/combined_reminder_store.h"

#include <mutex>
#include <set>

namespace jotwing {

namespace {

// "list:Home" gives "Home", and "list:" alone gives an empty title. Nothing is returned for an
// identifier without the prefix, such as a store's own list identifier, which callers treat as an
// unknown list.
std::optional<std::string> titleOfListId(const std::string& identifier) {
    if (!identifier.starts_with(CombinedReminderStore::listPrefix)) return std::nullopt;
    return identifier.substr(CombinedReminderStore::listPrefix.size());
}

std::string listId(const std::string& title) { return std::string(CombinedReminderStore::listPrefix) + title; }

const ReminderStoreResult noSuchList = ReminderStoreResult::failure("The reminder list no longer exists.");
const ReminderStoreResult noSuchReminder = ReminderStoreResult::failure("The reminder no longer exists.");

// Two answers that may come on any thread, in any order, joined into one delivery.
template <typename T>
struct Join {
    std::mutex mutex;
    // Must hold the number of expected answers before the first fetch starts: an answer may come
    // at once, and the one that brings this to zero delivers.
    int waiting = 0;
    bool any = false; // some place answered
    std::vector<T> first, second;
    std::function<void(std::optional<std::vector<T>>)> completion;

    void answer(bool isFirst, std::optional<std::vector<T>> part) {
        std::unique_lock lock(mutex);
        if (part) {
            any = true;
            (isFirst ? first : second) = std::move(*part);
        }
        if (--waiting > 0) return;
        std::optional<std::vector<T>> all;
        // One failing place does not spoil the other's answer: if the desktop fails and the
        // embedded store gives two reminders, those two are delivered. Only when no place answered
        // is the result nullopt. `first` leads whichever answer came earlier.
        if (any) {
            all = std::move(first);
            all->insert(all->end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
        }
        // The completion is moved out and the lock released before the call, so foreign code never
        // runs while the mutex is held.
        auto done = std::move(completion);
        lock.unlock();
        done(std::move(all));
    }
};

} // namespace

CombinedReminderStore::CombinedReminderStore(std::unique_ptr<ReminderStore> desktop,
                                             std::unique_ptr<ReminderStore> embedded,
                                             std::function<bool()> desktopChosen, Log& log, FallbackNotice& notice)
    : desktop_(std::move(desktop)), embedded_(std::move(embedded)), desktopChosen_(std::move(desktopChosen)), log_(log),
      notice_(notice) {}

bool CombinedReminderStore::desktopAnswers() const {
    // The order matters: a desktop that is not chosen is not even asked for its status.
    return desktopInUse() && desktop_->authorizationStatus() == ReminderAuthorization::fullAccess;
}

int CombinedReminderStore::authorizationStatus() const {
    if (desktopAnswers()) return ReminderAuthorization::fullAccess;
    return embedded_->authorizationStatus();
}

std::optional<std::string> CombinedReminderStore::unavailableReason() const {
    if (authorizationStatus() == ReminderAuthorization::fullAccess) return std::nullopt;
    // Reached only when neither place grants access. The embedded store's reason goes first, and
    // the desktop's is used only while the desktop is chosen.
    if (auto reason = embedded_->unavailableReason()) return reason;
    return desktopInUse() ? desktop_->unavailableReason() : std::nullopt;
}

void CombinedReminderStore::requestFullAccess(AccessCompletion completion) {
    if (!completion) return;
    // Access to either place is enough to answer at once. Otherwise only the embedded store is
    // asked; this call never makes a request to the desktop.
    if (authorizationStatus() == ReminderAuthorization::fullAccess) completion(true, std::nullopt);
    else embedded_->requestFullAccess(std::move(completion));
}

std::vector<ReminderList> CombinedReminderStore::reminderLists() const {
    std::vector<ReminderList> out;
    std::set<std::string> titles;
    // The title set spans both calls, so a title is listed once and the first place to have it
    // supplies the source. With Home and Work on the desktop and Home and Ideas embedded, the
    // result is Home, Work, Ideas, with Home showing the desktop's source.
    auto add = [&](const std::vector<ReminderList>& lists) {
        for (const auto& l : lists)
            if (titles.insert(l.title).second) out.push_back(ReminderList{listId(l.title), l.title, l.source});
    };
    if (desktopAnswers()) add(desktop_->reminderLists());
    add(embedded_->reminderLists());
    return out;
}

std::optional<ReminderList> CombinedReminderStore::defaultListForNewReminders() const {
    auto list = desktopAnswers() ? desktop_->defaultListForNewReminders() : embedded_->defaultListForNewReminders();
    // An empty identifier stays empty, because saveList takes that as a list still to be made;
    // "list:" in front would make it look like an existing one.
    if (list && !list->identifier.empty()) list->identifier = listId(list->title);
    return list;
}

std::optional<ReminderList> CombinedReminderStore::listTitled(const ReminderStore& store, const std::string& title) {
    for (auto& l : store.reminderLists())
        if (l.title == title) return l;
    return std::nullopt;
}

// `list` is written only on success and then holds the store's own list, not the combined one.
// Callers put its identifier into the reminder they save to that same store.
ReminderStoreResult CombinedReminderStore::listFor(ReminderStore& store, const std::string& title, ReminderList& list) {
    if (auto found = listTitled(store, title)) {
        list = *found;
        return ReminderStoreResult::success();
    }
    ReminderList made;
    made.title = title;
    if (auto def = store.defaultListForNewReminders()) made.source = def->source;
    if (auto saved = store.saveList(made); !saved) return saved;
    list = std::move(made);
    return ReminderStoreResult::success();
}

ReminderStoreResult CombinedReminderStore::saveList(ReminderList& list) {
    if (!list.identifier.empty())
        return ReminderStoreResult::failure("Lists are renamed in the application they belong to.");
    ReminderList made;
    // The empty failure only leads on to the embedded store, whose result replaces it, so its
    // blank text is never returned. A title that already exists counts as success without a second
    // list being made.
    auto saved = desktopAnswers() ? listFor(*desktop_, list.title, made) : ReminderStoreResult::failure("");
    if (!saved) saved = listFor(*embedded_, list.title, made);
    if (saved) list.identifier = listId(list.title);
    return saved;
}

// Works on copies, since each store needs its own list identifier while the caller's reminder must
// keep the combined one. Only the new identifier is written back, and only after a save succeeded.
ReminderStoreResult CombinedReminderStore::saveNew(Reminder& reminder, const std::string& title) {
    std::string why;
    // With the desktop not chosen, the embedded store is the normal place, so there is no warning
    // and no notice.
    if (!desktopInUse()) {
        ReminderList list;
        if (auto saved = listFor(*embedded_, title, list); !saved) return saved;
        Reminder kept = reminder;
        kept.listIdentifier = list.identifier;
        auto saved = embedded_->saveReminder(kept);
        if (saved) reminder.identifier = kept.identifier;
        return saved;
    }
    if (desktopAnswers()) {
        ReminderList list;
        auto saved = listFor(*desktop_, title, list);
        if (saved) {
            Reminder onDesktop = reminder;
            onDesktop.listIdentifier = list.identifier;
            saved = desktop_->saveReminder(onDesktop);
            if (saved) {
                // The prefix is what later lets `place` send calls for this reminder to the
                // desktop.
                reminder.identifier = std::string(desktopPrefix) + onDesktop.identifier;
                notice_.recovered();
                return saved;
            }
        }
        // Reached when either the list could not be made or the reminder could not be saved; both
        // lead to the embedded store below.
        why = saved.errorDescription;
    } else {
        why = desktop_->unavailableReason().value_or("the desktop's task lists are not available");
    }
    ReminderList list;
    if (auto saved = listFor(*embedded_, title, list); !saved) return saved;
    Reminder kept = reminder;
    kept.listIdentifier = list.identifier;
    auto saved = embedded_->saveReminder(kept);
    if (!saved) return saved;
    reminder.identifier = kept.identifier;
    // Told only now that the reminder really is in the embedded store. If that save fails too, its
    // error is returned and the user is not told of a fallback that did not happen.
    log_.warning("⚠️ Reminder kept in Jotwing's own list, as the desktop's task lists failed: " + why);
    notice_.fellBack(why);
    return saved;
}

Subscription JoinedStoreChanges::observeChanges(std::function<void()> handler) {
    // Both sources call one shared handler, so any state inside it is common to them. Changes are
    // not merged: one in each place means two calls.
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    auto first = std::make_shared<Subscription>(first_.observeChanges([shared] { (*shared)(); }));
    auto second = std::make_shared<Subscription>(second_.observeChanges([shared] { (*shared)(); }));
    // The closure holds both subscriptions, so they live as long as it does and are cancelled
    // together.
    return Subscription([first, second] {
        first->cancel();
        second->cancel();
    });
}

// "desktop:42" gives the desktop store and "42"; anything without the prefix goes to the embedded
// store unchanged. The choice rests on the identifier alone, so a desktop reminder is still looked
// up there when the settings no longer choose the desktop.
ReminderStore& CombinedReminderStore::place(const std::string& identifier, std::string& local) const {
    if (identifier.starts_with(desktopPrefix)) {
        local = identifier.substr(desktopPrefix.size());
        return *desktop_;
    }
    local = identifier;
    return *embedded_;
}

ReminderStoreResult CombinedReminderStore::saveReminder(Reminder& reminder) {
    const auto title = titleOfListId(reminder.listIdentifier);
    if (!title) return noSuchList;
    if (reminder.identifier.empty()) return saveNew(reminder, *title);
    std::string local;
    ReminderStore& store = place(reminder.identifier, local);
    const auto stored = store.reminderWithIdentifier(local);
    if (!stored) return noSuchReminder;
    Reminder there = reminder;
    there.identifier = local;
    // The combined "list:" identifier means nothing to the store itself, so the reminder is saved
    // in the list where it is stored now.
    there.listIdentifier = stored->listIdentifier;
    return store.saveReminder(there);
}

ReminderStoreResult CombinedReminderStore::removeReminder(const Reminder& reminder) {
    std::string local;
    ReminderStore& store = place(reminder.identifier, local);
    const auto stored = store.reminderWithIdentifier(local);
    if (!stored) return noSuchReminder;
    // The stored copy is passed on because it carries the store's own identifiers, whereas the
    // caller's reminder has combined ones.
    return store.removeReminder(*stored);
}

std::string CombinedReminderStore::combinedListId(const ReminderStore& store, const std::string& listIdentifier) {
    for (const auto& l : store.reminderLists())
        if (l.identifier == listIdentifier) return listId(l.title);
    // An empty identifier lacks the list prefix, so saving a reminder that carries it ends in
    // noSuchList.
    return {};
}

std::optional<Reminder> CombinedReminderStore::reminderWithIdentifier(const std::string& identifier) const {
    std::string local;
    ReminderStore& store = place(identifier, local);
    auto stored = store.reminderWithIdentifier(local);
    if (!stored) return std::nullopt;
    // Puts back the identifier the caller used, prefix included, so the result can be handed to
    // the other methods.
    stored->identifier = identifier;
    stored->listIdentifier = combinedListId(store, stored->listIdentifier);
    return stored;
}

CombinedReminderStore::Places CombinedReminderStore::placesOf(const ReminderList& list) const {
    const auto title = titleOfListId(list.identifier);
    if (!title) return {};
    // `known` says only that the identifier has the right form. A title found in neither place is
    // still known, and a fetch for it gives an empty result, not nullopt.
    return {true, desktopAnswers() ? listTitled(*desktop_, *title) : std::nullopt, listTitled(*embedded_, *title)};
}

namespace {

// Asks each place that has the list with `fetch` and hands the joined answer on; the desktop's
// reminders get the prefix that says where they live.
template <typename T, typename Fetch>
void fetchFromBoth(ReminderStore& desktop, ReminderStore& embedded, const std::optional<ReminderList>& onDesktop,
                   const std::optional<ReminderList>& here, std::function<void(std::optional<std::vector<T>>)> completion,
                   Fetch fetch) {
    if (!onDesktop && !here) {
        completion(std::vector<T>());
        return;
    }
    auto join = std::make_shared<Join<T>>();
    // Counts just the places that have the list; waiting for one that is never asked would hold
    // the answer back for good.
    join->waiting = (onDesktop ? 1 : 0) + (here ? 1 : 0);
    join->completion = std::move(completion);
    if (onDesktop)
        fetch(desktop, *onDesktop, [join](std::optional<std::vector<T>> part) {
            // Marked before joining, as the merged vector no longer shows which place a reminder
            // came from.
            if (part)
                for (auto& r : *part) r.identifier.insert(0, CombinedReminderStore::desktopPrefix);
            join->answer(true, std::move(part));
        });
    if (here) fetch(embedded, *here, [join](std::optional<std::vector<T>> part) { join->answer(false, std::move(part)); });
}

} // namespace

void CombinedReminderStore::fetchIncompleteReminders(const ReminderList& list, FetchCompletion completion) {
    if (!completion) return;
    const Places at = placesOf(list);
    if (!at.known) {
        completion(std::nullopt);
        return;
    }
    // Copied because `list` is only a reference and may be gone when a late answer arrives.
    const std::string combined = list.identifier;
    fetchFromBoth<Reminder>(
        *desktop_, *embedded_, at.desktop, at.embedded,
        [completion = std::move(completion), combined](std::optional<std::vector<Reminder>> all) {
            // Each store filled in its own list identifier; both are replaced by the one the
            // caller asked with.
            if (all)
                for (auto& r : *all) r.listIdentifier = combined;
            completion(std::move(all));
        },
        [](ReminderStore& store, const ReminderList& l, FetchCompletion done) {
            store.fetchIncompleteReminders(l, std::move(done));
        });
}

void CombinedReminderStore::fetchDueReminders(const ReminderList& list, DueFetchCompletion completion) {
    if (!completion) return;
    const Places at = placesOf(list);
    if (!at.known) {
        completion(std::nullopt);
        return;
    }
    // The completion goes in unwrapped: for due reminders only the desktop prefix is added, and no
    // list identifier is rewritten.
    fetchFromBoth<DueReminder>(*desktop_, *embedded_, at.desktop, at.embedded, std::move(completion),
                               [](ReminderStore& store, const ReminderList& l, DueFetchCompletion done) {
                                   store.fetchDueReminders(l, std::move(done));
                               });
}

ReminderStoreResult CombinedReminderStore::saveDueNotificationState(const std::string& reminderIdentifier,
                                                                    const DueNotificationState& state) {
    std::string local;
    // `place` fills `local` before the store's method runs, as the object of a call is evaluated
    // before its arguments.
    return place(reminderIdentifier, local).saveDueNotificationState(local, state);
}

} // namespace jotwing
