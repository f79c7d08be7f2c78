/*
 * Drives SystemCalendarSettings against a localtime link and a timezone file in a temporary
 * directory, with the zone and locale variables cleared first, so the machine's own setup does not
 * decide the results. Some tests build fresh settings for each case and read the locale or zone
 * directly. The last two keep one settings object alive inside a CalendarContext, change its
 * sources underneath it and move VirtualTime by hand, so a change shows up only through the parser
 * or the formatted text.
 */
#include "backends/desktop/system_calendar_settings.h"
#include "capture/parser_engine.h"
#include "support/fakes/fake_foundation.h"
#include "support/fixtures/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace jotwing {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Sets (or, with nothing, unsets) environment variables for one test, and puts them back after.
class Environment {
public:
    void set(const std::string& name, std::optional<std::string> value) {
        // Only the first call for a name records the old value; a later one would otherwise save a
        // value the test itself had set.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            // Copied into a string before apply runs, because setenv and unsetenv may change the
            // storage that getenv points to.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        apply(name, value);
    }
    ~Environment() {
        // A saved nullopt means the variable did not exist before, so apply removes it instead of
        // leaving it empty.
        for (const auto& [name, value] : saved_) apply(name, value);
    }

private:
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// Replaces `link` the way timedatectl does: a new link renamed over the old one.
void relink(const fs::path& link, const fs::path& target) {
    // The new link sits in the same directory, which keeps the rename within one filesystem;
    // rename then replaces the old link in a single step, so the path is never absent.
    const fs::path fresh = link.parent_path() / (link.filename().string() + ".new");
    fs::create_symlink(target, fresh);
    fs::rename(fresh, link);
}

std::string zoneId(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    zone.getID(id);
    // toUTF8String appends, so the string has to start out empty.
    std::string out;
    id.toUTF8String(out);
    return out;
}

struct SystemCalendarTest : ::testing::Test {
    SystemCalendarTest() {
        for (const char* name : {"TZ", "LC_ALL", "LC_TIME", "LANG"}) env.set(name, std::nullopt);
        fs::create_symlink("/usr/share/zoneinfo/America/New_York", localtime);
        // Names a different zone from the link's New York, so a result shows which source was
        // used. The temporary stream closes at the end of the statement, which puts the text on
        // disk.
        std::ofstream(timezoneFile) << "Europe/Lisbon\n";
    }
    SystemCalendarSettings::Options options() const { return {localtime, timezoneFile, std::chrono::seconds(1)}; }

    // Declaration order matters: the two paths are initialised from dir, and all the members exist
    // before the constructor body creates the link and the file.
    Environment env;
    TempDir dir;
    fs::path localtime = dir.path() / "localtime";
    fs::path timezoneFile = dir.path() / "timezone";
    VirtualTime time;
};

TEST_F(SystemCalendarTest, DateTextsFollowLcAllThenLcTimeThenLang) {
    struct Case {
        std::optional<std::string> lcAll, lcTime, lang;
        const char* locale;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "en_US_POSIX"},
        {std::nullopt, std::nullopt, "de_DE.UTF-8", "de_DE"},
        {std::nullopt, "fa_IR.UTF-8", "de_DE.UTF-8", "fa_IR"},
        {"fr_FR.UTF-8", "fa_IR.UTF-8", "de_DE.UTF-8", "fr_FR"},
        {"", "fa_IR", "de_DE.UTF-8", "fa_IR"}, // an empty value counts as unset
        {"C", "fa_IR", "de_DE", "en_US_POSIX"},
        {std::nullopt, "POSIX", "de_DE", "en_US_POSIX"},
        {std::nullopt, std::nullopt, "de_DE@euro", "de_DE"},
        {std::nullopt, std::nullopt, "C.UTF-8", "en_US_POSIX"},
    };
    // Each case sets all three variables, so nothing carries over from the one before.
    for (const auto& c : cases) {
        env.set("LC_ALL", c.lcAll);
        env.set("LC_TIME", c.lcTime);
        env.set("LANG", c.lang);
        SystemCalendarSettings settings(time, options());
        EXPECT_STREQ(settings.locale().getName(), c.locale)
            << c.lcAll.value_or("-") << " " << c.lcTime.value_or("-") << " " << c.lang.value_or("-");
    }
}

