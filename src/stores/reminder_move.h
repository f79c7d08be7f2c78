#pragma once

#include "base/log.h"
#include "platform/reminder_places.h"
#include "platform/reminder_store.h"

#include <optional>
#include <string>

namespace jotwing {

// How many were moved, how many stay, and the first failure in words for the user.
using ReminderMoveOutcome = ReminderPlaces::Moved;

// Moves the open reminders of Jotwing's own "Jotwing Inbox" into the desktop's (made when missing),
// each once: a reminder is copied under its own identifier, which the desktop keeps, with what has
// been notified of it, and removed from Jotwing's list only after the copy was saved. A move cut
// short (a failure, a crash) loses nothing; made again, it copies none twice. Main thread only; the
// embedded store must answer its fetches before they return, as the SQLite store does.
class ReminderMove {
public:
    ReminderMove(ReminderStore& embedded, ReminderStore& desktop, Log& log)
        : embedded_(embedded), desktop_(desktop), log_(log) {}

    // How many open reminders wait in Jotwing's own list; none when they cannot be read.
    std::optional<int> waiting() const;
    ReminderMoveOutcome moveAll();

private:
    ReminderStore& embedded_;
    ReminderStore& desktop_;
    Log& log_;
};

} // namespace jotwing
