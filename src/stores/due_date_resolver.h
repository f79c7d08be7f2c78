#pragma once

#include "base/time.h"
#include "platform/calendar_context.h"
#include "platform/reminder_store.h"

#include <cstdint>
#include <memory>

#include <unicode/calendar.h>

namespace jotwing {

// The moment that due-date components name in the user's zone: the reverse of
// `ReminderEngine::dueDateComponents`; a day without a time of day at `dateOnlyHour` of that day.
// Components are Gregorian, as they are stored. A time that
// the zone skips (the hour clocks jump forward) resolves to the first moment after the jump; a
// time that occurs twice (the hour clocks go back) to its first occurrence. Keep one resolver for
// many components: making it is the costly part. Not thread-safe.
class DueDateResolver {
public:
    DueDateResolver(const CalendarContext& calendar, int dateOnlyHour);
    ~DueDateResolver();
    DueDateResolver(const DueDateResolver&) = delete;
    DueDateResolver& operator=(const DueDateResolver&) = delete;

    Instant instantOf(const DueDateComponents& components);

    // The components read as if they were UTC, in minutes since 1970: cheap, and never more than
    // a day off the moment they name in any zone, as no zone is more than a day off UTC.
    static std::int64_t wallClockMinutes(const DueDateComponents& components, int dateOnlyHour);
    static constexpr std::int64_t zoneBoundMinutes = 24 * 60;

private:
    std::unique_ptr<icu::Calendar> gregorian_;
    int dateOnlyHour_;
};

} // namespace jotwing
