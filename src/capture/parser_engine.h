#pragma once

#include "capture/parsed_action.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

namespace jotwing {

// What the settings' "Default Action" asks of every capture: the parser's own decision, or always
// one type.
enum class DefaultAction { autoDetect, note, reminder };

// The stored preference value ("auto", "note", "reminder"); anything else is automatic.
DefaultAction defaultActionFrom(std::string_view stored);

struct TitleAndBody {
    std::string title;
    std::string body;
};

// The due moment a text names, and whether it names a time of day or only a day (then `at` is
// the start of that day).
struct DueMoment {
    Instant at;
    bool hasTimeOfDay;
    bool operator==(const DueMoment&) const = default;
};

// Turns one English utterance into a ParsedAction by fixed keyword lists, literal phrase search
// and a few regular expressions. Never fails: invalid UTF-8 is read with replacement
// characters. Immutable after construction, so `parse` may run on any thread.
//
// Decisions where the rules leave room:
// - Weekday names are tried in the order monday … sunday; the first one present decides.
// - Hours and minutes beyond their range ("at 25:00 today") are not rejected: the calendar
//   carries them over, so that text gives 01:00 tomorrow.
// - "in N hours/minutes" whose N does not fit a 64-bit integer, or whose result lies beyond
//   ±8.64e15 ms (about year 275,000), is no match.
// - Unicode decimal digits count as digits.
// - An hour of 1 to 12 without am or pm ("at 9", "9:30"): "morning" makes it a morning hour,
//   "afternoon", "evening", "night" and "tonight" an evening one; on today the next one still
//   ahead; on another day 7-12 as written and 1-6 in the afternoon or evening.
// - "midnight" is the end of the day it is said of; "next friday" the Friday of next week
//   (weeks begin on Monday); a month and day without a year is the next such day.
// - A reminder keyword with a time and no day means the next time the clock shows it.
class ParserEngine {
public:
    ParserEngine(const Clock& clock, const CalendarContext& calendar);
    ~ParserEngine();

    ParsedAction parse(std::string_view text) const;
    // `parse`, with the type then decided by `mode` when it is not automatic: a forced note drops
    // the due date; a forced reminder keeps the one found, or has none. Title and body follow
    // the type as in `parse`.
    ParsedAction parse(std::string_view text, DefaultAction mode) const;
    std::optional<Instant> extractDateTime(std::string_view text) const;
    std::optional<DueMoment> extractDueMoment(std::string_view text) const;
    TitleAndBody extractTitleAndBody(std::string_view text, ActionType type) const;

    const std::vector<std::string>& reminderKeywords() const { return reminderKeywords_; }
    const std::vector<std::string>& timeKeywords() const { return timeKeywords_; }
    const std::vector<std::string>& screenshotKeywords() const { return screenshotKeywords_; }

private:
    struct Patterns;
    struct Scan; // where the fixed phrases first occur in a lower-cased text

    Scan scan(const icu::UnicodeString& lower) const;
    std::optional<DueMoment> dueMomentFromLower(const icu::UnicodeString& lower, const Scan& scan, Instant now) const;
    // `scan`, of the text `cleaned` was cut from, spares looking for what it does not hold.
    TitleAndBody titleAndBody(icu::UnicodeString cleaned, ActionType type, const Scan* scan) const;

    const Clock& clock_;
    const CalendarContext& calendar_;
    std::vector<std::string> reminderKeywords_;
    std::vector<std::string> timeKeywords_;
    std::vector<std::string> screenshotKeywords_;
    std::unique_ptr<Patterns> patterns_;
};

} // namespace jotwing
