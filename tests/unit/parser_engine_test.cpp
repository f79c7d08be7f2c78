/*
 * Feeds sentences to the text parser at a chosen moment and compares the record it returns with an
 * expected one. A table row holds the sentence, the wall-clock time at which it is said and the
 * expected type, title, body, date and confidence; one parameterised test sets the fake clock,
 * parses and compares. Expected dates stay wall-clock numbers or offsets until the test runs,
 * because turning them into instants needs the calendar that each test creates. The later tests
 * cover what a row cannot express: a clock or zone that changes between calls, direct calls of the
 * extraction functions, the keyword lists and malformed or huge input.
 */
#include "capture/parser_engine.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/settable_calendar_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace jotwing {
namespace {

using test::FakeFoundation;
using test::localTime;
using ::testing::ElementsAre;

// Wall-clock fields without a zone. They become an instant only when localTime combines them with
// a calendar, so the same numbers mean different instants in New York and Tokyo.
struct Local {
    // Months count from 1. The zero defaults let a row stop early: {2026, 3, 5} is the start of 5
    // March, and {2026, 3, 5, 17, 0} is 17:00:00.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Wednesday 4 March 2026, 10:30 in New York; daylight saving starts on Sunday 8 March at 2:00
// and ends on Sunday 1 November at 2:00.
constexpr Local kWednesday{2026, 3, 4, 10, 30};

// The expected date of a row, tagged by kind: local is read for at and day, offset for fromNow,
// and neither for none. A row builds it through the factories, so the tag and the filled member
// cannot disagree.
struct Expected {
    // at and day are compared with the same wall-clock instant; they differ only in the
    // hasTimeOfDay flag the parser must return. A plain "tomorrow" and "tomorrow at midnight"
    // therefore stay distinguishable even though both fall on 0:00 of some day.
    enum class Kind { none, at, day, fromNow } kind = Kind::none;
    Local local{};
    Duration offset{};
    static Expected none() { return {}; }
    // A time of day.
    static Expected at(Local l) { return {Kind::at, l, {}}; }
    // A day without a time of day: its start.
    static Expected day(Local l) { return {Kind::day, l, {}}; }
    // An exact elapsed time from now, not a wall-clock time. The difference shows across daylight
    // saving: "in 24 hours" said on 7 March at 10:30 must be 24 real hours, which the New York
    // clock shows as 11:30 on 8 March.
    static Expected fromNow(Duration d) { return {Kind::fromNow, {}, d}; }
};

// One row of the table, filled by position. Only the last two fields have defaults, so a row that
// needs its own moment must write out the screenshot flag first, as in "false, {2026, 3, 4, 22,
// 0}".
struct ParseCase {
    // Becomes part of the test's name with everything but letters and digits replaced by
    // underscores. GoogleTest rejects duplicates, so two names must still differ after that
    // replacement.
    const char* name;
    std::string text;
    // A reminder keyword, a time keyword or a recognised date makes a row a reminder; "dinner
    // December 24" is one through its date alone, "send the weekly report" through the "week"
    // inside "weekly". A bare time such as "call mom at 5 pm" does not, and stays a note without a
    // date.
    ActionType type;
    // The body minus the date phrase. Not every date word is cut: weekday names stay ("call Ann on
    // friday"), and so does a leading or capitalised "tomorrow". The time of day stays too, so
    // "call mom tomorrow at 5 PM" gives "call mom at 5 PM", and "gym tomorrow morning" gives "gym
    // morning".
    std::string title;
    // The text after the command phrase, with the date phrase kept. "remind me in 2 hours to
    // stretch" has words between "remind me" and "to", so no command phrase matches and the body
    // is the whole sentence, while the title loses "in 2 hours".
    std::string body;
    // For at and day the comparison goes down to the minute of this value with zero seconds; a
    // second written here would not be read.
    Expected date;
    // The rows add up as 0.5, plus 0.3 for a reminder keyword, 0.1 for a time keyword and 0.1 for
    // a date. "Remind me to call mom tomorrow at 5 PM" has all three and gives 1.0; "remind me to
    // file taxes by April 15" has no time keyword and gives 0.9; "in 99999999999999999999 hours"
    // has only the keyword and gives 0.6.
    double confidence;
    // Independent of the type: the row that asks for a screenshot is still a note with confidence
    // 0.5.
    bool screenshot = false;
    // The moment at which the sentence is said. Rows override it to stand just before a clock
    // change, a month end or a year end, or after an hour named in the text has passed.
    Local now = kWednesday;
};

constexpr auto N = ActionType::note;
constexpr auto R = ActionType::reminder;
using E = Expected;
using std::chrono::hours;
using std::chrono::minutes;

// Many rows pin how an hour without am or pm is read. On another day 7 and 9 are morning, 12 is
// noon, and 4:15, 5 and 6 are afternoon or evening. For today the next occurrence counts: at
// 10:30, "11" is 11:00 but "9" is 21:00. At 22:00 both nines have passed, so "today at 9" stays
// 21:00 today, while "remind me to call at 9" names no day and moves to 9:00 tomorrow. A leading
// zero or an hour such as 17 means the 24-hour clock.
const ParseCase kCases[] = {
    {"empty", "", N, "", "", E::none(), 0.5},
    {"only spaces stay untrimmed", "   ", N, "   ", "   ", E::none(), 0.5},
    {"full reminder", "Remind me to call mom tomorrow at 5 PM", R, "call mom at 5 PM", "call mom tomorrow at 5 PM",
     E::at({2026, 3, 5, 17, 0}), 1.0},
    {"time alone is no date", "call mom at 5 pm", N, "call mom at 5 pm", "call mom at 5 pm", E::none(), 0.5},
    {"tonight", "buy milk tonight", R, "buy milk", "buy milk tonight", E::at({2026, 3, 4, 20, 0}), 0.7},
    {"tonight with a bare time is the evening", "buy milk tonight at 9:30", R, "buy milk at 9:30",
     "buy milk tonight at 9:30", E::at({2026, 3, 4, 21, 30}), 0.7},
    {"tonight with a bare hour", "tonight at 9", R, "tonight at 9", "tonight at 9", E::at({2026, 3, 4, 21, 0}), 0.7},
    {"12 am is midnight", "at 12 am today", R, "at 12 am", "at 12 am today", E::at({2026, 3, 4, 0, 0}), 0.7},
    {"12 pm is noon", "at 12 pm today", R, "at 12 pm", "at 12 pm today", E::at({2026, 3, 4, 12, 0}), 0.7},
    {"12:30 am", "at 12:30 am today", R, "at 12:30 am", "at 12:30 am today", E::at({2026, 3, 4, 0, 30}), 0.7},
    {"meridiem without space", "at 5pm tomorrow", R, "at 5pm", "at 5pm tomorrow", E::at({2026, 3, 5, 17, 0}), 0.7},
    {"meridiem with space", "at 5 pm tomorrow", R, "at 5 pm", "at 5 pm tomorrow", E::at({2026, 3, 5, 17, 0}), 0.7},
    {"minutes and meridiem", "at 5:30pm tomorrow", R, "at 5:30pm", "at 5:30pm tomorrow", E::at({2026, 3, 5, 17, 30}),
     0.7},
    {"meridiem with dots", "pick up the kids tomorrow at 5 p.m.", R, "pick up the kids at 5 p.m.",
     "pick up the kids tomorrow at 5 p.m.", E::at({2026, 3, 5, 17, 0}), 0.7},
    {"meridiem with dots and spaces", "call Ann on friday at 8 A. M.", R, "call Ann on friday at 8 A. M.",
     "call Ann on friday at 8 A. M.", E::at({2026, 3, 6, 8, 0}), 0.7},
    {"meridiem without at", "gym sunday 7 am", R, "gym sunday 7 am", "gym sunday 7 am", E::at({2026, 3, 8, 7, 0}),
     0.7},
    {"hour in words with meridiem", "standup tomorrow at nine am", R, "standup at nine am",
     "standup tomorrow at nine am", E::at({2026, 3, 5, 9, 0}), 0.7},
    {"upper case is lowered first", "At 5:00 PM tomorrow", R, "At 5:00 PM", "At 5:00 PM tomorrow",
     E::at({2026, 3, 5, 17, 0}), 0.7},
    {"bare morning hour on another day", "remind me to call the dentist tomorrow at 9", R, "call the dentist at 9",
     "call the dentist tomorrow at 9", E::at({2026, 3, 5, 9, 0}), 1.0},
    {"bare hour 7 on another day", "tomorrow at 7", R, "tomorrow at 7", "tomorrow at 7", E::at({2026, 3, 5, 7, 0}),
     0.7},
    {"bare 12 on another day is noon", "friday at 12", R, "friday at 12", "friday at 12", E::at({2026, 3, 6, 12, 0}),
     0.7},
    {"bare hour 6 on another day is the evening", "tomorrow at 6", R, "tomorrow at 6", "tomorrow at 6",
     E::at({2026, 3, 5, 18, 0}), 0.7},
    {"bare hour and minutes on another day", "tomorrow at 4:15", R, "tomorrow at 4:15", "tomorrow at 4:15",
     E::at({2026, 3, 5, 16, 15}), 0.7},
    {"bare hour today still ahead in the morning", "today at 11", R, "today at 11", "today at 11",
     E::at({2026, 3, 4, 11, 0}), 0.7},
    {"bare hour today passed in the morning", "today at 9", R, "today at 9", "today at 9", E::at({2026, 3, 4, 21, 0}),
     0.7},
    {"bare hour today with both passed", "today at 9", R, "today at 9", "today at 9", E::at({2026, 3, 4, 21, 0}), 0.7,
     false, {2026, 3, 4, 22, 0}},
    {"bare hour with morning", "tomorrow morning at 8", R, "tomorrow morning at 8", "tomorrow morning at 8",
     E::at({2026, 3, 5, 8, 0}), 0.7},
    {"bare hour with in the evening", "tomorrow at 8 in the evening", R, "tomorrow at 8 in the evening",
     "tomorrow at 8 in the evening", E::at({2026, 3, 5, 20, 0}), 0.7},
    {"o'clock", "9 o'clock tomorrow", R, "9 o'clock", "9 o'clock tomorrow", E::at({2026, 3, 5, 9, 0}), 0.7},
    {"a count after at is no hour", "remind me to pay 5 people at 5 tomorrow", R, "pay 5 people at 5",
     "pay 5 people at 5 tomorrow", E::at({2026, 3, 5, 17, 0}), 1.0},
    {"24-hour time", "tomorrow 17:30", R, "tomorrow 17:30", "tomorrow 17:30", E::at({2026, 3, 5, 17, 30}), 0.7},
    {"leading zero is 24-hour", "tomorrow at 09:15", R, "tomorrow at 09:15", "tomorrow at 09:15",
     E::at({2026, 3, 5, 9, 15}), 0.7},
    {"noon", "remind me to send the invoice at noon tomorrow", R, "send the invoice at noon",
     "send the invoice at noon tomorrow", E::at({2026, 3, 5, 12, 0}), 1.0},
    {"12 noon", "lunch at 12 noon tomorrow", R, "lunch at 12 noon", "lunch at 12 noon tomorrow",
     E::at({2026, 3, 5, 12, 0}), 0.7},
    {"midnight ends the day it is said of", "tomorrow at midnight", R, "tomorrow at midnight", "tomorrow at midnight",
     E::at({2026, 3, 6, 0, 0}), 0.7},
    {"keyword and time: later today", "remind me to call the plumber at 11am", R, "call the plumber at 11am",
     "call the plumber at 11am", E::at({2026, 3, 4, 11, 0}), 0.9},
    {"keyword and time: tomorrow once passed", "remind me to call the plumber at 11am", R, "call the plumber at 11am",
     "call the plumber at 11am", E::at({2026, 3, 5, 11, 0}), 0.9, false, {2026, 3, 4, 11, 30}},
    {"keyword and 24-hour time", "remind me to send the invoice at 17:30", R, "send the invoice at 17:30",
     "send the invoice at 17:30", E::at({2026, 3, 4, 17, 30}), 0.9},
    {"keyword and bare hour: the next one ahead", "remind me to call at 9", R, "call at 9", "call at 9",
     E::at({2026, 3, 4, 21, 0}), 0.9},
    {"keyword and bare hour late at night: tomorrow morning", "remind me to call at 9", R, "call at 9", "call at 9",
     E::at({2026, 3, 5, 9, 0}), 0.9, false, {2026, 3, 4, 22, 0}},
    {"keyword and midnight", "remind me to lock up at midnight", R, "lock up at midnight", "lock up at midnight",
     E::at({2026, 3, 5, 0, 0}), 0.9},
    {"keyword and part of the day", "remind me to stretch in the evening", R, "stretch in the evening",
     "stretch in the evening", E::at({2026, 3, 4, 18, 0}), 1.0},
    {"day part", "gym tomorrow morning", R, "gym morning", "gym tomorrow morning", E::at({2026, 3, 5, 9, 0}), 0.7},
    {"tomorrow night", "call tomorrow night", R, "call night", "call tomorrow night", E::at({2026, 3, 5, 20, 0}), 0.7},
    {"this evening is today", "call mom this evening", R, "call mom", "call mom this evening",
     E::at({2026, 3, 4, 18, 0}), 0.7},
    {"leading date word stays in the title", "tomorrow morning", R, "tomorrow morning", "tomorrow morning",
     E::at({2026, 3, 5, 9, 0}), 0.7},
    {"a day alone has no time of day", "remind me to renew the passport tomorrow", R, "renew the passport",
     "renew the passport tomorrow", E::day({2026, 3, 5}), 1.0},
    {"capitalised date word stays in the title", "call Tomorrow", R, "call Tomorrow", "call Tomorrow",
     E::day({2026, 3, 5}), 0.7},
    {"the day after tomorrow", "dentist the day after tomorrow", R, "dentist", "dentist the day after tomorrow",
     E::day({2026, 3, 6}), 0.7},
    {"day after tomorrow at the start leaves the title whole", "day after tomorrow pick up the phone", R,
     "pick up the phone", "day after tomorrow pick up the phone", E::day({2026, 3, 6}), 0.7},
    {"a date takes its preposition with it", "remind me to file taxes by April 15", R, "file taxes",
     "file taxes by April 15", E::day({2026, 4, 15}), 0.9},
    {"weekday later this week", "friday", R, "friday", "friday", E::day({2026, 3, 6}), 0.7},
    {"same weekday means next week", "friday", R, "friday", "friday", E::day({2026, 3, 13}), 0.7, false,
     {2026, 3, 6, 10, 30}},
    {"on a weekday", "call Ann on friday", R, "call Ann on friday", "call Ann on friday", E::day({2026, 3, 6}), 0.7},
    {"next weekday is next week's", "review next friday", R, "review next friday", "review next friday",
     E::day({2026, 3, 13}), 0.7},
    {"next weekday already in next week", "review next monday", R, "review next monday", "review next monday",
     E::day({2026, 3, 9}), 0.7},
    {"next weekday said on a Sunday", "review next monday", R, "review next monday", "review next monday",
     E::day({2026, 3, 9}), 0.7, false, {2026, 3, 8, 10, 30}},
    {"weekday order: monday before sunday", "sunday or monday", R, "sunday or monday", "sunday or monday",
     E::day({2026, 3, 9}), 0.7},
    {"in days keeps the clock time", "remind me to check the oven in 3 days", R, "check the oven",
     "check the oven in 3 days", E::at({2026, 3, 7, 10, 30}), 0.9},
    {"in days across daylight saving keeps the clock time", "check the oven in 3 days", R, "check the oven",
     "check the oven in 3 days", E::at({2026, 3, 10, 10, 30}), 0.6, false, {2026, 3, 7, 10, 30}},
    {"in weeks", "dentist in 2 weeks", R, "dentist", "dentist in 2 weeks", E::at({2026, 3, 18, 10, 30}), 0.7},
    {"in a week, in words", "call in a week", R, "call", "call in a week", E::at({2026, 3, 11, 10, 30}), 0.7},
    {"in days with a time", "in two days at 8 am", R, "in two days at 8 am", "in two days at 8 am",
     E::at({2026, 3, 6, 8, 0}), 0.6},
    {"month and day", "remind me to renew the passport on December 24 at 18:00", R, "renew the passport at 18:00",
     "renew the passport on December 24 at 18:00", E::at({2026, 12, 24, 18, 0}), 0.9},
    {"ISO date", "remind me to renew the passport on 2026-12-24 at 9am", R, "renew the passport at 9am",
     "renew the passport on 2026-12-24 at 9am", E::at({2026, 12, 24, 9, 0}), 0.9},
    {"month and day alone", "dinner December 24", R, "dinner", "dinner December 24", E::day({2026, 12, 24}), 0.6},
    {"day, month and year", "party on 24 December 2027", R, "party", "party on 24 December 2027",
     E::day({2027, 12, 24}), 0.6},
    {"abbreviated month with ordinal and year", "dentist Dec. 24th, 2026 at 3 pm", R, "dentist at 3 pm",
     "dentist Dec. 24th, 2026 at 3 pm", E::at({2026, 12, 24, 15, 0}), 0.6},
    {"a passed month and day is next year's", "taxes March 3", R, "taxes", "taxes March 3", E::day({2027, 3, 3}), 0.6},
    {"today's month and day is today", "taxes March 4", R, "taxes", "taxes March 4", E::day({2026, 3, 4}), 0.6},
    {"a leap day is the next one that exists", "leap day February 29", R, "leap day", "leap day February 29",
     E::day({2028, 2, 29}), 0.6},
    {"a date that does not exist is none", "dentist on 2026-02-30", N, "dentist on 2026-02-30",
     "dentist on 2026-02-30", E::none(), 0.5},
    {"the Nth still ahead this month", "pay rent on the 24th", R, "pay rent", "pay rent on the 24th",
     E::day({2026, 3, 24}), 0.6},
    {"the Nth passed this month", "pay rent on the 3rd", R, "pay rent", "pay rent on the 3rd", E::day({2026, 4, 3}),
     0.6},
    {"the 31st skips short months", "invoice on the 31st", R, "invoice", "invoice on the 31st", E::day({2026, 5, 31}),
     0.6, false, {2026, 4, 2, 9, 0}},
    {"relative hours win over day words", "remind me in 2 hours to stretch", R, "remind me to stretch",
     "remind me in 2 hours to stretch", E::fromNow(hours(2)), 1.0},
    {"relative hours beat tomorrow", "tomorrow in 2 hours", R, "tomorrow", "tomorrow in 2 hours", E::fromNow(hours(2)),
     0.7},
    {"one hour", "in 1 hour", R, "in 1 hour", "in 1 hour", E::fromNow(hours(1)), 0.7},
    {"an hour", "in an hour", R, "in an hour", "in an hour", E::fromNow(hours(1)), 0.7},
    {"hours in words", "stretch in two hours", R, "stretch", "stretch in two hours", E::fromNow(hours(2)), 0.7},
    {"half an hour", "tea in half an hour", R, "tea", "tea in half an hour", E::fromNow(minutes(30)), 0.7},
    {"minutes in compound words", "oven in twenty-five minutes", R, "oven", "oven in twenty-five minutes",
     E::fromNow(minutes(25)), 0.7},
    {"minutes inside a longer word", "within 5 minutes", R, "within 5 minutes", "within 5 minutes",
     E::fromNow(minutes(5)), 0.7},
    {"relative phrase leaves the title", "stretch in 10 minutes", R, "stretch", "stretch in 10 minutes",
     E::fromNow(minutes(10)), 0.7},
    {"command phrase inside a word", "Keynote: slides for Monday", R, "slides for Monday", "slides for Monday",
     E::day({2026, 3, 9}), 0.7},
    {"time pattern inside a word", "what 5 pm today", R, "what 5 pm", "what 5 pm today", E::at({2026, 3, 4, 17, 0}),
     0.7},
    {"all command phrases in turn", "remind me to remember to buy milk", R, "buy milk", "buy milk", E::none(), 0.8},
    {"text before a command phrase goes", "note: remind me to buy milk", R, "buy milk", "buy milk", E::none(), 0.8},
    {"screenshot", "Take a screenshot of this error", N, "Take a screenshot of this error",
     "Take a screenshot of this error", E::none(), 0.5, true},
    {"keyword inside a word", "send the weekly report", R, "send the weekly report", "send the weekly report",
     E::none(), 0.6},
    {"typographic apostrophe", "Don\u2019t forget the milk", N, "Don\u2019t forget the milk",
     "Don\u2019t forget the milk", E::none(), 0.5},
    {"a past time stays in the past", "today at 9 am", R, "today at 9 am", "today at 9 am", E::at({2026, 3, 4, 9, 0}),
     0.7, false, {2026, 3, 4, 12, 0}},
    {"hour beyond the day carries over", "at 25:00 today", R, "at 25:00", "at 25:00 today", E::at({2026, 3, 5, 1, 0}),
     0.7},
    {"overflowing hours are no match", "in 99999999999999999999 hours", R, "in 99999999999999999999 hours",
     "in 99999999999999999999 hours", E::none(), 0.6},
    {"overflowing hours fall back to the day word", "in 99999999999999999999 hours tomorrow", R,
     "in 99999999999999999999 hours", "in 99999999999999999999 hours tomorrow", E::day({2026, 3, 5}), 0.7},
    {"hours beyond the calendar are no match", "in 9999999999999 hours", R, "in 9999999999999 hours",
     "in 9999999999999 hours", E::none(), 0.6},
    {"overflowing hours fall back to minutes", "in 99999999999999999999 hours or in 5 minutes", R,
     "in 99999999999999999999 hours or", "in 99999999999999999999 hours or in 5 minutes",
     E::fromNow(minutes(5)), 0.7},
    {"days beyond the calendar are no match", "in 999999999 days", N, "in 999999999 days", "in 999999999 days",
     E::none(), 0.5},
    {"relative time keeps the seconds", "in 2 hours", R, "in 2 hours", "in 2 hours", E::fromNow(hours(2)), 0.7, false,
     {2026, 3, 4, 10, 30, 45}},
    {"day added across daylight saving keeps wall time", "dentist tomorrow at 5 pm", R, "dentist at 5 pm",
     "dentist tomorrow at 5 pm", E::at({2026, 3, 8, 17, 0}), 0.7, false, {2026, 3, 7, 10, 30}},
    {"a skipped time moves past the jump", "tomorrow at 2:30 am", R, "tomorrow at 2:30 am", "tomorrow at 2:30 am",
     E::at({2026, 3, 8, 3, 0}), 0.7, false, {2026, 3, 7, 10, 30}},
    {"hours across daylight saving are exact", "in 24 hours", R, "in 24 hours", "in 24 hours",
     E::fromNow(hours(24)), 0.7, false, {2026, 3, 7, 10, 30}},
    {"a week across the end of daylight saving keeps the clock time", "review in 1 week", R, "review",
     "review in 1 week", E::at({2026, 11, 3, 9, 0}), 0.7, false, {2026, 10, 27, 9, 0}},
    {"tomorrow across the year end", "remind me to call mom tomorrow", R, "call mom", "call mom tomorrow",
     E::day({2027, 1, 1}), 1.0, false, {2026, 12, 31, 23, 0}},
    {"in days across the year end", "renew in 3 days", R, "renew", "renew in 3 days", E::at({2027, 1, 2, 15, 0}), 0.6,
     false, {2026, 12, 30, 15, 0}},
    {"a January date said in December is next year's", "party January 2", R, "party", "party January 2",
     E::day({2027, 1, 2}), 0.6, false, {2026, 12, 31, 9, 0}},
    {"next weekday across the year end", "review next monday", R, "review next monday", "review next monday",
     E::day({2027, 1, 4}), 0.7, false, {2026, 12, 30, 9, 0}},
    {"keyword and time at the year's last hour", "remind me to toast at 9", R, "toast at 9", "toast at 9",
     E::at({2027, 1, 1, 9, 0}), 0.9, false, {2026, 12, 31, 23, 0}},
    {"lower-casing that grows keeps cuts aligned", "\u0130stanbul: remind me to pack", R, "pack", "pack", E::none(),
     0.8},
    {"lower-casing that grows keeps date cuts aligned", "\u0130stanbul trip on December 24", R, "\u0130stanbul trip",
     "\u0130stanbul trip on December 24", E::day({2026, 12, 24}), 0.6},
    {"horizontal white space is trimmed", "remind me to \u00a0\tcall\u2003", R, "call", "call", E::none(), 0.8},
    {"line breaks are not trimmed", "note: \nbuy milk\n", N, "\nbuy milk\n", "\nbuy milk\n", E::none(), 0.5},
    {"invalid UTF-8 reads as replacement", "remind me to \xff call", R, "\uFFFD call", "\uFFFD call", E::none(), 0.8},
    {"emoji", "\U0001F389 party tomorrow", R, "\U0001F389 party", "\U0001F389 party tomorrow", E::day({2026, 3, 5}),
     0.7},
    {"decimal digits of other scripts", "in \u0662 hours", R, "in \u0662 hours", "in \u0662 hours",
     E::fromNow(hours(2)), 0.7},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. It makes a failing row print its sentence; without it the parameter would print as
// raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Holds no state on purpose: the body builds its own fakes, so a row cannot inherit the clock or
// calendar of the row before it.
class ParseTable : public ::testing::TestWithParam<ParseCase> {};

// Runs once per row. The checks use EXPECT where the rest can still be judged, so one run shows
// all wrong fields of a row, and ASSERT only before a date is dereferenced.
TEST_P(ParseTable, GivesTheRecord) {
    const ParseCase& c = GetParam();
    FakeFoundation f;
    // The same calendar converts the row's moment, serves the parser and converts the expected
    // date. Using a different one for any of the three would shift the results by the offset
    // between zones.
    const Instant now = localTime(f.calendar, c.now.year, c.now.month, c.now.day, c.now.hour, c.now.minute, c.now.second);
    // Must come before parse, which takes the current time from this clock.
    f.time.setNow(now);
    ParserEngine parser(f.clock(), f.calendar);

    const ParsedAction action = parser.parse(c.text);

    EXPECT_EQ(action.type, c.type);
    EXPECT_EQ(action.title, c.title);
    EXPECT_EQ(action.body, c.body);
    EXPECT_EQ(action.needsScreenshot, c.screenshot);
    // Parsing only flags the wish for a screenshot; the path stays empty even in the row where the
    // flag is true.
    EXPECT_FALSE(action.screenshotPath.has_value());
    // Compares within a few units in the last place, since decimal fractions such as 0.1 and 0.3
    // have no exact binary form and a sum of them may miss the literal by a rounding error.
    EXPECT_DOUBLE_EQ(action.confidence, c.confidence);
    // The flag is compared only when there is a date to describe. Relative offsets count as having
    // a time of day: "in 2 hours" must set it, and so must "in 3 days", which keeps the clock time
    // of now.
    if (action.datetime) {
        EXPECT_EQ(action.hasTimeOfDay, c.date.kind != Expected::Kind::day);
    }
    // No default branch, so a kind added to Expected can draw a compiler warning here instead of
    // passing with its date unchecked.
    switch (c.date.kind) {
    case Expected::Kind::none: EXPECT_FALSE(action.datetime.has_value()); break;
    case Expected::Kind::at:
    case Expected::Kind::day: {
        const Local& l = c.date.local;
        // Ends the row when no date was found, since the lines below dereference the optional.
        ASSERT_TRUE(action.datetime.has_value());
        // Compared as text first, so a failure shows two readable wall-clock times rather than two
        // raw instants.
        EXPECT_EQ(f.calendar.format(*action.datetime, "yyyy-MM-dd HH:mm:ss"),
                  f.calendar.format(localTime(f.calendar, l.year, l.month, l.day, l.hour, l.minute), "yyyy-MM-dd HH:mm:ss"));
        // The exact comparison is still needed: the text drops fractions of a second, and in the
        // repeated hour at the end of daylight saving two different instants print the same.
        EXPECT_EQ(*action.datetime, localTime(f.calendar, l.year, l.month, l.day, l.hour, l.minute));
        break;
    }
    case Expected::Kind::fromNow:
        ASSERT_TRUE(action.datetime.has_value());
        // Subtracting now keeps the check free of calendars. In the row said at 10:30:45, "in 2
        // hours" must land on 12:30:45; a result rounded to the minute would be 45 seconds short.
        EXPECT_EQ(*action.datetime - now, c.date.offset);
        break;
    }
}

// Names each test after its row, so a failure can be read and filtered by name instead of by
// index.
INSTANTIATE_TEST_SUITE_P(Parser, ParseTable, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<ParseCase>& param) {
    std::string name;
    // GoogleTest allows only letters, digits and underscores here: "12:30 am" becomes "12_30_am".
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (const char* p = param.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Guards against a parser that reads the time once, when it is constructed, and then keeps
// answering with an old day.
TEST(ParserEngine, ReadsTheClockAtEveryCall) {
    FakeFoundation f;
    // One minute before midnight, so that a small step of the clock changes the date.
    f.time.setNow(localTime(f.calendar, 2026, 3, 4, 23, 59));
    ParserEngine parser(f.clock(), f.calendar);
    // "today" alone gives the start of the day, 0:00 on 4 March, not the current time.
    EXPECT_EQ(parser.extractDateTime("today"), localTime(f.calendar, 2026, 3, 4));
    // 120 seconds take the clock from 23:59 to 00:01 on 5 March; the same parser must now answer
    // with the new day.
    f.time.advance(120);
    EXPECT_EQ(parser.extractDateTime("today"), localTime(f.calendar, 2026, 3, 5));
}

// The day is counted in the zone of the calendar handed to the parser, here deliberately not that
// of the fakes.
TEST(ParserEngine, UsesTheCalendarsZone) {
    FakeFoundation f;
    const CalendarContext tokyo = test::fixedCalendar("Asia/Tokyo");
    // The New York calendar serves only to place the moment on the time line; the parser does not
    // see it.
    f.time.setNow(localTime(f.calendar, 2026, 3, 4, 10, 30)); // 00:30 on 5 March in Tokyo
    ParserEngine parser(f.clock(), tokyo);
    // In Tokyo it is already 5 March, so tomorrow is the 6th. Counting days in New York would give
    // the 5th.
    EXPECT_EQ(parser.extractDateTime("tomorrow at 8 am"), localTime(tokyo, 2026, 3, 6, 8, 0));
}

// The zone is the user's at the moment of each parse: a laptop that travels, or a change made
// with timedatectl, moves "tomorrow" from the next parse on, without a restart.
TEST(ParserEngine, AChangeOfZoneMovesTomorrowFromTheNextParseOn) {
    // The clock stands still for the whole test, so a different answer can only come from the
    // zone.
    FakeFoundation f;
    // Shared with the calendar below, which is how a later setZone reaches a parser that already
    // exists.
    auto settings = std::make_shared<test::SettableCalendarSettings>("America/New_York", "en_US");
    const CalendarContext followed(settings);
    // Two calendars with fixed zones work out the expected instants, so the expectations do not
    // depend on the switchable calendar under test.
    const CalendarContext newYork = test::fixedCalendar("America/New_York");
    const CalendarContext tokyo = test::fixedCalendar("Asia/Tokyo");
    f.time.setNow(localTime(newYork, 2026, 3, 4, 22, 30)); // 12:30 on 5 March in Tokyo
    ParserEngine parser(f.clock(), followed);

    // In New York it is still 4 March, so tomorrow begins at 0:00 on the 5th, New York time.
    EXPECT_EQ(parser.parse("remind me to call mom tomorrow").datetime, localTime(newYork, 2026, 3, 5));
    settings->setZone("Asia/Tokyo");
    // The same instant is 5 March in Tokyo: tomorrow becomes the 6th and begins at Tokyo's
    // midnight, so both the day and the offset must follow the zone.
    EXPECT_EQ(parser.parse("remind me to call mom tomorrow").datetime, localTime(tokyo, 2026, 3, 6));
    // Covers "today" with a time as well: 21:00 in Tokyo on the 5th, although New York's date is
    // still the 4th.
    EXPECT_EQ(parser.parse("call mom today at 9 pm").datetime, localTime(tokyo, 2026, 3, 5, 21, 0));
    // Going back must restore the first answer, which fails if the parser or calendar keeps
    // anything from the Tokyo parses.
    settings->setZone("America/New_York");
    EXPECT_EQ(parser.parse("remind me to call mom tomorrow").datetime, localTime(newYork, 2026, 3, 5));
}

// Calls the extraction directly, with the type given by the caller, to show that the type alone
// decides whether date words leave the title.
TEST(ParserEngine, TitleAndBodyForEachType) {
    FakeFoundation f;
    ParserEngine parser(f.clock(), f.calendar);
    // The command phrase and both spaces after it go. As a note, the title keeps "tomorrow" and
    // equals the body.
    const auto note = parser.extractTitleAndBody("add note  lunch tomorrow", ActionType::note);
    EXPECT_EQ(note.title, "lunch tomorrow");
    EXPECT_EQ(note.body, "lunch tomorrow");
    // As a reminder the title loses "tomorrow" and also "this evening", leaving "lunch"; the body
    // keeps both.
    const auto reminder = parser.extractTitleAndBody("add note  lunch tomorrow this evening", ActionType::reminder);
    EXPECT_EQ(reminder.title, "lunch");
    EXPECT_EQ(reminder.body, "lunch tomorrow this evening");
}

// ElementsAre checks the order as well as the content, so adding, dropping or reordering a keyword
// fails here. These lists feed the type and confidence of the table above, so a change to them can
// move many rows.
TEST(ParserEngine, KeywordListsAreTheFixedOnes) {
    FakeFoundation f;
    ParserEngine parser(f.clock(), f.calendar);
    // "don't" has the plain apostrophe; the row with the typographic one shows that such a text
    // matches nothing and stays a note.
    EXPECT_THAT(parser.reminderKeywords(), ElementsAre("remind", "reminder", "remember", "don't forget", "alert"));
    EXPECT_THAT(parser.timeKeywords(),
                ElementsAre("tomorrow", "today", "tonight", "morning", "afternoon", "evening", "monday", "tuesday",
                            "wednesday", "thursday", "friday", "saturday", "sunday", "hour", "hours", "minute",
                            "minutes", "week", "month"));
    EXPECT_THAT(parser.screenshotKeywords(), ElementsAre("screenshot", "screen shot", "current screen",
                                                         "take a screenshot", "capture screen", "grab screen",
                                                         "screen capture"));
}

// An exception that escapes parse would fail the test, and the bounds on the confidence catch a
// result that is merely nonsensical.
TEST(ParserEngine, NeverFailsOnHostileText) {
    FakeFoundation f;
    ParserEngine parser(f.clock(), f.calendar);
    // 1 << 20 is 1,048,576 letters without a space: one enormous word with nothing to match.
    const std::string megabyte(1 << 20, 'a');
    // The opposite load: command phrases, times and relative dates repeated until the text reaches
    // a mebibyte, each round ending in an accented letter and a right-to-left mark, so that
    // matching and cutting work on multi-byte text throughout.
    const std::string megabyteOfWords = [] {
        std::string s;
        while (s.size() < (1u << 20)) s += "remind me to call at 5 pm in 3 hours \xC3\xA9\xE2\x80\x8F ";
        return s;
    }();
    // The string with the embedded NUL needs its explicit length: 13 characters of "remind me to
    // ", the NUL and the 4 of " nul" make 18. Built from the bare literal, it would end at the
    // NUL.
    const std::string inputs[] = {
        megabyte,
        megabyteOfWords,
        std::string(1000, ' '),
        "\xff\xfe\xfd\xc0\x80\xed\xa0\x80",                 // invalid sequences and a lone surrogate
        "e\xcc\x81\xcc\x81\xcc\x81 tomorrow",                // combining marks
        "\xd8\xaa\xd8\xb0\xd9\x83\xd9\x8a\xd8\xb1 tomorrow", // right-to-left text
        std::string("remind me to \0 nul", 18),
        "\U0001F469\u200D\U0001F4BB\U0001F1E9\U0001F1EA at 5 pm today",
    };
    for (const auto& text : inputs) {
        const ParsedAction action = parser.parse(text);
        // 0.5 is the value with no signal found and 1.0 the value with all of them, so these are
        // the ends of the scale used in the table.
        EXPECT_GE(action.confidence, 0.5);
        EXPECT_LE(action.confidence, 1.0);
    }
    // The title is not shortened, however long the text is.
    EXPECT_EQ(parser.parse(megabyte).title.size(), megabyte.size());
    EXPECT_EQ(parser.parse(megabyte).type, ActionType::note);
}

} // namespace
} // namespace jotwing
