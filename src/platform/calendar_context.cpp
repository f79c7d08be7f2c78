#include "platform/calendar_context.h"

#include "platform/utf8.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

namespace jotwing {

namespace {

std::string formatWith(const icu::Locale& locale, const icu::TimeZone& zone, const icu::Calendar* calendar,
                       Instant at, std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(pattern), locale, status);
    if (U_FAILURE(status)) return {};
    if (calendar) formatter.setCalendar(*calendar);
    formatter.setTimeZone(zone);
    icu::UnicodeString out;
    formatter.format(toUDate(at), out);
    return toUtf8(out);
}

} // namespace

CalendarContext::CalendarContext(const icu::Locale& locale, const icu::TimeZone& zone)
    : locale_(locale), zone_(zone.clone()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(*zone_, locale_, status));
    if (U_FAILURE(status) || !cal) {
        status = U_ZERO_ERROR;
        cal.reset(icu::Calendar::createInstance(*zone_, icu::Locale::getRoot(), status));
    }
    prototype_ = std::move(cal);
}

CalendarContext CalendarContext::userDefault() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return CalendarContext(icu::Locale::getDefault(), *zone);
}

std::unique_ptr<icu::Calendar> CalendarContext::calendarAt(Instant at) const {
    std::unique_ptr<icu::Calendar> cal(prototype_->clone());
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(at), status);
    return cal;
}

std::string CalendarContext::format(Instant at, std::string_view pattern) const {
    return formatWith(locale_, *zone_, prototype_.get(), at, pattern);
}

std::string CalendarContext::formatFixed(Instant at, std::string_view pattern) const {
    return formatWith(icu::Locale("en_US_POSIX"), *zone_, nullptr, at, pattern);
}

std::string CalendarContext::formatMediumDateShortTime(Instant at) const {
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale_));
    if (!formatter) return {};
    formatter->setCalendar(*prototype_);
    formatter->setTimeZone(*zone_);
    icu::UnicodeString out;
    formatter->format(toUDate(at), out);
    return toUtf8(out);
}

std::string CalendarContext::describeUTC(Instant at) {
    std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
    return formatWith(icu::Locale("en_US_POSIX"), *utc, nullptr, at, "yyyy-MM-dd HH:mm:ss Z");
}

} // namespace jotwing
