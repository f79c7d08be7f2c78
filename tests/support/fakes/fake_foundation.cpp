/*
 * Builds a calendar for a named zone and locale, and turns local wall-clock fields into an instant
 * through such a calendar.
 */
#include "support/fakes/fake_foundation.h"

#include <memory>

namespace jotwing::test {

CalendarContext fixedCalendar(const char* zone, const char* locale) {
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(zone));
    return CalendarContext(icu::Locale(locale), *tz);
}

Instant localTime(const CalendarContext& calendar, int year, int month, int day, int hour, int minute, int second) {
    auto cal = calendar.calendarAt(Instant{});
    cal->clear();
    // ICU counts months from 0, so March, given as 3, is passed as 2.
    cal->set(year, month - 1, day, hour, minute, second);
    UErrorCode status = U_ZERO_ERROR;
    return fromUDate(cal->getTime(status));
}

} // namespace jotwing::test
