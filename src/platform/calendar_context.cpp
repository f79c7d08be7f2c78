#include "platform/calendar_context.h"

#include "base/utf8.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

namespace jotwing {

// Never changed once made, so threads may share it unlocked; one that current() has replaced lives
// on until its last holder lets go.
struct CalendarContext::Snapshot {
    icu::Locale locale;
    std::unique_ptr<const icu::TimeZone> zone;
    std::unique_ptr<const icu::Calendar> prototype;
    std::unique_ptr<const icu::Calendar> gregorian;
};

namespace {

// A null calendar leaves the formatter the one of its locale. A pattern that ICU rejects gives an
// empty string.
std::string formatWith(const icu::Locale& locale, const icu::TimeZone& zone, const icu::Calendar* calendar,
                       Instant at, std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(pattern), locale, status);
    if (U_FAILURE(status)) return {};
    if (calendar) formatter.setCalendar(*calendar);
    // Comes after setCalendar: the zone is kept in the formatter's calendar, which setCalendar
    // replaces.
    formatter.setTimeZone(zone);
    icu::UnicodeString out;
    formatter.format(toUDate(at), out);
    return toUtf8(out);
}

} // namespace

std::shared_ptr<const CalendarContext::Snapshot> CalendarContext::makeSnapshot(const icu::Locale& locale,
                                                                                const icu::TimeZone& zone) {
    auto s = std::make_shared<Snapshot>();
    s->locale = locale;
    s->zone.reset(zone.clone());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(zone, locale, status));
    if (U_FAILURE(status) || !cal) {
        // ICU calls do nothing when handed a failed status, so it is cleared before the retry with
        // the root locale.
        status = U_ZERO_ERROR;
        cal.reset(icu::Calendar::createInstance(zone, icu::Locale::getRoot(), status));
    }
    s->prototype = std::move(cal);
    status = U_ZERO_ERROR;
    s->gregorian = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale::getRoot(), status);
    return s;
}

CalendarContext::CalendarContext(const icu::Locale& locale, const icu::TimeZone& zone)
    : snapshot_(makeSnapshot(locale, zone)) {}

CalendarContext::CalendarContext(std::shared_ptr<CalendarSettings> settings) : settings_(std::move(settings)) {
    // The stamp is read before the values. If the settings change in between, the stored stamp is
    // already outdated and current() reads again; the other order could keep old values under the
    // new stamp.
    stamp_ = settings_->stamp();
    snapshot_ = makeSnapshot(settings_->locale(), *settings_->timeZone());
}

CalendarContext::CalendarContext(const CalendarContext& other) : settings_(other.settings_) {
    // Keeps stamp and snapshot a matching pair while another thread may be refreshing other.
    // settings_ is const and needs no lock.
    std::lock_guard lock(other.mutex_);
    stamp_ = other.stamp_;
    snapshot_ = other.snapshot_;
}

CalendarContext CalendarContext::userDefault() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return CalendarContext(icu::Locale::getDefault(), *zone);
}

std::shared_ptr<const CalendarContext::Snapshot> CalendarContext::current() const {
    // The settings are called with this mutex held, so an implementation must not call back into
    // the same context: that would deadlock. A context made from a fixed locale and zone has no
    // settings_ and keeps its first snapshot.
    std::lock_guard lock(mutex_);
    if (settings_) {
        const std::uint64_t stamp = settings_->stamp();
        if (stamp != stamp_) {
            stamp_ = stamp;
            snapshot_ = makeSnapshot(settings_->locale(), *settings_->timeZone());
        }
    }
    return snapshot_;
}

icu::Locale CalendarContext::locale() const { return current()->locale; }

std::unique_ptr<icu::TimeZone> CalendarContext::timeZone() const {
    return std::unique_ptr<icu::TimeZone>(current()->zone->clone());
}

std::unique_ptr<icu::Calendar> CalendarContext::calendarAt(Instant at) const {
    std::unique_ptr<icu::Calendar> cal(current()->prototype->clone());
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(at), status);
    return cal;
}

std::unique_ptr<icu::Calendar> CalendarContext::gregorianAt(Instant at) const {
    std::unique_ptr<icu::Calendar> cal(current()->gregorian->clone());
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(at), status);
    return cal;
}

std::string CalendarContext::format(Instant at, std::string_view pattern) const {
    // Held in one variable so that locale, zone and calendar come from the same moment.
    const auto s = current();
    return formatWith(s->locale, *s->zone, s->prototype.get(), at, pattern);
}

std::string CalendarContext::formatFixed(Instant at, std::string_view pattern) const {
    return formatWith(icu::Locale("en_US_POSIX"), *current()->zone, nullptr, at, pattern);
}

std::string CalendarContext::formatMediumDateShortTime(Instant at) const {
    return formatStyles(at, icu::DateFormat::kMedium, icu::DateFormat::kShort);
}

std::string CalendarContext::formatMediumDate(Instant at) const {
    return formatStyles(at, icu::DateFormat::kMedium, icu::DateFormat::kNone);
}

std::string CalendarContext::formatStyles(Instant at, int dateStyle, int timeStyle) const {
    const auto s = current();
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        static_cast<icu::DateFormat::EStyle>(dateStyle), static_cast<icu::DateFormat::EStyle>(timeStyle), s->locale));
    if (!formatter) return {};
    formatter->setCalendar(*s->prototype);
    formatter->setTimeZone(*s->zone);
    icu::UnicodeString out;
    formatter->format(toUDate(at), out);
    return toUtf8(out);
}

std::string CalendarContext::describeUTC(Instant at) {
    std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
    return formatWith(icu::Locale("en_US_POSIX"), *utc, nullptr, at, "yyyy-MM-dd HH:mm:ss Z");
}

} // namespace jotwing
