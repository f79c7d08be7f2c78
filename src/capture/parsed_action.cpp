/*
 * Compares parsed actions and words them as one line for the user. Equality settles the plain
 * fields first and normalizes texts only when those agree. The display line starts from the type
 * and hands a reminder's due moment to `dateText`, which tries the nearest wording first: today,
 * tomorrow, a weekday of the same week, then a full date.
 */
#include "capture/parsed_action.h"

#include "platform/calendar_context.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace jotwing {

std::string_view toString(ActionType type) {
    switch (type) {
    case ActionType::note: return "note";
    case ActionType::reminder: return "reminder";
    }
    return "note";
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // Without the normalizer, texts that differ in bytes count as different; identical ones have
    // already returned true.
    if (U_FAILURE(status)) return false;
    // NFD splits composed characters: U+00E9 becomes U+0065 U+0301, so both spellings of that
    // letter end up as the same units.
    const icu::UnicodeString na = nfd->normalize(icu::UnicodeString::fromUTF8(a), status);
    const icu::UnicodeString nb = nfd->normalize(icu::UnicodeString::fromUTF8(b), status);
    return U_SUCCESS(status) && na == nb;
}

bool operator==(const ParsedAction& a, const ParsedAction& b) {
    if (a.type != b.type || a.datetime != b.datetime || a.needsScreenshot != b.needsScreenshot) return false;
    // The dates are equal by now, so both are set or both empty, and testing one is enough;
    // without a date the flag is ignored.
    if (a.datetime && a.hasTimeOfDay != b.hasTimeOfDay) return false;
    if (a.screenshotPath.has_value() != b.screenshotPath.has_value()) return false;
    if (a.screenshotPath && !canonicallyEqual(*a.screenshotPath, *b.screenshotPath)) return false;
    return canonicallyEqual(a.title, b.title) && canonicallyEqual(a.body, b.body);
}

namespace {

// The era is part of the key because UCAL_YEAR counts within an era, so a year number alone can
// recur.
struct DayKey {
    int32_t era, year, month, day;
    bool operator==(const DayKey&) const = default;
};

DayKey dayOf(icu::Calendar& cal) {
    UErrorCode status = U_ZERO_ERROR;
    return {cal.get(UCAL_ERA, status), cal.get(UCAL_YEAR, status), cal.get(UCAL_MONTH, status),
            cal.get(UCAL_DATE, status)};
}

// With a time of day: "Today at 5:00 PM"; a day alone: "Today", "Friday", "Mar 9, 2026".
std::string dateText(const CalendarContext& context, Instant date, bool withTime, Instant now) {
    UErrorCode status = U_ZERO_ERROR;
    auto target = context.calendarAt(date);
    auto today = context.calendarAt(now);
    const DayKey targetDay = dayOf(*target);
    if (targetDay == dayOf(*today)) return withTime ? context.format(date, "'Today at' h:mm a") : "Today";

    // A calendar of its own, since `add` changes it in place and `today` is still needed for the
    // week below. The step carries over month ends: January 31 gives February 1.
    auto tomorrow = context.calendarAt(now);
    tomorrow->add(UCAL_DATE, 1, status);
    if (targetDay == dayOf(*tomorrow)) return withTime ? context.format(date, "'Tomorrow at' h:mm a") : "Tomorrow";

    // Week of the year with its own year, so a week that spans New Year is still one week.
    if (target->get(UCAL_WEEK_OF_YEAR, status) == today->get(UCAL_WEEK_OF_YEAR, status) &&
        target->get(UCAL_YEAR_WOY, status) == today->get(UCAL_YEAR_WOY, status) &&
        target->get(UCAL_ERA, status) == today->get(UCAL_ERA, status)) {
        return context.format(date, withTime ? "EEEE 'at' h:mm a" : "EEEE");
    }
    return withTime ? context.formatMediumDateShortTime(date) : context.formatMediumDate(date);
}

} // namespace

std::string ParsedAction::displayText(const CalendarContext& calendar, Instant now) const {
    std::string text;
    if (type == ActionType::note) {
        text = "Note";
    } else if (!datetime) {
        text = "Reminder";
    } else {
        text = "Reminder: " + dateText(calendar, *datetime, hasTimeOfDay, now);
    }
    if (needsScreenshot) text += " \xF0\x9F\x93\xB8";
    return text;
}

} // namespace jotwing
