/*
 * Recognises English phrases for dates, times of day and spans in a text already lower-cased and
 * split into tokens, and reports them as plain numbers for a caller to turn into moments. Small
 * matchers take a token index and return a result with the index after it, or nothing, so they
 * chain without shared state. The public functions run them across the tokens, hold the leftmost
 * hit of a kind, and choose between kinds by a fixed preference rather than by position. DayWords
 * positions serve as early gates and must describe the same text as the tokens. titleDaySpans
 * reuses the matchers to produce character ranges.
 */
#include "capture/date_phrases.h"

#include <array>
#include <limits>

#include <unicode/uchar.h>

namespace jotwing {

namespace {

using Kind = PhraseToken::Kind;

// Beyond this distance from the epoch a date is not representable by the calendar.
constexpr std::int64_t kMaxMillis = 8'640'000'000'000'000;
// More days than this ahead is no date anyone means (and keeps the calendar's arithmetic in range).
constexpr std::int64_t kMaxDaysAhead = 1'000'000;

bool isWord(const PhraseTokens& t, std::size_t i) { return i < t.size() && t[i].kind == Kind::word; }
// An index past the end answers false, so matchers can look ahead freely. The limits apply to
// digits as written, which is how a four-digit year is told from a one- or two-digit day.
bool isNumber(const PhraseTokens& t, std::size_t i, int32_t minDigits, int32_t maxDigits) {
    return i < t.size() && t[i].kind == Kind::number && t[i].digits >= minDigits && t[i].digits <= maxDigits;
}

bool isAnyOf(const PhraseTokens& t, std::size_t i, std::initializer_list<std::u16string_view> words) {
    if (!isWord(t, i)) return false;
    const std::u16string_view w = t.text(i);
    for (const auto candidate : words)
        if (w == candidate) return true;
    return false;
}

// The value of a run of decimal digits, or nothing when it overflows.
std::optional<std::int64_t> digitsValue(const icu::UnicodeString& text, int32_t begin, int32_t end) {
    std::int64_t value = 0;
    for (int32_t i = begin; i < end;) {
        const UChar32 c = text.char32At(i);
        // Advances by whole code points, since decimal digits outside the basic plane occupy two
        // UTF-16 units.
        i += U16_LENGTH(c);
        const int32_t d = u_charDigitValue(c);
        if (d < 0) return std::nullopt;
        // Tests before multiplying, so the signed arithmetic cannot overflow. With value
        // 922337203685477580, a next digit of 7 gives exactly the 64-bit maximum and passes, while
        // 8 is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

// The leftmost "in (\d+) <unit>" inside `lower`, as the original pattern finds it: one space
// each side of the digits, anywhere in the text. The digits' span, when there is a match.
std::optional<std::pair<int32_t, int32_t>> digitsBefore(const icu::UnicodeString& lower, int32_t firstIn,
                                                        std::u16string_view unit) {
    const int32_t n = lower.length();
    // A failed candidate only moves the search on to the next "in ", so "in town in 5 minutes"
    // still matches at the second one. `firstIn` must be the index of an "in " or negative.
    for (int32_t at = firstIn; at >= 0; at = lower.indexOf(u"in ", at + 1)) {
        const int32_t begin = at + 3;
        int32_t end = begin;
        while (end < n) {
            const UChar32 c = lower.char32At(end);
            if (!u_isdigit(c)) break;
            end += U16_LENGTH(c);
        }
        // Rejects no digits at all, digits that end the text, and digits without a space directly
        // after them.
        if (end == begin || end >= n || lower[end] != u' ') continue;
        // Compares only as many units as `unit` has, so "minute" also accepts "minutes". For
        // "within 5 minutes", "in " lies at 4 and the result is the span 7 to 8.
        if (lower.compare(end + 1, static_cast<int32_t>(unit.size()), unit.data(), 0,
                          static_cast<int32_t>(unit.size())) == 0)
            return std::make_pair(begin, end);
    }
    return std::nullopt;
}

bool isHourUnit(const PhraseTokens& t, std::size_t i) { return isAnyOf(t, i, {u"hour", u"hours", u"hr", u"hrs"}); }
bool isMinuteUnit(const PhraseTokens& t, std::size_t i) {
    return isAnyOf(t, i, {u"minute", u"minutes", u"min", u"mins"});
}

// "in two hours", "in an hour", "in half an hour": the span and the tokens it covers.
struct WordSpan {
    std::int64_t minutes;
    std::size_t first, next;
};
std::optional<WordSpan> wordSpanAt(const PhraseTokens& t, std::size_t i, bool hours) {
    if (!t.isWord(i, u"in")) return std::nullopt;
    // The half-hour form exists only for hours and covers four tokens, hence `i + 4`.
    if (hours && t.isWord(i + 1, u"half") && t.isWord(i + 2, u"an") && isHourUnit(t, i + 3))
        return WordSpan{30, i, i + 4};
    if (isWord(t, i + 1)) {
        // The unit must directly follow the amount. "in two hours" gives 2 * 60 = 120 minutes, and
        // `next` points past the unit word.
        if (const auto amount = amountAt(t, i + 1); amount && (hours ? isHourUnit(t, amount->next) : isMinuteUnit(t, amount->next)))
            return WordSpan{amount->value * (hours ? 60 : 1), i, amount->next + 1};
    }
    return std::nullopt;
}

std::optional<WordSpan> firstWordSpan(const PhraseTokens& t, bool hours) {
    for (std::size_t i = 0; i < t.size(); ++i)
        if (const auto span = wordSpanAt(t, i, hours)) return span;
    return std::nullopt;
}

// "am", "pm", "a.m.", "p. m.": 'a' or 'p' and the token after it.
std::optional<std::pair<char, std::size_t>> meridiemAt(const PhraseTokens& t, std::size_t i) {
    if (t.isWord(i, u"am")) return std::make_pair('a', i + 1);
    if (t.isWord(i, u"pm")) return std::make_pair('p', i + 1);
    // A lone "a" or "p" counts only with a dot attached and an "m" after it, so the article in "at
    // 5 a friend" is not taken for a meridiem.
    const bool a = t.isWord(i, u"a");
    if ((a || t.isWord(i, u"p")) && t.isMark(i + 1, u'.') && !t[i + 1].spaceBefore && t.isWord(i + 2, u"m")) {
        std::size_t next = i + 3;
        // Takes the closing dot into the phrase when it is attached; "p.m." then covers four
        // tokens and "p.m" three.
        if (t.isMark(next, u'.') && !t[next].spaceBefore) ++next;
        return std::make_pair(a ? 'a' : 'p', next);
    }
    return std::nullopt;
}

// "o'clock", "o’clock", "oclock": the token after it.
std::optional<std::size_t> oClockAt(const PhraseTokens& t, std::size_t i) {
    if (t.isWord(i, u"oclock")) return i + 1;
    if (t.isWord(i, u"o") && (t.isMark(i + 1, u'\'') || t.isMark(i + 1, u'\u2019')) && t.isWord(i + 2, u"clock"))
        return i + 3;
    return std::nullopt;
}

// After "at 5": words that make the number something other than an hour.
bool countsSomething(const PhraseTokens& t, std::size_t i) {
    if (i >= t.size()) return false;
    // A mark counts only when attached to the number. "at 5." at a sentence end stays an hour,
    // because a dot or comma needs a number attached behind it, as in "at 5.5".
    if (t[i].kind == Kind::mark)
        return !t[i].spaceBefore && (t[i].first == u'%' || t[i].first == u'/' || t[i].first == u'-' ||
                                     ((t[i].first == u'.' || t[i].first == u',') && i + 1 < t.size() &&
                                      t[i + 1].kind == Kind::number && !t[i + 1].spaceBefore));
    return isAnyOf(t, i, {u"minute", u"minutes", u"min", u"mins", u"hour", u"hours", u"hr", u"hrs", u"day", u"days",
                          u"week", u"weeks", u"month", u"months", u"year", u"years", u"percent", u"degrees",
                          u"times", u"people", u"st", u"nd", u"rd", u"th"});
}

// After "at five": the word is an hour only where a time can end.
bool endsATime(const PhraseTokens& t, std::size_t i) {
    if (i >= t.size()) return true;
    // A hyphen continues the word, so "at five-thirty" is not read as five o'clock; other marks
    // end the time.
    if (t[i].kind == Kind::mark) return t[i].first != u'-';
    // A short list of accepted followers, because number words are common in ordinary prose: "at
    // one point" fails here, while "at one tomorrow" passes.
    return isAnyOf(t, i, {u"tomorrow", u"today", u"tonight", u"on", u"this", u"next", u"in", u"and", u"to", u"for",
                          u"sharp", u"monday", u"tuesday", u"wednesday", u"thursday", u"friday", u"saturday",
                          u"sunday"});
}

// Zero means no month, including past the end, so callers test the result as a boolean.
int32_t monthAt(const PhraseTokens& t, std::size_t i) { return i < t.size() ? t[i].month : 0; }

bool isOrdinalSuffix(const PhraseTokens& t, std::size_t i) {
    // The suffix must be attached to the number, as in "24th"; a separate word "th" is not taken.
    return i < t.size() && !t[i].spaceBefore && isAnyOf(t, i, {u"st", u"nd", u"rd", u"th"});
}

bool isLeap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A day of the month, 1 to 31, with its ordinal suffix if any: the day and the token after it.
std::optional<std::pair<int32_t, std::size_t>> dayNumberAt(const PhraseTokens& t, std::size_t i) {
    if (!isNumber(t, i, 1, 2) || t[i].value < 1 || t[i].value > 31) return std::nullopt;
    std::size_t next = i + 1;
    if (isOrdinalSuffix(t, next)) ++next;
    return std::make_pair(static_cast<int32_t>(t[i].value), next);
}

// ", 2026" or " 2026": the year and the token after it.
std::optional<std::pair<int32_t, std::size_t>> yearAt(const PhraseTokens& t, std::size_t i) {
    std::size_t j = i;
    if (t.isMark(j, u',')) ++j;
    // Exactly four digits are required, so a following one- or two-digit number, such as an hour,
    // is never read as a year.
    if (!isNumber(t, j, 4, 4) || t[j].value < 1) return std::nullopt;
    // "December 24 2026" but not the hour of "December 24 1830".
    if (t.isMark(j + 1, u':') && !t[j + 1].spaceBefore) return std::nullopt;
    return std::make_pair(static_cast<int32_t>(t[j].value), j + 1);
}

// A date with a month name at token `m`: "December 24", "Dec. 24th, 2026", "24 December",
// "24th of December 2026". The date and the span of tokens it covers.
struct NamedDate {
    int32_t year, month, day;
    std::size_t first, next;
};
std::optional<NamedDate> namedDateAt(const PhraseTokens& t, std::size_t m) {
    const int32_t month = monthAt(t, m);
    if (!month) return std::nullopt;
    std::size_t afterMonth = m + 1;
    // Swallows the dot of an abbreviation such as "dec." or "sept.". After a longer name the dot
    // is left alone, so a sentence end is not crossed to find a day or year.
    if (t.isMark(afterMonth, u'.') && !t[afterMonth].spaceBefore && t.text(m).size() <= 4) ++afterMonth;
    NamedDate date{0, month, 0, m, afterMonth};
    // Day first: "24 December", "24th of December".
    std::size_t before = m;
    if (before > 0 && t.isWord(before - 1, u"of")) --before;
    // Looks back one token for "24 december" and two for "24th december", where the suffix is a
    // token of its own. For "24th of december", `before` is 2, the first try hits "th" and the
    // second finds 24 at token 0.
    for (std::size_t back = 1; back <= 2 && before >= back; ++back) {
        const std::size_t d = before - back;
        const auto day = dayNumberAt(t, d);
        // The day with its suffix must end exactly where the month phrase begins, or the number
        // belongs to something else.
        if (!day || day->second != before) continue;
        date.day = day->first;
        date.first = d;
        if (d > 0 && t.isWord(d - 1, u"the")) date.first = d - 1;
        break;
    }
    if (!date.day) {
        // Month first: "December 24", "Dec 24th". An abbreviation counts only like this.
        const auto day = dayNumberAt(t, afterMonth);
        // A month name with no day on either side is no date, which keeps the verb "may" and the
        // verb "march" out.
        if (!day) return std::nullopt;
        // "May 5 pm" is a time in May's company, not the fifth of May.
        if (meridiemAt(t, day->second) || (t.isMark(day->second, u':') && !t[day->second].spaceBefore)) return std::nullopt;
        date.day = day->first;
        date.next = day->second;
    }
    // Runs for both word orders, because `date.next` already points past the last token used.
    // Without a year the field stays 0.
    if (const auto year = yearAt(t, date.next)) {
        date.year = year->first;
        date.next = year->second;
    }
    return date;
}

// "2026-12-24".
std::optional<NamedDate> isoDateAt(const PhraseTokens& t, std::size_t i) {
    // The last test also proves that token `i + 4` exists, which the indexing below relies on.
    if (!isNumber(t, i, 4, 4) || !t.isMark(i + 1, u'-') || !isNumber(t, i + 2, 1, 2) || !t.isMark(i + 3, u'-') ||
        !isNumber(t, i + 4, 1, 2))
        return std::nullopt;
    // Spaces around the hyphens disqualify the date, so "2026 - 12 - 24" is not matched.
    for (std::size_t k = i + 1; k <= i + 4; ++k)
        if (t[k].spaceBefore) return std::nullopt;
    const auto y = static_cast<int32_t>(t[i].value);
    const auto m = static_cast<int32_t>(t[i + 2].value);
    const auto d = static_cast<int32_t>(t[i + 4].value);
    // The month range is tested before daysInMonth, which indexes a table with it. "2026-02-29"
    // fails here, as 2026 is no leap year and February then has 28 days.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
    return NamedDate{y, m, d, i, i + 5};
}

// "the 24th" not followed by a month.
std::optional<NamedDate> dayOfMonthAt(const PhraseTokens& t, std::size_t i) {
    if (!t.isWord(i, u"the")) return std::nullopt;
    const auto day = dayNumberAt(t, i + 1);
    // For "the 24th" the tokens are i, i + 1 and i + 2, so a suffix puts the next index at i + 3;
    // "the 24" stops at i + 2 and is refused.
    if (!day || day->second != i + 3) return std::nullopt; // the suffix is required
    std::size_t after = day->second;
    if (t.isWord(after, u"of")) ++after;
    // With a month after it, as in "the 24th of december", the phrase is left to namedDateAt,
    // which knows the month too.
    if (monthAt(t, after)) return std::nullopt;
    return NamedDate{0, 0, day->first, i, day->second};
}

// "in 3 days", "in a week", "in 2 months", "3 days from now": days or months from today.
struct CalendarSpan {
    std::int64_t days, months;
    std::size_t first, next;
};
std::optional<CalendarSpan> calendarSpanAt(const PhraseTokens& t, std::size_t i) {
    const bool in = t.isWord(i, u"in");
    const auto amount = amountAt(t, in ? i + 1 : i);
    // Without a leading "in" the amount itself starts the phrase, and "from now" becomes mandatory
    // below; a plain "3 days" is a duration, not a date.
    if (!amount) return std::nullopt;
    std::size_t u = amount->next;
    // Exactly one of these becomes non-zero, and dayPhraseIn picks the kind of phrase from that.
    // Years are counted as 12 months.
    std::int64_t days = 0, months = 0;
    if (isAnyOf(t, u, {u"day", u"days"})) days = 1;
    else if (isAnyOf(t, u, {u"week", u"weeks"})) days = 7;
    else if (isAnyOf(t, u, {u"month", u"months"})) months = 1;
    else if (isAnyOf(t, u, {u"year", u"years"})) months = 12;
    else return std::nullopt;
    std::size_t next = u + 1;
    if (!in) {
        if (!t.isWord(next, u"from") || !t.isWord(next + 1, u"now")) return std::nullopt;
        next += 2;
    }
    // One cap serves all units and is sized for weeks: 142,857 weeks are 999,999 days, just within
    // kMaxDaysAhead. Checking before the multiplication also rules out overflow there.
    if (amount->value > kMaxDaysAhead / 7) return std::nullopt;
    return CalendarSpan{amount->value * days, amount->value * months, i, next};
}

// `number` runs from Sunday 1 to Saturday 7, while the table below starts at Monday to stay
// parallel to DayWords::weekdays, which is read with the same index.
struct Weekday {
    std::u16string_view name;
    int32_t number;
};
// Tried in this order; the first name found decides.
constexpr std::array<Weekday, 7> kWeekdays{{{u"monday", 2},
                                            {u"tuesday", 3},
                                            {u"wednesday", 4},
                                            {u"thursday", 5},
                                            {u"friday", 6},
                                            {u"saturday", 7},
                                            {u"sunday", 1}}};

// Whether "next" and white space end the text just before `at`.
bool nextBefore(const icu::UnicodeString& lower, int32_t at) {
    int32_t i = at;
    while (i > 0 && u_isUWhiteSpace(lower[i - 1])) --i;
    // At least one white space must separate the words. In "next friday", `at` is 5 and `i` ends
    // at 4, leaving just enough room for the four letters.
    if (i == at || i < 4 || lower.compare(i - 4, 4, u"next", 0, 4) != 0) return false;
    // A letter in front means "next" is only the tail of a longer word.
    return i == 4 || !u_isalpha(lower.char32At(i - 5));
}

} // namespace

// `month` must be 1 to 12; it is used as an index without a check.
int32_t daysInMonth(int32_t year, int32_t month) {
    static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeap(year)) return 29;
    return kDays[month - 1];
}

std::optional<Duration> relativeSpanIn(const icu::UnicodeString& lower, const PhraseTokens& tokens,
                                       const DayWords& words, Instant now) {
    struct Unit {
        std::u16string_view word;
        std::int64_t millis;
        bool hours;
    };
    // Hours win over minutes wherever they stand: "in 5 minutes or in 2 hours" gives two hours.
    // For each unit the digit search runs first and the token search second; abbreviations such as
    // "hrs" are known only to the token search.
    for (const Unit unit : {Unit{u"hour", 3'600'000, true}, Unit{u"minute", 60'000, false}}) {
        if (words.in >= 0) {
            if (const auto digits = digitsBefore(lower, words.in, unit.word)) {
                const auto n = digitsValue(lower, digits->first, digits->second);
                // Dividing the limit keeps the product in range; for hours the largest accepted
                // number is 2,400,000,000.
                if (n && *n <= kMaxMillis / unit.millis) {
                    const std::int64_t offset = *n * unit.millis;
                    // The offset is moved to the limit's side, so the addition that might pass the
                    // limit is never carried out.
                    if (now.time_since_epoch().count() <= kMaxMillis - offset) return Duration(offset);
                }
                // Digits that matched but do not fit settle this unit: the word forms are not
                // tried for it, though minutes still follow hours.
                continue;
            }
        }
        if (words.in < 0) continue; // every span in words begins with "in "
        if (const auto span = firstWordSpan(tokens, unit.hours)) return Duration(span->minutes * 60'000);
    }
    return std::nullopt;
}

std::optional<ClockTime> clockTimeIn(const PhraseTokens& t) {
    // The first of each kind, in the order of preference.
    std::optional<ClockTime> withMeridiem, withColon, named, bare;
    // Only an am/pm time ends the scan early, as nothing outranks it; a colon time, a named time
    // or a bare hour must wait for the end.
    for (std::size_t i = 0; i < t.size() && !withMeridiem; ++i) {
        const PhraseToken& tok = t[i];
        int32_t hour = -1;
        bool word = false;
        // Longer numbers, such as years, cannot be hours.
        if (tok.kind == Kind::number && tok.digits <= 2) {
            hour = static_cast<int32_t>(tok.value);
        } else if (tok.kind == Kind::word) {
            if (!named) {
                if (t.isWord(i, u"noon") || t.isWord(i, u"midday")) named = ClockTime{12, 0, ClockTime::Reading::exact};
                else if (t.isWord(i, u"midnight")) named = ClockTime{0, 0, ClockTime::Reading::endOfDay};
            }
            hour = hourWord(tok);
            // Zero from hourWord marks a word that names no hour.
            if (hour == 0) continue;
            word = true;
        } else {
            continue;
        }
        std::size_t j = i + 1;
        int32_t minute = 0;
        bool colon = false;
        // The colon must touch both numbers and two minute digits are needed, so "at 5: 30 people"
        // is not read as 5:30. Number words never take this path.
        if (!word && t.isMark(j, u':') && t.joinedToNext(i) && t.joinedToNext(j) && isNumber(t, j + 1, 2, 2)) {
            minute = static_cast<int32_t>(t[j + 1].value);
            colon = true;
            j += 2;
            // Seconds are dropped.
            if (t.isMark(j, u':') && t.joinedToNext(j - 1) && t.joinedToNext(j) && isNumber(t, j + 1, 2, 2)) j += 2;
        }
        // Looked up after any minutes and seconds, so "5:30:10 pm" is recognised. 5 pm becomes 17,
        // 12 pm stays 12 and 12 am becomes 0.
        if (const auto meridiem = meridiemAt(t, j)) {
            int32_t h = hour;
            if (meridiem->first == 'p' && h < 12) h += 12;
            else if (meridiem->first == 'a' && h == 12) h = 0;
            withMeridiem = ClockTime{h, minute, ClockTime::Reading::exact};
            break;
        }
        // An hour of 1 to 12 written without a leading zero could be morning or evening.
        const bool leadingZero = !word && tok.digits == 2 && u_charDigitValue(tok.first) == 0;
        const auto reading = (hour >= 1 && hour <= 12 && !leadingZero) ? ClockTime::Reading::ambiguous
                                                                        : ClockTime::Reading::exact;
        if (colon) {
            if (!withColon) withColon = ClockTime{hour, minute, reading};
            // Leaves before the bare-hour rules, so the hour of "at 9:30" is not also recorded as
            // a plain 9.
            continue;
        }
        if (bare || hour > 24) continue;
        // "9 o'clock" needs no "at". Otherwise "at" must stand directly before the hour, and the
        // word after it is judged more strictly for number words than for digits.
        if (const auto after = oClockAt(t, j)) {
            bare = ClockTime{hour, 0, reading};
        } else if (i > 0 && t.isWord(i - 1, u"at") && (word ? endsATime(t, j) : !countsSomething(t, j))) {
            bare = ClockTime{hour, 0, reading};
        }
    }
    // Preference outranks position: "at 9, or 17:30" yields 17:30.
    if (withMeridiem) return withMeridiem;
    if (withColon) return withColon;
    if (named) return named;
    return bare;
}

DayPart dayPartIn(const DayWords& words, const PhraseTokens& tokens) {
    if (words.morning >= 0) return DayPart::morning;
    if (words.afternoon >= 0) return DayPart::afternoon;
    if (words.evening >= 0) return DayPart::evening;
    // The position may come from inside "tonight", so it only says that a search is worthwhile;
    // the whole token "night" decides.
    if (words.night >= 0)
        for (std::size_t i = 0; i < tokens.size(); ++i)
            if (tokens.isWord(i, u"night")) return DayPart::night;
    return DayPart::none;
}

// Yields 0 for `none`, which is also a valid hour, so a caller has to test for `none` itself.
int32_t dayPartHour(DayPart part) {
    switch (part) {
    case DayPart::morning: return 9;
    case DayPart::afternoon: return 14;
    case DayPart::evening: return 18;
    case DayPart::night: return 20;
    case DayPart::none: break;
    }
    return 0;
}

std::optional<DayPhrase> dayPhraseIn(const icu::UnicodeString& lower, const PhraseTokens& t, const DayWords& words) {
    using K = DayPhrase::Kind;
    if (words.tomorrow >= 0) {
        // The position is only a gate; the three words must also be adjacent tokens before two
        // days are reported. Writing `i + 2 < t.size()` avoids unsigned wrap-around on short
        // texts.
        if (words.dayAfterTomorrow >= 0)
            for (std::size_t i = 0; i + 2 < t.size(); ++i)
                if (t.isWord(i, u"day") && t.isWord(i + 1, u"after") && t.isWord(i + 2, u"tomorrow"))
                    return DayPhrase{K::daysAhead, 2};
        return DayPhrase{K::daysAhead, 1};
    }
    if (words.tonight >= 0) return DayPhrase{K::tonight};
    if (words.today >= 0) return DayPhrase{K::today};

    // Each slot holds the leftmost phrase of its kind. All are gathered in one pass and ranked
    // afterwards, so "in 2 weeks" beats a date written earlier in the text.
    std::optional<DayPhrase> span, iso, named, ofMonth;
    bool thisDayPart = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const PhraseToken& tok = t[i];
        // Skips tokens that cannot start or anchor a phrase. A day-first date is anchored at its
        // month, from which namedDateAt looks back to the number.
        if (tok.kind == Kind::mark ||
            (tok.kind == Kind::word && !tok.numberWord && !tok.month && !isAnyOf(t, i, {u"in", u"the", u"this"})))
            continue;
        if (t[i].kind == Kind::word) {
            if (t.isWord(i, u"this") && isAnyOf(t, i + 1, {u"morning", u"afternoon", u"evening", u"night"}))
                thisDayPart = true;
            if (!named) {
                if (const auto d = namedDateAt(t, i)) named = DayPhrase{K::date, 0, d->year, d->month, d->day};
            }
            if (!ofMonth) {
                if (const auto d = dayOfMonthAt(t, i)) ofMonth = DayPhrase{K::dayOfMonth, 0, 0, 0, d->day};
            }
        } else if (t[i].kind == Kind::number && !iso) {
            if (const auto d = isoDateAt(t, i)) iso = DayPhrase{K::date, 0, d->year, d->month, d->day};
        }
        if (!span) {
            // "in 2 weeks" becomes 14 days and "in a year" 12 months.
            if (const auto s = calendarSpanAt(t, i))
                span = s->months ? DayPhrase{K::monthsFromNow, s->months} : DayPhrase{K::daysFromNow, s->days};
        }
    }
    if (thisDayPart) return DayPhrase{K::today};
    if (span) return span;
    if (iso) return iso;
    if (named) return named;
    if (ofMonth) return ofMonth;

    // Weekdays come last, so "friday, december 24" is taken as the date. Among several names the
    // table order decides: "friday or monday" gives Monday.
    for (std::size_t i = 0; i < kWeekdays.size(); ++i) {
        const int32_t at = words.weekdays[i];
        if (at < 0) continue;
        return DayPhrase{nextBefore(lower, at) ? K::nextWeekday : K::weekday, kWeekdays[i].number};
    }
    return std::nullopt;
}

std::vector<std::pair<int32_t, int32_t>> titleDaySpans(const PhraseTokens& t) {
    std::vector<std::pair<int32_t, int32_t>> spans;
    std::size_t i = 0;
    while (i < t.size()) {
        const PhraseToken& tok = t[i];
        // "day" is let through here, unlike in dayPhraseIn, because "day after tomorrow" may occur
        // without "the".
        if (tok.kind == Kind::mark || (tok.kind == Kind::word && !tok.numberWord && !tok.month &&
                                       !isAnyOf(t, i, {u"in", u"the", u"day"}))) {
            ++i;
            continue;
        }
        std::optional<std::pair<std::size_t, std::size_t>> found; // first token, token after
        // The form with "the" is tried first so that the article is removed along with the rest.
        if (t.isWord(i, u"the") && t.isWord(i + 1, u"day") && t.isWord(i + 2, u"after") && t.isWord(i + 3, u"tomorrow"))
            found = std::make_pair(i, i + 4);
        else if (t.isWord(i, u"day") && t.isWord(i + 1, u"after") && t.isWord(i + 2, u"tomorrow"))
            found = std::make_pair(i, i + 3);
        else if (const auto s = calendarSpanAt(t, i))
            found = std::make_pair(s->first, s->next);
        else if (const auto h = wordSpanAt(t, i, true))
            found = std::make_pair(h->first, h->next);
        else if (const auto m = wordSpanAt(t, i, false))
            found = std::make_pair(m->first, m->next);
        else if (const auto d = isoDateAt(t, i))
            found = std::make_pair(d->first, d->next);
        else if (const auto o = dayOfMonthAt(t, i))
            found = std::make_pair(o->first, o->next);
        else if (monthAt(t, i)) {
            // The match may begin before `i`, since a day can precede its month.
            if (const auto n = namedDateAt(t, i)) found = std::make_pair(n->first, n->next);
        }
        if (!found) {
            ++i;
            continue;
        }
        auto [first, next] = *found;
        // Widens the span so that no dangling preposition remains. "call mum on 24 december" gives
        // the span 8 to 23 and leaves "call mum".
        if (first > 0 && isAnyOf(t, first - 1, {u"on", u"by", u"before"})) --first;
        if (first == 0 && t.isWord(0, u"day") && t.isWord(1, u"after")) {
            // Kept at the start, "tomorrow" would still go, and leave "day after" behind.
            if (spans.empty()) spans.emplace_back(0, t[next - 1].end);
        } else if (first > 0 && t[first].spaceBefore) {
            // A phrase at the very start, or glued to what precedes it, stays.
            const int32_t begin = t[first - 1].end;
            // Looking back from a month can reach into an earlier span. In "pay may 5 june" the
            // first span is 3 to 9; "5 june" would begin at 7 and is dropped, keeping the spans
            // disjoint.
            if (spans.empty() || spans.back().second <= begin) spans.emplace_back(begin, t[next - 1].end);
        }
        // Resumes after the phrase even when it was kept, so its inner tokens are not matched
        // again; `next` is always beyond `i`, so the loop advances.
        i = next;
    }
    return spans;
}

} // namespace jotwing