TEST_F(SystemCalendarTest, ZoneComesFromTzThenTheLocaltimeLinkThenTheTimezoneFile) {
    struct Case {
        const char* name;
        std::optional<std::string> tz;
        std::optional<fs::path> link; // nothing: /etc/localtime is a plain file
        std::string zone;
    } cases[] = {
        {"link", std::nullopt, fs::path("/usr/share/zoneinfo/Asia/Tokyo"), "Asia/Tokyo"},
        {"relative link", std::nullopt, fs::path("../usr/share/zoneinfo/posix/Europe/Berlin"), "Europe/Berlin"},
        {"TZ wins", "Australia/Sydney", fs::path("/usr/share/zoneinfo/Asia/Tokyo"), "Australia/Sydney"},
        {"TZ with colon", ":America/Chicago", fs::path("/usr/share/zoneinfo/Asia/Tokyo"), "America/Chicago"},
        {"TZ as a path", "/usr/share/zoneinfo/Europe/Paris", std::nullopt, "Europe/Paris"},
        {"empty TZ is UTC", "", fs::path("/usr/share/zoneinfo/Asia/Tokyo"), "UTC"},
        {"plain file: the timezone file", std::nullopt, std::nullopt, "Europe/Lisbon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.set("TZ", c.tz);
        // Removes the link itself, not its target. Without this, create_symlink would fail on the
        // existing name, and the ofstream branch would write through the old link into the zone
        // file it points to.
        fs::remove(localtime);
        if (c.link) fs::create_symlink(*c.link, localtime);
        else std::ofstream(localtime) << "TZif";
        SystemCalendarSettings settings(time, options());
        EXPECT_EQ(zoneId(*settings.timeZone()), c.zone);
    }
}

TEST_F(SystemCalendarTest, ZoneIdsFromPaths) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Europe/Paris", "Europe/Paris"},
        {":Europe/Paris", "Europe/Paris"},
        {"/usr/share/zoneinfo/right/Asia/Tokyo", "Asia/Tokyo"},
        {"../usr/share/zoneinfo/Etc/UTC", "Etc/UTC"},
        {"/etc/somewhere/else", std::nullopt},
        {"/usr/share/zoneinfo/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SystemCalendarSettings::zoneIdFromPath(in), out) << in;
}

// The laptop that travels: TZ changes (or the link is replaced) while the application runs;
// "tomorrow" follows within a second, and checking costs no more than a clock reading in between.
TEST_F(SystemCalendarTest, AChangeOfZoneReachesTheParserWithinTheCheckInterval) {
    const CalendarContext newYork = fixedCalendar("America/New_York");
    const CalendarContext tokyo = fixedCalendar("Asia/Tokyo");
    const CalendarContext paris = fixedCalendar("Europe/Paris");
    // At this instant the date already differs between the zones, so "tomorrow" is 5 March in New
    // York but 6 March in Tokyo and Paris.
    time.setNow(localTime(newYork, 2026, 3, 4, 22, 30)); // 12:30 on 5 March in Tokyo, 04:30 in Paris
    const CalendarContext followed(std::make_shared<SystemCalendarSettings>(time, options()));
    ParserEngine parser(time, followed);
    EXPECT_EQ(parser.extractDateTime("tomorrow"), localTime(newYork, 2026, 3, 5)) << "the link's zone";

    env.set("TZ", "Asia/Tokyo");
    // Half a second is below the one-second interval, so the old zone still answers; the second
    // half brings the total to exactly 1.0, which already counts as due.
    time.advance(0.5);
    EXPECT_EQ(parser.extractDateTime("tomorrow"), localTime(newYork, 2026, 3, 5)) << "not looked at yet";
    time.advance(0.5);
    EXPECT_EQ(parser.extractDateTime("tomorrow"), localTime(tokyo, 2026, 3, 6));

    // TZ outranks the link, so it has to go before the new link can have an effect.
    env.set("TZ", std::nullopt);
    relink(localtime, "/usr/share/zoneinfo/Europe/Paris");
    time.advance(1.0);
    EXPECT_EQ(parser.extractDateTime("tomorrow"), localTime(paris, 2026, 3, 6));
    EXPECT_EQ(followed.formatFixed(time.now(), "yyyy-MM-dd HH:mm"), "2026-03-05 04:30");

    // A clock set back is no reason to stop looking.
    relink(localtime, "/usr/share/zoneinfo/Asia/Tokyo");
    // The time since the last look is now negative; a plain "has a second passed" test would keep
    // Paris for about an hour. It is 11:30 on 5 March in Tokyo, so "tomorrow" is still the 6th.
    time.setNow(time.now() - std::chrono::hours(1));
    EXPECT_EQ(parser.extractDateTime("tomorrow"), localTime(tokyo, 2026, 3, 6));
}

TEST_F(SystemCalendarTest, AChangeOfLocaleReachesTheDateTexts) {
    env.set("LANG", "en_US.UTF-8");
    const CalendarContext followed(std::make_shared<SystemCalendarSettings>(time, options()));
    const Instant friday = localTime(fixedCalendar(), 2026, 3, 6, 12, 0);
    EXPECT_EQ(followed.format(friday, "EEEE"), "Friday");
    // LANG stays English; LC_TIME outranks it, and the same context switches language once the
    // interval has passed.
    env.set("LC_TIME", "de_DE.UTF-8");
    time.advance(1.0);
    EXPECT_EQ(followed.format(friday, "EEEE"), "Freitag");
}

} // namespace
} // namespace jotwing
