/*
 * Checks the short text an action is shown with and what makes two actions equal. The text depends
 * on the calendar's zone and locale and on a "now" passed in by the caller, so the tests fix all
 * of them and do not rely on the machine's clock. A table covers the wording around one fixed
 * Wednesday; single tests cover the turn of the year and changes of zone or locale. The equality
 * tests alter one field of a copy at a time.
 */
#include "capture/parsed_action.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/settable_calendar_settings.h"

#include <gtest/gtest.h>

namespace jotwing {
namespace {

using test::fixedCalendar;
using test::localTime;

struct DisplayCase {
    // Becomes part of the test's name, so it has to be unique and consist of letters, digits and
    // spaces.
    const char* name;
    ActionType type;
    std::optional<std::array<int, 5>> date; // y, m, d, h, min in New York
    bool screenshot;
    std::string expected;
    // Last and with a default, so rows with a time of day, or without a date, can leave it out.
    bool timeOfDay = true;
};

// Must stay above the table: its rows use this string while they are being built, and objects at
// this level in a file are initialised from top to bottom.
const std::string kCamera = " \U0001F4F8";

// Now is Wednesday 4 March 2026 10:30; the en_US week runs Sunday 1 to Saturday 7 March.
const DisplayCase kDisplayCases[] = {
    {"note", ActionType::note, std::nullopt, false, "Note"},
    {"note with screenshot", ActionType::note, std::nullopt, true, "Note" + kCamera},
    {"reminder without date", ActionType::reminder, std::nullopt, false, "Reminder"},
    {"today", ActionType::reminder, std::array{2026, 3, 4, 17, 0}, false, "Reminder: Today at 5:00 PM"},
    {"today with screenshot", ActionType::reminder, std::array{2026, 3, 4, 17, 0}, true,
     "Reminder: Today at 5:00 PM" + kCamera},
    {"earlier today", ActionType::reminder, std::array{2026, 3, 4, 9, 0}, false, "Reminder: Today at 9:00 AM"},
    {"tomorrow", ActionType::reminder, std::array{2026, 3, 5, 0, 0}, false, "Reminder: Tomorrow at 12:00 AM"},
    {"later this week", ActionType::reminder, std::array{2026, 3, 6, 9, 0}, false, "Reminder: Friday at 9:00 AM"},
    {"earlier this week", ActionType::reminder, std::array{2026, 3, 1, 8, 15}, false, "Reminder: Sunday at 8:15 AM"},
    // ICU's medium date and short time for en_US, with its narrow no-break space before PM.
    {"next week", ActionType::reminder, std::array{2026, 3, 9, 14, 0}, false, "Reminder: Mar 9, 2026, 2:00\u202FPM"},
    {"next week with screenshot", ActionType::reminder, std::array{2026, 3, 9, 14, 0}, true,
     "Reminder: Mar 9, 2026, 2:00\u202FPM" + kCamera},
    // A day without a time of day shows the day alone.
    {"day today", ActionType::reminder, std::array{2026, 3, 4, 0, 0}, false, "Reminder: Today", false},
    {"day tomorrow", ActionType::reminder, std::array{2026, 3, 5, 0, 0}, false, "Reminder: Tomorrow", false},
    {"day this week", ActionType::reminder, std::array{2026, 3, 6, 0, 0}, false, "Reminder: Friday", false},
    {"day next week", ActionType::reminder, std::array{2026, 3, 9, 0, 0}, false, "Reminder: Mar 9, 2026", false},
    {"a day with screenshot", ActionType::reminder, std::array{2026, 3, 5, 0, 0}, true, "Reminder: Tomorrow" + kCamera,
     false},
};

class DisplayTable : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTable, ShowsThePillText) {
    const DisplayCase& c = GetParam();
    const CalendarContext calendar = fixedCalendar();
    ParsedAction action;
    action.type = c.type;
    action.needsScreenshot = c.screenshot;
    // Without a date neither field is set, so timeOfDay has no effect in those rows.
    if (c.date) {
        const auto& d = *c.date;
        action.datetime = localTime(calendar, d[0], d[1], d[2], d[3], d[4]);
        action.hasTimeOfDay = c.timeOfDay;
    }
    // Against Wednesday 4 March, the 4th and 5th read Today and Tomorrow, and the 6th its weekday.
    // Sunday the 1st is past but in the same week, so it is a weekday too. Monday the 9th is
    // beyond Saturday the 7th and gets the full date.
    EXPECT_EQ(action.displayText(calendar, localTime(calendar, 2026, 3, 4, 10, 30)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ParsedAction, DisplayTable, ::testing::ValuesIn(kDisplayCases),
                         [](const ::testing::TestParamInfo<DisplayCase>& param) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "today with screenshot" becomes "today_with_screenshot".
                             std::string name = param.param.name;
                             for (auto& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST(ParsedActionDisplay, AWeekAcrossNewYearIsOneWeek) {
    const CalendarContext calendar = fixedCalendar();
    // Now is Tuesday 29 December 2026, in the week from Sunday 27 December to Saturday 2 January.
    // Friday 1 January 2027 lies inside it, although day, month and year all differ.
    ParsedAction action{ActionType::reminder, "t", "b", localTime(calendar, 2027, 1, 1, 9, 0), false, std::nullopt};
    EXPECT_EQ(action.displayText(calendar, localTime(calendar, 2026, 12, 29, 10, 0)), "Reminder: Friday at 9:00 AM");
    // The same weekday a year on is not this week.
    action.datetime = localTime(calendar, 2027, 12, 29, 9, 0);
    // Day and month equal those of now, so a comparison that left out the year would say "Today".
    EXPECT_EQ(action.displayText(calendar, localTime(calendar, 2026, 12, 29, 10, 0)),
              "Reminder: Dec 29, 2027, 9:00\u202FAM");
}

TEST(ParsedActionDisplay, FollowsTheCalendarsZoneAndLocale) {
    const CalendarContext newYork = fixedCalendar();
    const CalendarContext tokyo = fixedCalendar("Asia/Tokyo");
    const Instant now = localTime(newYork, 2026, 3, 4, 10, 30); // 00:30 on Thursday 5 March in Tokyo
    ParsedAction action{ActionType::reminder, "t", "b", localTime(newYork, 2026, 3, 4, 17, 0), false, std::nullopt};
    EXPECT_EQ(action.displayText(newYork, now), "Reminder: Today at 5:00 PM");
    // 17:00 in New York is 22:00 UTC and 07:00 the next morning in Tokyo. Now has moved to 5 March
    // there as well, so the day is still "Today".
    EXPECT_EQ(action.displayText(tokyo, now), "Reminder: Today at 7:00 AM");

    const CalendarContext german = fixedCalendar("Europe/Berlin", "de_DE");
    action.datetime = localTime(german, 2026, 3, 6, 9, 0);
    // The weekday follows the locale, while "Reminder", "at" and the AM/PM clock stay in English.
    EXPECT_EQ(action.displayText(german, localTime(german, 2026, 3, 4, 10, 30)), "Reminder: Freitag at 9:00 AM");
}

TEST(ParsedActionDisplay, FollowsAChangeOfZoneAndLocaleFromTheNextCall) {
    // The test keeps its own handle to the settings, so it can change them under a calendar that
    // already exists.
    auto settings = std::make_shared<test::SettableCalendarSettings>("America/New_York", "en_US");
    const CalendarContext followed(settings);
    const CalendarContext newYork = fixedCalendar();
    const Instant now = localTime(newYork, 2026, 3, 4, 10, 30); // 00:30 on Thursday 5 March in Tokyo
    ParsedAction action{ActionType::reminder, "t", "b", localTime(newYork, 2026, 3, 4, 17, 0), false, std::nullopt};
    EXPECT_EQ(action.displayText(followed, now), "Reminder: Today at 5:00 PM");
    settings->setZone("Asia/Tokyo");
    // Same calendar object, same action, same now: the new zone alone changes the text.
    EXPECT_EQ(action.displayText(followed, now), "Reminder: Today at 7:00 AM");
    settings->setLocale("de_DE");
    action.datetime = localTime(newYork, 2026, 3, 6, 19, 0); // Saturday 09:00 in Tokyo
    EXPECT_EQ(action.displayText(followed, now), "Reminder: Samstag at 9:00 AM");
}

TEST(ParsedActionEquality, ComparesEverythingButConfidence) {
    const CalendarContext calendar = fixedCalendar();
    const ParsedAction base{ActionType::reminder, "caf\u00e9", "body", localTime(calendar, 2026, 3, 4, 17, 0), false,
                            std::nullopt, 0.7};

    ParsedAction other = base;
    other.confidence = 1.0;
    EXPECT_EQ(base, other) << "confidence is not compared";

    other = base;
    // Here é is an e followed by a combining accent instead of one code point, so the bytes differ
    // and a plain string comparison would fail.
    other.title = "cafe\u0301"; // the same text, decomposed
    EXPECT_EQ(base, other) << "texts compare by canonical equivalence";

    other = base;
    // 07:00 on 5 March in Tokyo is 22:00 UTC on the 4th, the same as 17:00 in New York.
    other.datetime = localTime(fixedCalendar("Asia/Tokyo"), 2026, 3, 5, 7, 0); // the same instant
    EXPECT_EQ(base, other);

    // Starts from a new copy of base each time, so a difference can come only from the one field
    // that was changed.
    const auto differs = [&](auto change) {
        ParsedAction o = base;
        change(o);
        return !(o == base);
    };
    EXPECT_TRUE(differs([](ParsedAction& o) { o.screenshotPath = "/tmp/a.png"; }));
    EXPECT_TRUE(differs([](ParsedAction& o) { o.type = ActionType::note; }));
    // Differs from "body" in the capital alone: canonical equivalence does not mean ignoring case.
    EXPECT_TRUE(differs([](ParsedAction& o) { o.body = "Body"; }));
    EXPECT_TRUE(differs([](ParsedAction& o) { o.datetime.reset(); }));
    EXPECT_TRUE(differs([](ParsedAction& o) { o.needsScreenshot = true; }));
}

TEST(ParsedActionEquality, ADayDiffersFromItsMidnight) {
    const CalendarContext calendar = fixedCalendar();
    // No hour or minute is given, so both actions hold the same midnight instant and hasTimeOfDay
    // is all that separates them.
    ParsedAction day{ActionType::reminder, "renew", "renew", localTime(calendar, 2026, 3, 5), false, std::nullopt, 1.0};
    ParsedAction midnight = day;
    midnight.hasTimeOfDay = true;
    day.hasTimeOfDay = false;
    EXPECT_FALSE(day == midnight);
    // The flags still differ, so being equal now shows that they count just where there is a date.
    day.datetime.reset();
    midnight.datetime.reset();
    EXPECT_TRUE(day == midnight) << "without a date there is no time of day to compare";
}

TEST(ParsedActionEquality, CaseNames) {
    // Lower case, unlike the "Note" and "Reminder" of the display text.
    EXPECT_EQ(toString(ActionType::note), "note");
    EXPECT_EQ(toString(ActionType::reminder), "reminder");
}

} // namespace
} // namespace jotwing
