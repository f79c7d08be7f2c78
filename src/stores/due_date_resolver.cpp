/*
 * Turns due-date components into time in two ways: exactly, through one calendar set up in the
 * constructor and refilled at each call, and roughly, by day arithmetic that needs no zone.
 */
#include "stores/due_date_resolver.h"

#include <unicode/gregocal.h>

namespace jotwing {

DueDateResolver::DueDateResolver(const CalendarContext& calendar, int dateOnlyHour) : dateOnlyHour_(dateOnlyHour) {
    UErrorCode status = U_ZERO_ERROR;
    auto gregorian = std::make_unique<icu::GregorianCalendar>(*calendar.timeZone(), icu::Locale::getRoot(), status);
    gregorian->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    gregorian->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    gregorian_ = std::move(gregorian);
}

DueDateResolver::~DueDateResolver() = default;

Instant DueDateResolver::instantOf(const DueDateComponents& c) {
    // Drops the previous call's fields; seconds and milliseconds are not set below and would
    // otherwise carry over.
    gregorian_->clear();
    gregorian_->set(UCAL_EXTENDED_YEAR, c.year);
    // The calendar counts months from 0.
    gregorian_->set(UCAL_MONTH, c.month - 1);
    gregorian_->set(UCAL_DATE, c.day);
    gregorian_->set(UCAL_HOUR_OF_DAY, c.hour.value_or(dateOnlyHour_));
    gregorian_->set(UCAL_MINUTE, c.minute.value_or(0));
    UErrorCode status = U_ZERO_ERROR;
    return fromUDate(gregorian_->getTime(status));
}

std::int64_t DueDateResolver::wallClockMinutes(const DueDateComponents& c, int dateOnlyHour) {
    // Days from the civil date (proleptic Gregorian), after Howard Hinnant's algorithm.
    const std::int64_t y = c.year - (c.month <= 2 ? 1 : 0);
    // Rounds down for negative years too: -1 gives era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    // Years start in March, so a leap day falls last. For 1 January 1970 this is 306, in year
    // 1969, and `days` comes to 0.
    const std::int64_t dayOfYear = (153 * (c.month + (c.month > 2 ? -3 : 9)) + 2) / 5 + c.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 24 * 60 + c.hour.value_or(dateOnlyHour) * 60 + c.minute.value_or(0);
}

} // namespace jotwing
