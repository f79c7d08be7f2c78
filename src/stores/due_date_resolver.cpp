#include "stores/due_date_resolver.h"

#include <unicode/gregocal.h>

namespace jotwing {

DueDateResolver::DueDateResolver(const CalendarContext& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    auto gregorian = std::make_unique<icu::GregorianCalendar>(calendar.timeZone(), icu::Locale::getRoot(), status);
    gregorian->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    gregorian->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    gregorian_ = std::move(gregorian);
}

DueDateResolver::~DueDateResolver() = default;

Instant DueDateResolver::instantOf(const DueDateComponents& c) {
    gregorian_->clear();
    gregorian_->set(UCAL_EXTENDED_YEAR, c.year);
    gregorian_->set(UCAL_MONTH, c.month - 1);
    gregorian_->set(UCAL_DATE, c.day);
    gregorian_->set(UCAL_HOUR_OF_DAY, c.hour);
    gregorian_->set(UCAL_MINUTE, c.minute);
    UErrorCode status = U_ZERO_ERROR;
    return fromUDate(gregorian_->getTime(status));
}

} // namespace jotwing
