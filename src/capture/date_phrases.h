#pragma once

#include "base/time.h"
#include "capture/phrase_tokens.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

namespace jotwing {

// The phrases of a lower-cased English text that name a due moment, found without a calendar:
// the parser turns them into dates.

// Where the fixed words of the day rules first occur in the lower-cased text, -1 where they do
// not: found by the parser's one pass over the text.
struct DayWords {
    int32_t tomorrow = -1, tonight = -1, today = -1, dayAfterTomorrow = -1, in = -1;
    int32_t morning = -1, afternoon = -1, evening = -1, night = -1;
    std::array<int32_t, 7> weekdays{-1, -1, -1, -1, -1, -1, -1}; // monday … sunday
};

// "in 2 hours", "in 5 minutes", "in an hour", "in half an hour": an exact span from now. Digits
// are found anywhere, also inside a word ("within 5 minutes"); the hours are tried first.
// No span when the digits overflow or the moment would lie beyond the calendar's range.
std::optional<Duration> relativeSpanIn(const icu::UnicodeString& lower, const PhraseTokens& tokens,
                                       const DayWords& words, Instant now);

// A time of day.
struct ClockTime {
    enum class Reading : std::uint8_t {
        exact,     // as written: with am/pm, 24-hour, or noon
        ambiguous, // an hour of 1 to 12 with neither am nor pm: morning or evening
        endOfDay,  // midnight: the end of the day it is said of
    };
    int32_t hour;
    int32_t minute;
    Reading reading;
};
// The time the text states, by the first kind that occurs: with am/pm ("5 pm", "5:30pm",
// "5 p.m.", "five pm"), 24-hour or h:mm ("17:30", "at 9:30"), "noon"/"midday"/"midnight", then a
// bare hour ("at 9", "9 o'clock"). The leftmost of that kind counts.
std::optional<ClockTime> clockTimeIn(const PhraseTokens& tokens);

enum class DayPart : std::uint8_t { none, morning, afternoon, evening, night };
// The first of "morning", "afternoon", "evening" that occurs (inside words too), else the word
// "night".
DayPart dayPartIn(const DayWords& words, const PhraseTokens& tokens);
int32_t dayPartHour(DayPart part);

// The day the text names.
struct DayPhrase {
    enum class Kind : std::uint8_t {
        today,       // "today", "this morning/afternoon/evening"
        tonight,     // "tonight"
        daysAhead,   // "tomorrow" (1), "the day after tomorrow" (2)
        daysFromNow, // "in 3 days", "in 2 weeks": the clock time kept
        monthsFromNow,
        date,        // "December 24", "24 Dec 2026", "2026-12-24"; year 0 when none is written
        dayOfMonth,  // "the 24th"
        weekday,     // "friday", "on friday", "this friday"
        nextWeekday, // "next friday": the friday of next week
    };
    Kind kind;
    std::int64_t amount = 0; // days or months; the weekday (Sunday 1 … Saturday 7)
    int32_t year = 0;
    int32_t month = 0; // 1-12
    int32_t day = 0;
};
// By the first rule that applies: "the day after tomorrow", "tomorrow", "tonight", "today",
// "this morning/afternoon/evening/night", "in N days/weeks/months", an ISO date, a month and a
// day, "the Nth", a weekday.
std::optional<DayPhrase> dayPhraseIn(const icu::UnicodeString& lower, const PhraseTokens& tokens,
                                     const DayWords& words);

// Where the phrases that a reminder's title loses lie in the lower-cased text: each span starts
// at the white space before the phrase (a phrase at the very start stays, but for "day after
// tomorrow") and takes a preceding "on", "by" or "before" with it. Covers "the day after tomorrow", "in N days/weeks/months", "in two hours", "in
// an hour", "in half an hour", dates and "the Nth"; not the literal phrases the title always
// loses (" tomorrow", " in 2 hours", …). In text order, not overlapping.
std::vector<std::pair<int32_t, int32_t>> titleDaySpans(const PhraseTokens& tokens);

// Days of a Gregorian month (1-12) in a year.
int32_t daysInMonth(int32_t year, int32_t month);

} // namespace jotwing
