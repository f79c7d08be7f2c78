#include "capture/parser_engine.h"
#include "support/fake_foundation.h"
#include "support/settable_calendar_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace jotwing {
namespace {

using test::FakeFoundation;
using test::localTime;
using ::testing::ElementsAre;

struct Local {
    int year, month, day, hour, minute, second = 0;
};

// Wednesday 4 March 2026, 10:30 in New York; daylight saving starts on Sunday 8 March.
constexpr Local kWednesday{2026, 3, 4, 10, 30};

struct Expected {
    enum class Kind { none, at, fromNow } kind = Kind::none;
    Local local{};
    Duration offset{};
    static Expected none() { return {}; }
    static Expected at(Local l) { return {Kind::at, l, {}}; }
    static Expected fromNow(Duration d) { return {Kind::fromNow, {}, d}; }
};

struct ParseCase {
    const char* name;
    std::string text;
    ActionType type;
    std::string title;
    std::string body;
    Expected date;
    double confidence;
    bool screenshot = false;
    Local now = kWednesday;
};

constexpr auto N = ActionType::note;
constexpr auto R = ActionType::reminder;
using E = Expected;
using std::chrono::hours;
using std::chrono::minutes;

const ParseCase kCases[] = {
    {"empty", "", N, "", "", E::none(), 0.5},
    {"only spaces stay untrimmed", "   ", N, "   ", "   ", E::none(), 0.5},
    {"full reminder", "Remind me to call mom tomorrow at 5 PM", R, "call mom at 5 PM", "call mom tomorrow at 5 PM",
     E::at({2026, 3, 5, 17, 0}), 1.0},
    {"time alone is no date", "call mom at 5 pm", N, "call mom at 5 pm", "call mom at 5 pm", E::none(), 0.5},
    {"tonight", "buy milk tonight", R, "buy milk", "buy milk tonight", E::at({2026, 3, 4, 20, 0}), 0.7},
    {"tonight with time, no meridiem", "buy milk tonight at 9:30", R, "buy milk at 9:30", "buy milk tonight at 9:30",
     E::at({2026, 3, 4, 9, 30}), 0.7},
    {"12 am is midnight", "at 12 am today", R, "at 12 am", "at 12 am today", E::at({2026, 3, 4, 0, 0}), 0.7},
    {"12 pm is noon", "at 12 pm today", R, "at 12 pm", "at 12 pm today", E::at({2026, 3, 4, 12, 0}), 0.7},
    {"12:30 am", "at 12:30 am today", R, "at 12:30 am", "at 12:30 am today", E::at({2026, 3, 4, 0, 30}), 0.7},
    {"meridiem without space", "at 5pm tomorrow", R, "at 5pm", "at 5pm tomorrow", E::at({2026, 3, 5, 17, 0}), 0.7},
    {"meridiem with space", "at 5 pm tomorrow", R, "at 5 pm", "at 5 pm tomorrow", E::at({2026, 3, 5, 17, 0}), 0.7},
    {"minutes and meridiem", "at 5:30pm tomorrow", R, "at 5:30pm", "at 5:30pm tomorrow", E::at({2026, 3, 5, 17, 30}),
     0.7},
    {"dotted meridiem matches nothing", "at 5 p.m. tomorrow", R, "at 5 p.m.", "at 5 p.m. tomorrow",
     E::at({2026, 3, 5, 0, 0}), 0.7},
    {"upper case is lowered first", "At 5:00 PM tomorrow", R, "At 5:00 PM", "At 5:00 PM tomorrow",
     E::at({2026, 3, 5, 17, 0}), 0.7},
    {"bare hour matches nothing", "tomorrow at 9", R, "tomorrow at 9", "tomorrow at 9", E::at({2026, 3, 5, 0, 0}), 0.7},
    {"day part", "gym tomorrow morning", R, "gym morning", "gym tomorrow morning", E::at({2026, 3, 5, 9, 0}), 0.7},
    {"leading date word stays in the title", "tomorrow morning", R, "tomorrow morning", "tomorrow morning",
     E::at({2026, 3, 5, 9, 0}), 0.7},
    {"capitalised date word stays in the title", "call Tomorrow", R, "call Tomorrow", "call Tomorrow",
     E::at({2026, 3, 5, 0, 0}), 0.7},
    {"weekday later this week", "friday", R, "friday", "friday", E::at({2026, 3, 6, 0, 0}), 0.7},
    {"same weekday means next week", "friday", R, "friday", "friday", E::at({2026, 3, 13, 0, 0}), 0.7, false,
     {2026, 3, 6, 10, 30}},
    {"weekday order: monday before sunday", "sunday or monday", R, "sunday or monday", "sunday or monday",
     E::at({2026, 3, 9, 0, 0}), 0.7},
    {"relative hours win over day words", "remind me in 2 hours to stretch", R, "remind me to stretch",
     "remind me in 2 hours to stretch", E::fromNow(hours(2)), 1.0},
    {"relative hours beat tomorrow", "tomorrow in 2 hours", R, "tomorrow", "tomorrow in 2 hours", E::fromNow(hours(2)),
     0.7},
    {"one hour", "in 1 hour", R, "in 1 hour", "in 1 hour", E::fromNow(hours(1)), 0.7},
    {"an hour is no number", "in an hour", R, "in an hour", "in an hour", E::none(), 0.6},
    {"minutes inside a longer word", "within 5 minutes", R, "within 5 minutes", "within 5 minutes",
     E::fromNow(minutes(5)), 0.7},
    {"relative phrase leaves the title", "stretch in 10 minutes", R, "stretch", "stretch in 10 minutes",
     E::fromNow(minutes(10)), 0.7},
    {"command phrase inside a word", "Keynote: slides for Monday", R, "slides for Monday", "slides for Monday",
     E::at({2026, 3, 9, 0, 0}), 0.7},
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
     "in 99999999999999999999 hours", "in 99999999999999999999 hours tomorrow", E::at({2026, 3, 5, 0, 0}), 0.7},
    {"hours beyond the calendar are no match", "in 9999999999999 hours", R, "in 9999999999999 hours",
     "in 9999999999999 hours", E::none(), 0.6},
    {"overflowing hours fall back to minutes", "in 99999999999999999999 hours or in 5 minutes", R,
     "in 99999999999999999999 hours or", "in 99999999999999999999 hours or in 5 minutes",
     E::fromNow(minutes(5)), 0.7},
    {"relative time keeps the seconds", "in 2 hours", R, "in 2 hours", "in 2 hours", E::fromNow(hours(2)), 0.7, false,
     {2026, 3, 4, 10, 30, 45}},
    {"day added across daylight saving keeps wall time", "dentist tomorrow at 5 pm", R, "dentist at 5 pm",
     "dentist tomorrow at 5 pm", E::at({2026, 3, 8, 17, 0}), 0.7, false, {2026, 3, 7, 10, 30}},
    {"hours across daylight saving are exact", "in 24 hours", R, "in 24 hours", "in 24 hours",
     E::fromNow(hours(24)), 0.7, false, {2026, 3, 7, 10, 30}},
    {"lower-casing that grows keeps cuts aligned", "\u0130stanbul: remind me to pack", R, "pack", "pack", E::none(),
     0.8},
    {"horizontal white space is trimmed", "remind me to \u00a0\tcall\u2003", R, "call", "call", E::none(), 0.8},
    {"line breaks are not trimmed", "note: \nbuy milk\n", N, "\nbuy milk\n", "\nbuy milk\n", E::none(), 0.5},
    {"invalid UTF-8 reads as replacement", "remind me to \xff call", R, "\uFFFD call", "\uFFFD call", E::none(), 0.8},
    {"emoji", "\U0001F389 party tomorrow", R, "\U0001F389 party", "\U0001F389 party tomorrow",
     E::at({2026, 3, 5, 0, 0}), 0.7},
    {"decimal digits of other scripts", "in \u0662 hours", R, "in \u0662 hours", "in \u0662 hours",
     E::fromNow(hours(2)), 0.7},
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesTheRecord) {
    const ParseCase& c = GetParam();
    FakeFoundation f;
    const Instant now = localTime(f.calendar, c.now.year, c.now.month, c.now.day, c.now.hour, c.now.minute, c.now.second);
    f.time.setNow(now);
    ParserEngine parser(f.clock(), f.calendar);

    const ParsedAction action = parser.parse(c.text);

    EXPECT_EQ(action.type, c.type);
    EXPECT_EQ(action.title, c.title);
    EXPECT_EQ(action.body, c.body);
    EXPECT_EQ(action.needsScreenshot, c.screenshot);
    EXPECT_FALSE(action.screenshotPath.has_value());
    EXPECT_DOUBLE_EQ(action.confidence, c.confidence);
    switch (c.date.kind) {
    case Expected::Kind::none: EXPECT_FALSE(action.datetime.has_value()); break;
    case Expected::Kind::at: {
        const Local& l = c.date.local;
        ASSERT_TRUE(action.datetime.has_value());
        EXPECT_EQ(f.calendar.format(*action.datetime, "yyyy-MM-dd HH:mm:ss"),
                  f.calendar.format(localTime(f.calendar, l.year, l.month, l.day, l.hour, l.minute), "yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(*action.datetime, localTime(f.calendar, l.year, l.month, l.day, l.hour, l.minute));
        break;
    }
    case Expected::Kind::fromNow:
        ASSERT_TRUE(action.datetime.has_value());
        EXPECT_EQ(*action.datetime - now, c.date.offset);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Parser, ParseTable, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<ParseCase>& param) {
    std::string name;
    for (const char* p = param.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(ParserEngine, ReadsTheClockAtEveryCall) {
    FakeFoundation f;
    f.time.setNow(localTime(f.calendar, 2026, 3, 4, 23, 59));
    ParserEngine parser(f.clock(), f.calendar);
    EXPECT_EQ(parser.extractDateTime("today"), localTime(f.calendar, 2026, 3, 4));
    f.time.advance(120);
    EXPECT_EQ(parser.extractDateTime("today"), localTime(f.calendar, 2026, 3, 5));
}

TEST(ParserEngine, UsesTheCalendarsZone) {
    FakeFoundation f;
    const CalendarContext tokyo = test::fixedCalendar("Asia/Tokyo");
    f.time.setNow(localTime(f.calendar, 2026, 3, 4, 10, 30)); // 00:30 on 5 March in Tokyo
    ParserEngine parser(f.clock(), tokyo);
    EXPECT_EQ(parser.extractDateTime("tomorrow at 8 am"), localTime(tokyo, 2026, 3, 6, 8, 0));
}

// The zone is the user's at the moment of each parse: a laptop that travels, or a change made
// with timedatectl, moves "tomorrow" from the next parse on, without a restart.
TEST(ParserEngine, AChangeOfZoneMovesTomorrowFromTheNextParseOn) {
    FakeFoundation f;
    auto settings = std::make_shared<test::SettableCalendarSettings>("America/New_York", "en_US");
    const CalendarContext followed(settings);
    const CalendarContext newYork = test::fixedCalendar("America/New_York");
    const CalendarContext tokyo = test::fixedCalendar("Asia/Tokyo");
    f.time.setNow(localTime(newYork, 2026, 3, 4, 22, 30)); // 12:30 on 5 March in Tokyo
    ParserEngine parser(f.clock(), followed);

    EXPECT_EQ(parser.parse("remind me to call mom tomorrow").datetime, localTime(newYork, 2026, 3, 5));
    settings->setZone("Asia/Tokyo");
    EXPECT_EQ(parser.parse("remind me to call mom tomorrow").datetime, localTime(tokyo, 2026, 3, 6));
    EXPECT_EQ(parser.parse("call mom today at 9 pm").datetime, localTime(tokyo, 2026, 3, 5, 21, 0));
    settings->setZone("America/New_York");
    EXPECT_EQ(parser.parse("remind me to call mom tomorrow").datetime, localTime(newYork, 2026, 3, 5));
}

TEST(ParserEngine, TitleAndBodyForEachType) {
    FakeFoundation f;
    ParserEngine parser(f.clock(), f.calendar);
    const auto note = parser.extractTitleAndBody("add note  lunch tomorrow", ActionType::note);
    EXPECT_EQ(note.title, "lunch tomorrow");
    EXPECT_EQ(note.body, "lunch tomorrow");
    const auto reminder = parser.extractTitleAndBody("add note  lunch tomorrow this evening", ActionType::reminder);
    EXPECT_EQ(reminder.title, "lunch");
    EXPECT_EQ(reminder.body, "lunch tomorrow this evening");
}

TEST(ParserEngine, KeywordListsAreTheFixedOnes) {
    FakeFoundation f;
    ParserEngine parser(f.clock(), f.calendar);
    EXPECT_THAT(parser.reminderKeywords(), ElementsAre("remind", "reminder", "remember", "don't forget", "alert"));
    EXPECT_THAT(parser.timeKeywords(),
                ElementsAre("tomorrow", "today", "tonight", "morning", "afternoon", "evening", "monday", "tuesday",
                            "wednesday", "thursday", "friday", "saturday", "sunday", "hour", "hours", "minute",
                            "minutes", "week", "month"));
    EXPECT_THAT(parser.screenshotKeywords(), ElementsAre("screenshot", "screen shot", "current screen",
                                                         "take a screenshot", "capture screen", "grab screen",
                                                         "screen capture"));
}

TEST(ParserEngine, NeverFailsOnHostileText) {
    FakeFoundation f;
    ParserEngine parser(f.clock(), f.calendar);
    const std::string megabyte(1 << 20, 'a');
    const std::string megabyteOfWords = [] {
        std::string s;
        while (s.size() < (1u << 20)) s += "remind me to call at 5 pm in 3 hours \xC3\xA9\xE2\x80\x8F ";
        return s;
    }();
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
        EXPECT_GE(action.confidence, 0.5);
        EXPECT_LE(action.confidence, 1.0);
    }
    EXPECT_EQ(parser.parse(megabyte).title.size(), megabyte.size());
    EXPECT_EQ(parser.parse(megabyte).type, ActionType::note);
}

} // namespace
} // namespace jotwing
