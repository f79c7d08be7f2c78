#pragma once

#include "base/time.h"
#include "platform/reminder_store.h"

#include <optional>
#include <string>

typedef struct _ICalComponent ICalComponent;

namespace jotwing {

// A reminder as a VTODO of the desktop's task lists, and back. The due date is written in the
// user's zone (DUE;TZID=…), or as a floating time when libical does not know that zone; a day
// without a time of day is a DATE-valued DUE. Completion is STATUS:COMPLETED with COMPLETED and
// PERCENT-COMPLETE:100. A new VTODO with a due date carries a display alarm at its due moment (for
// a day, at `dateOnlyHour` of it), so that the desktop, and every device the list syncs to, tells
// it. Any thread.
namespace EdsVtodo {

struct Read {
    std::string uid;
    Reminder reminder;        // without identifiers
    bool hasShownAlarm = false; // a DISPLAY or AUDIO alarm, which the desktop's alarm service shows
};

// A new VTODO of `reminder` under `uid`.
ICalComponent* make(const Reminder& reminder, const std::string& uid, const std::string& zoneId, Instant now,
                    int dateOnlyHour);
// `stored` with the reminder's title, notes, due date and completion; everything else is kept
// (other applications' properties, alarms). The alarm of a due date that changes moves with it.
void update(ICalComponent* stored, const Reminder& reminder, const std::string& zoneId, Instant now, int dateOnlyHour);
// The reminder a VTODO is, with its due date as wall-clock time in the user's zone; none for
// another kind of component.
std::optional<Read> read(ICalComponent* component, const std::string& zoneId);

} // namespace EdsVtodo

} // namespace jotwing
