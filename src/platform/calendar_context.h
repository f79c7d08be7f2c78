#pragma once

#include "platform/time.h"

#include <memory>
#include <string>
#include <string_view>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace jotwing {

// The user's locale, time zone and calendar, and the date texts made with them.
// Immutable once made; every method may be called from any thread.
class CalendarContext {
public:
    CalendarContext(const icu::Locale& locale, const icu::TimeZone& zone);

    // The process's defaults (LANG/LC_*, TZ), as ICU reads them.
    static CalendarContext userDefault();

    const icu::Locale& locale() const { return locale_; }
    const icu::TimeZone& timeZone() const { return *zone_; }

    // A fresh calendar of the user's kind, in the user's zone, set to `at`.
    std::unique_ptr<icu::Calendar> calendarAt(Instant at) const;

    // A Unicode date-format pattern in the user's locale, zone and calendar.
    std::string format(Instant at, std::string_view pattern) const;
    // A fixed-form pattern ("yyyy-MM-dd") in the user's zone, never localised.
    std::string formatFixed(Instant at, std::string_view pattern) const;
    // The medium date style with the short time style of the user's locale.
    std::string formatMediumDateShortTime(Instant at) const;
    // "2025-11-18 17:00:00 +0000": the default description of a date, always in UTC.
    static std::string describeUTC(Instant at);

private:
    icu::Locale locale_;
    std::shared_ptr<const icu::TimeZone> zone_;
    std::shared_ptr<const icu::Calendar> prototype_;
};

} // namespace jotwing
