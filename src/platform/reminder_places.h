#pragma once

#include <optional>
#include <string>

namespace jotwing {

// What the settings window shows and does about where reminders go: the desktop's task lists
// (which account and list new reminders reach there) and the move of Jotwing's own reminders to
// them. Main thread only; each call waits for the desktop at most its bound.
class ReminderPlaces {
public:
    struct Destination {
        std::string account;      // the account's name, as the desktop shows it
        std::string list;         // the list's title
        bool exists = true;       // false: made there at the next reminder
        bool operator==(const Destination&) const = default;
    };
    struct Moved {
        int moved = 0;
        int failed = 0;
        std::optional<std::string> error;
    };

    virtual ~ReminderPlaces() = default;
    // Where new reminders go on the desktop; none when the desktop's task lists do not answer
    // (`unavailableReason` then says why).
    virtual std::optional<Destination> desktopDestination() = 0;
    virtual std::optional<std::string> unavailableReason() = 0;
    // Open reminders in Jotwing's own "Jotwing Inbox"; none when they cannot be read.
    virtual std::optional<int> remindersToMove() = 0;
    virtual Moved moveToDesktop() = 0;
};

} // namespace jotwing
