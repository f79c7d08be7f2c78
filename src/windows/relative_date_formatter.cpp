/*
 * Words the distance between two moments in the user's locale. Both methods try calendar units
 * from the largest down, take the first with a nonzero difference and hand that signed amount to
 * ICU: localizedString works on exact moments down to seconds, localizedDay on midnights down to
 * days. When ICU can't create the formatter or fails later, they return a plain formatted date
 * instead.
 */
#include "windows/relative_date_formatter.h"

#include "base/utf8.h"

namespace jotwing {

RelativeDateFormatter::RelativeDateFormatter(const CalendarContext& calendar, UnitsStyle style) : calendar_(calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const UDateRelativeDateTimeFormatterStyle icuStyle =
        style == UnitsStyle::abbreviated ? UDAT_STYLE_NARROW : UDAT_STYLE_SHORT;
    formatter_ = std::make_unique<icu::RelativeDateTimeFormatter>(calendar.locale(), nullptr, icuStyle,
                                                                  UDISPCTX_CAPITALIZATION_NONE, status);
    // A null formatter_ is the mark by which both methods choose the plain date.
    if (U_FAILURE(status)) formatter_.reset();
}

RelativeDateFormatter::~RelativeDateFormatter() = default;

// From 12:00 to 09:30 the same day, year to day all give 0 and hour gives -2, so the result is two
// hours ago; the remaining half hour is dropped. A negative amount is the past.
std::string RelativeDateFormatter::localizedString(Instant date, Instant relativeTo) const {
    if (!formatter_) return calendar_.formatMediumDateShortTime(date);
    struct Unit {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    UErrorCode status = U_ZERO_ERROR;
    // Whole units from now towards the date; the calendar walks along as each unit is taken.
    auto walker = calendar_.calendarAt(relativeTo);
    int32_t amount = 0;
    // Stays at 0 seconds when the moments are less than a second apart.
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Unit& u : units) {
        const int32_t difference = walker->fieldDifference(toUDate(date), u.field, status);
        if (U_FAILURE(status)) return calendar_.formatMediumDateShortTime(date);
        if (difference != 0) {
            amount = difference;
            unit = u.unit;
            break;
        }
    }
    icu::UnicodeString out;
    formatter_->formatNumeric(static_cast<double>(amount), unit, out, status);
    if (U_FAILURE(status)) return calendar_.formatMediumDateShortTime(date);
    return toUtf8(out);
}

std::string RelativeDateFormatter::localizedDay(Instant date, Instant relativeTo) const {
    if (!formatter_) return calendar_.formatMediumDate(date);
    struct Unit {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
        {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},
        {UCAL_DATE, UDAT_REL_UNIT_DAY},
    };
    UErrorCode status = U_ZERO_ERROR;
    // From the start of today to the start of that day, so the time now does not count.
    auto walker = calendar_.calendarAt(relativeTo);
    auto day = calendar_.calendarAt(date);
    // Both calendars need all four fields cleared: 23:00 today to 01:00 tomorrow is two hours but
    // must count as one day, and a leftover time could make the difference a day short.
    for (auto* cal : {walker.get(), day.get()}) {
        cal->set(UCAL_HOUR_OF_DAY, 0);
        cal->set(UCAL_MINUTE, 0);
        cal->set(UCAL_SECOND, 0);
        cal->set(UCAL_MILLISECOND, 0);
    }
    const UDate target = day->getTime(status);
    int32_t amount = 0;
    // On the same day no unit differs, so 0 days remains and becomes the word for today.
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_DAY;
    for (const Unit& u : units) {
        const int32_t difference = walker->fieldDifference(target, u.field, status);
        if (U_FAILURE(status)) return calendar_.formatMediumDate(date);
        // Nine days ahead stops at the week unit with amount 1; the two days left over aren't
        // shown.
        if (difference != 0) {
            amount = difference;
            unit = u.unit;
            break;
        }
    }
    icu::UnicodeString out;
    // "today", "tomorrow", "yesterday" where the language has a word; numbers further out.
    if (unit == UDAT_REL_UNIT_DAY && amount >= -1 && amount <= 1) formatter_->format(amount, unit, out, status);
    else formatter_->formatNumeric(static_cast<double>(amount), unit, out, status);
    if (U_FAILURE(status)) return calendar_.formatMediumDate(date);
    return toUtf8(out);
}

} // namespace jotwing
