#pragma once

#include "base/time.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace jotwing {

// Where a calendar context that follows the user reads the time zone and the locale of date
// texts. `stamp` is asked at every date computation, so it must be cheap; it changes whenever
// the zone or the locale may have changed, and the context then reads both again. Every method
// may be called from any thread.
class CalendarSettings {
public:
    virtual ~CalendarSettings() = default;
    virtual std::uint64_t stamp() = 0;
    virtual icu::Locale locale() = 0;
    virtual std::unique_ptr<icu::TimeZone> timeZone() = 0;
};

// The user's locale, time zone and calendar, and the date texts made with them. Either fixed
// when made, or following a `CalendarSettings`: then each call uses the settings of its moment,
// so a change of zone shows from the next call on. Every method may be called from any thread.
class CalendarContext {
public:
    CalendarContext(const icu::Locale& locale, const icu::TimeZone& zone);
    explicit CalendarContext(std::shared_ptr<CalendarSettings> settings);
    CalendarContext(const CalendarContext& other);
    CalendarContext& operator=(const CalendarContext&) = delete;

    // The process's defaults (LANG/LC_*, TZ) as ICU read them at start, fixed.
    static CalendarContext userDefault();

    icu::Locale locale() const;
    std::unique_ptr<icu::TimeZone> timeZone() const;

    // A fresh calendar of the user's kind, in the user's zone, set to `at`.
    std::unique_ptr<icu::Calendar> calendarAt(Instant at) const;
    // A fresh Gregorian calendar in the user's zone, set to `at`: for dates written out in it.
    std::unique_ptr<icu::Calendar> gregorianAt(Instant at) const;

    // A Unicode date-format pattern in the user's locale, zone and calendar.
    std::string format(Instant at, std::string_view pattern) const;
    // A fixed-form pattern ("yyyy-MM-dd") in the user's zone, never localised: Gregorian
    // calendar, ASCII digits. For keys and file names that must not change with the locale.
    std::string formatFixed(Instant at, std::string_view pattern) const;
    // The medium date style with the short time style of the user's locale.
    std::string formatMediumDateShortTime(Instant at) const;
    // The medium date style alone.
    std::string formatMediumDate(Instant at) const;
    // "2025-11-18 17:00:00 +0000": the default description of a date, always in UTC.
    static std::string describeUTC(Instant at);

private:
    struct Snapshot;
    // Date and time styles of `icu::DateFormat::EStyle`.
    std::string formatStyles(Instant at, int dateStyle, int timeStyle) const;
    static std::shared_ptr<const Snapshot> makeSnapshot(const icu::Locale& locale, const icu::TimeZone& zone);
    // The settings of this moment.
    std::shared_ptr<const Snapshot> current() const;

    const std::shared_ptr<CalendarSettings> settings_;
    mutable std::mutex mutex_;
    mutable std::uint64_t stamp_ = 0;
    mutable std::shared_ptr<const Snapshot> snapshot_;
};

} // namespace jotwing
