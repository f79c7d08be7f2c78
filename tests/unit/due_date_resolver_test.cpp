/*
 * Checks the conversion of due-date components, a wall-clock date with an optional time of day,
 * into an instant in a calendar's zone. Fixed cases cover several zones, a leap day and clock
 * changes, a year of hourly instants goes through the reminder engine's components and back, and
 * wall-clock minutes are compared with a resolver working in UTC. The hour given to the resolver
 * counts for components that have no time of day.
 */
#include "stores/due_date_resolver.h"
#include "stores/reminder_engine.h"
#include "support/fakes/fake_foundation.h"
#include "support/fakes/fake_reminder_store.h"

#include <gtest/gtest.h>

namespace jotwing::test {
namespace {

struct ResolveCase {
    const char* name;
    const char* zone;
    DueDateComponents components;
    // Written in UTC so that the offset used is visible: 17:00 in New York is 22:00 in November,
    // five hours behind, while 09:30 in July is 13:30, four hours behind.
    const char* expectedUTC;
};

class DueDateResolution : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(DueDateResolution, NamesTheMomentInTheUsersZone) {
    const auto& c = GetParam();
    const auto calendar = fixedCalendar(c.zone);
    // The 9 has no effect in these cases, since each of them names an hour and a minute.
    DueDateResolver resolver(calendar, 9);
    EXPECT_EQ(CalendarContext::describeUTC(resolver.instantOf(c.components)), c.expectedUTC);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DueDateResolution,
    ::testing::Values(
        ResolveCase{"winter", "America/New_York", {2025, 11, 18, 17, 0}, "2025-11-18 22:00:00 +0000"},
        ResolveCase{"summer", "America/New_York", {2025, 7, 4, 9, 30}, "2025-07-04 13:30:00 +0000"},
        // 02:30 does not exist on 9 March: the first moment after it, 03:00 EDT.
        ResolveCase{"skippedHour", "America/New_York", {2025, 3, 9, 2, 30}, "2025-03-09 07:00:00 +0000"},
        // 01:30 happens twice on 2 November: the first time, still EDT.
        ResolveCase{"repeatedHour", "America/New_York", {2025, 11, 2, 1, 30}, "2025-11-02 05:30:00 +0000"},
        ResolveCase{"leapDay", "Asia/Kolkata", {2028, 2, 29, 23, 59}, "2028-02-29 18:29:00 +0000"},
        ResolveCase{"yearEndEastOfUTC", "Pacific/Auckland", {2026, 1, 1, 0, 0}, "2025-12-31 11:00:00 +0000"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DueDateResolver, ReversesTheComponentsTheEngineStores) {
    const auto calendar = fixedCalendar();
    DueDateResolver resolver(calendar, 9);
    // Every hour at half past across a year, the transitions included.
    Instant t = localTime(calendar, 2025, 1, 1, 0, 30);
    // The steps are elapsed hours, not wall-clock ones, so a time that the clock shows twice in
    // autumn comes up twice here.
    for (int i = 0; i < 365 * 24; ++i, t += std::chrono::hours(1)) {
        const auto components = ReminderEngine::dueDateComponents(t, calendar);
        const Instant back = resolver.instantOf(components);
        // Getting t itself back cannot be demanded: the second 01:30 of a repeated hour has the
        // same components as the first and resolves to the first, an hour earlier. So the result
        // may lie before t but not after it, and must have the same components.
        if (ReminderEngine::dueDateComponents(back, calendar) != components || back > t) {
            ADD_FAILURE() << CalendarContext::describeUTC(t) << " came back as " << CalendarContext::describeUTC(back);
            // One mistake could fail thousands of hours, so the first is enough.
            return;
        }
    }
}

TEST(DueDateResolver, WallClockMinutesAreTheComponentsReadAsUTC) {
    const auto utc = fixedCalendar("UTC");
    DueDateResolver resolver(utc, 9);
    // Times before 1970 count negative: 1969-12-31 23:59 is minute -1. The century years differ,
    // as 1600 and 2000 are leap years and 1900 and 2100 are not.
    const DueDateComponents cases[] = {{1970, 1, 1, 0, 0},   {1969, 12, 31, 23, 59}, {2000, 2, 29, 12, 30},
                                       {1900, 3, 1, 0, 0},   {2024, 12, 31, 23, 59}, {2100, 2, 28, 6, 7},
                                       {1600, 1, 1, 0, 0},   {9999, 12, 31, 23, 59}};
    for (const auto& c : cases) {
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(
            resolver.instantOf(c).time_since_epoch());
        EXPECT_EQ(DueDateResolver::wallClockMinutes(c, 9), minutes.count()) << c.year << '-' << c.month << '-' << c.day;
    }
}

// A day without a time of day is due at the hour given for those, that day, in the zone.
TEST(DueDateResolver, ADayWithoutATimeIsDueAtTheGivenHour) {
    // Hour and minute stay unset, which is not the same as midnight.
    DueDateComponents day;
    day.year = 2025;
    day.month = 3;
    day.day = 9; // daylight saving begins at 02:00
    struct Case {
        int hour;
        // At 9 the clocks have changed, so 09:00 is 13:00 UTC; midnight is before the change and
        // is 05:00 UTC. The hour 2 is skipped that day and becomes 03:00, which is 07:00 UTC.
        const char* expectedUTC;
    } cases[] = {{9, "2025-03-09 13:00:00 +0000"}, {0, "2025-03-09 05:00:00 +0000"}, {2, "2025-03-09 07:00:00 +0000"}};
    const auto calendar = fixedCalendar();
    for (const auto& c : cases) {
        DueDateResolver resolver(calendar, c.hour);
        EXPECT_EQ(CalendarContext::describeUTC(resolver.instantOf(day)), c.expectedUTC) << c.hour;
        DueDateComponents timed = day;
        timed.hour = 6;
        timed.minute = 15;
        EXPECT_EQ(CalendarContext::describeUTC(resolver.instantOf(timed)), "2025-03-09 10:15:00 +0000")
            << "a time of day is its own";
    }
    const auto utc = fixedCalendar("UTC");
    // Both sides have to fill in the same hour, 07:00 on 9 March.
    EXPECT_EQ(DueDateResolver::wallClockMinutes(day, 7),
              std::chrono::duration_cast<std::chrono::minutes>(DueDateResolver(utc, 7).instantOf(day).time_since_epoch())
                  .count());
}

} // namespace
} // namespace jotwing::test
