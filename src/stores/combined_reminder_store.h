#pragma once

#include "base/log.h"
#include "platform/reminder_store.h"
#include "platform/store_changes.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace jotwing {

// Tells the user, once until the desktop's task lists answer again, that reminders are being kept
// in Jotwing's own store instead. Main thread only.
class FallbackNotice {
public:
    explicit FallbackNotice(std::function<void(const std::string& why)> tell) : tell_(std::move(tell)) {}
    void fellBack(const std::string& why) {
        if (told_) return;
        told_ = true;
        if (tell_) tell_(why);
    }
    void recovered() { told_ = false; }
    bool told() const { return told_; }

private:
    std::function<void(const std::string&)> tell_;
    bool told_ = false;
};

// The reminders of two places as one store: the desktop's task lists, where new reminders go while
// the settings choose them (`desktopChosen`, asked at each call; otherwise the desktop is left
// alone and the store is the embedded one, with the same identifiers), and
// the embedded store, which keeps the reminders saved before the desktop was chosen (until they are
// moved) and those saved while the desktop did not answer. A list is known by its title: the
// desktop's list and the embedded list of one title are one list, whose reminders are both's (its
// identifier is "list:" and the title). A new reminder goes to the desktop's list of that title,
// made when missing (so a list deleted while in use is made again); when the desktop fails, it goes
// to the embedded list of that title instead, nothing is lost, and `notice` tells the user. The
// desktop's reminders carry "desktop:" before their identifier there. Main thread only, as the
// two stores are.
class CombinedReminderStore final : public ReminderStore {
public:
    static constexpr std::string_view listPrefix = "list:";
    static constexpr std::string_view desktopPrefix = "desktop:";

    CombinedReminderStore(std::unique_ptr<ReminderStore> desktop, std::unique_ptr<ReminderStore> embedded,
                          std::function<bool()> desktopChosen, Log& log, FallbackNotice& notice);

    ReminderStore& desktop() { return *desktop_; }
    ReminderStore& embedded() { return *embedded_; }

    // Access while either place grants it.
    int authorizationStatus() const override;
    std::optional<std::string> unavailableReason() const override;
    void requestFullAccess(AccessCompletion completion) override;
    std::vector<ReminderList> reminderLists() const override;
    std::optional<ReminderList> defaultListForNewReminders() const override;
    // A new list is made on the desktop (in the embedded store when the desktop fails); lists are
    // renamed where they live, in the desktop's own application.
    ReminderStoreResult saveList(ReminderList& list) override;
    ReminderStoreResult saveReminder(Reminder& reminder) override;
    ReminderStoreResult removeReminder(const Reminder& reminder) override;
    // The desktop's reminders first, then the embedded store's; delivered once both have answered.
    void fetchIncompleteReminders(const ReminderList& list, FetchCompletion completion) override;
    std::optional<Reminder> reminderWithIdentifier(const std::string& identifier) const override;
    void fetchDueReminders(const ReminderList& list, DueFetchCompletion completion) override;
    ReminderStoreResult saveDueNotificationState(const std::string& reminderIdentifier,
                                                 const DueNotificationState& state) override;

private:
    bool desktopAnswers() const;
    // Where a list of this store is: its namesake on the desktop (while it answers) and in
    // Jotwing's store; `known` is false for an identifier that is not one of this store's lists.
    struct Places {
        bool known = false;
        std::optional<ReminderList> desktop;
        std::optional<ReminderList> embedded;
    };
    Places placesOf(const ReminderList& list) const;
    bool desktopInUse() const { return desktopChosen_ && desktopChosen_(); }
    // The first list of `title` in `store`.
    static std::optional<ReminderList> listTitled(const ReminderStore& store, const std::string& title);
    // The first list of `title` in `store`, made there (in the source of its default list) when missing.
    static ReminderStoreResult listFor(ReminderStore& store, const std::string& title, ReminderList& list);
    // The combined identifier of the list a stored reminder is in.
    static std::string combinedListId(const ReminderStore& store, const std::string& listIdentifier);
    // The store a combined reminder identifier lives in, and its identifier there.
    ReminderStore& place(const std::string& identifier, std::string& local) const;
    ReminderStoreResult saveNew(Reminder& reminder, const std::string& title);

    std::unique_ptr<ReminderStore> desktop_;
    std::unique_ptr<ReminderStore> embedded_;
    std::function<bool()> desktopChosen_;
    Log& log_;
    FallbackNotice& notice_;
};

// The changes of both places' data, as one.
class JoinedStoreChanges final : public StoreChanges {
public:
    JoinedStoreChanges(StoreChanges& first, StoreChanges& second) : first_(first), second_(second) {}
    Subscription observeChanges(std::function<void()> handler) override;

private:
    StoreChanges& first_;
    StoreChanges& second_;
};

} // namespace jotwing
