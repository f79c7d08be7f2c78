#include "capture/parser_engine.h"

#include "capture/text_folding.h"

#include <array>
#include <limits>

#include <unicode/uchar.h>

namespace jotwing {

namespace {

using icu::UnicodeString;

constexpr std::array<const char*, 5> kReminderKeywords{"remind", "reminder", "remember", "don't forget", "alert"};
constexpr std::array<const char*, 19> kTimeKeywords{
    "tomorrow", "today",   "tonight",  "morning",  "afternoon", "evening", "monday",
    "tuesday",  "wednesday", "thursday", "friday", "saturday",  "sunday",  "hour",
    "hours",    "minute",  "minutes",  "week",     "month"};
constexpr std::array<const char*, 7> kScreenshotKeywords{"screenshot",    "screen shot", "current screen",
                                                         "take a screenshot", "capture screen", "grab screen",
                                                         "screen capture"};
constexpr std::array<const char*, 6> kCommandPrefixes{"remind me to ", "reminder to ",     "remember to ",
                                                      "don't forget to ", "note: ", "add note "};

// Weekday names with the calendar's numbering (Sunday 1), in the order they are tried.
struct Weekday {
    const char* name;
    int32_t number;
};
constexpr std::array<Weekday, 7> kWeekdays{{{"monday", 2},
                                            {"tuesday", 3},
                                            {"wednesday", 4},
                                            {"thursday", 5},
                                            {"friday", 6},
                                            {"saturday", 7},
                                            {"sunday", 1}}};

struct DayPart {
    const char* word;
    int32_t hour;
};
constexpr std::array<DayPart, 3> kDayParts{{{"morning", 9}, {"afternoon", 14}, {"evening", 18}}};

// Beyond this distance from the epoch a date is not representable by the calendar.
constexpr std::int64_t kMaxMillis = 8'640'000'000'000'000;

std::vector<UnicodeString> toUnicode(const auto& list) {
    std::vector<UnicodeString> out;
    for (const char* s : list) out.emplace_back(UnicodeString::fromUTF8(s));
    return out;
}

std::vector<std::string> toStrings(const auto& list) { return {list.begin(), list.end()}; }

bool containsAny(const UnicodeString& lower, const std::vector<UnicodeString>& words) {
    for (const auto& w : words)
        if (lower.indexOf(w) >= 0) return true;
    return false;
}

// The decimal value of a run of digits, or nothing when it overflows.
std::optional<std::int64_t> decimalValue(const UnicodeString& digits) {
    std::int64_t value = 0;
    for (int32_t i = 0; i < digits.length();) {
        const UChar32 c = digits.char32At(i);
        i += U16_LENGTH(c);
        const int32_t d = u_charDigitValue(c);
        if (d < 0) return std::nullopt;
        if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

std::unique_ptr<icu::RegexPattern> compile(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(UnicodeString::fromUTF8(pattern), 0, error, status));
    if (U_FAILURE(status)) std::abort(); // a constant pattern; only a programming error lands here
    return p;
}

} // namespace

struct ParserEngine::Patterns {
    std::vector<UnicodeString> reminderKeywords = toUnicode(kReminderKeywords);
    std::vector<UnicodeString> timeKeywords = toUnicode(kTimeKeywords);
    std::vector<UnicodeString> screenshotKeywords = toUnicode(kScreenshotKeywords);
    std::vector<UnicodeString> commandPrefixes = toUnicode(kCommandPrefixes);
    std::vector<UnicodeString> weekdays = [] {
        std::vector<UnicodeString> out;
        for (const auto& w : kWeekdays) out.emplace_back(UnicodeString::fromUTF8(w.name));
        return out;
    }();
    std::vector<UnicodeString> dayParts = [] {
        std::vector<UnicodeString> out;
        for (const auto& d : kDayParts) out.emplace_back(UnicodeString::fromUTF8(d.word));
        return out;
    }();

    // dateSuffixPatterns, in order; the literal ones are removed by plain search.
    struct Suffix {
        UnicodeString literal;
        std::unique_ptr<icu::RegexPattern> regex;
    };
    std::vector<Suffix> dateSuffixes = [] {
        std::vector<Suffix> out;
        out.push_back({u" tomorrow", nullptr});
        out.push_back({u" today", nullptr});
        out.push_back({u" tonight", nullptr});
        out.push_back({{}, compile(" in \\d+ hours?")});
        out.push_back({{}, compile(" in \\d+ minutes?")});
        out.push_back({u" this morning", nullptr});
        out.push_back({u" this afternoon", nullptr});
        out.push_back({u" this evening", nullptr});
        return out;
    }();

    // timePatterns, in order, with the group of each part (0 = the pattern has none).
    struct TimePattern {
        std::unique_ptr<icu::RegexPattern> regex;
        int32_t hourGroup, minuteGroup, meridiemGroup;
    };
    std::vector<TimePattern> timePatterns = [] {
        std::vector<TimePattern> out;
        out.push_back({compile("at (\\d{1,2}):(\\d{2})\\s*(am|pm)"), 1, 2, 3});
        out.push_back({compile("at (\\d{1,2})\\s*(am|pm)"), 1, 0, 2});
        out.push_back({compile("at (\\d{1,2}):(\\d{2})"), 1, 2, 0});
        return out;
    }();

    std::unique_ptr<icu::RegexPattern> relativeHours = compile("in (\\d+) hour");
    std::unique_ptr<icu::RegexPattern> relativeMinutes = compile("in (\\d+) minute");
};

ParserEngine::ParserEngine(const Clock& clock, const CalendarContext& calendar)
    : clock_(clock),
      calendar_(calendar),
      reminderKeywords_(toStrings(kReminderKeywords)),
      timeKeywords_(toStrings(kTimeKeywords)),
      screenshotKeywords_(toStrings(kScreenshotKeywords)),
      patterns_(std::make_unique<Patterns>()) {}

ParserEngine::~ParserEngine() = default;

ParsedAction ParserEngine::parse(std::string_view text) const {
    const UnicodeString original = fromUtf8(text);
    const UnicodeString lower = foldCase(original).lower;
    const auto& p = *patterns_;

    ParsedAction action;
    action.needsScreenshot = containsAny(lower, p.screenshotKeywords);
    const bool hasReminderKeyword = containsAny(lower, p.reminderKeywords);
    const bool hasTimeKeyword = containsAny(lower, p.timeKeywords);
    action.datetime = dateTimeFromLower(lower, clock_.now());
    action.type = (hasTimeKeyword || hasReminderKeyword || action.datetime) ? ActionType::reminder : ActionType::note;

    auto [title, body] = titleAndBody(original, action.type);
    action.title = std::move(title);
    action.body = std::move(body);

    // Counted in tenths so that the sums are exact.
    int tenths = hasReminderKeyword ? 8 : 5;
    if (hasTimeKeyword) tenths += 1;
    if (action.datetime) tenths += 1;
    action.confidence = std::min(tenths, 10) / 10.0;
    return action;
}

DefaultAction defaultActionFrom(std::string_view stored) {
    if (stored == "note") return DefaultAction::note;
    if (stored == "reminder") return DefaultAction::reminder;
    return DefaultAction::autoDetect;
}

ParsedAction ParserEngine::parse(std::string_view text, DefaultAction mode) const {
    ParsedAction action = parse(text);
    const ActionType forced = mode == DefaultAction::note ? ActionType::note : ActionType::reminder;
    if (mode == DefaultAction::autoDetect || action.type == forced) return action;
    action.type = forced;
    if (forced == ActionType::note) action.datetime.reset();
    auto [title, body] = titleAndBody(fromUtf8(text), forced);
    action.title = std::move(title);
    action.body = std::move(body);
    return action;
}

std::optional<Instant> ParserEngine::extractDateTime(std::string_view text) const {
    return dateTimeFromLower(foldCase(fromUtf8(text)).lower, clock_.now());
}

TitleAndBody ParserEngine::extractTitleAndBody(std::string_view text, ActionType type) const {
    return titleAndBody(fromUtf8(text), type);
}

std::optional<Instant> ParserEngine::dateTimeFromLower(const UnicodeString& lower, Instant now) const {
    const auto& p = *patterns_;
    enum class Base { none, tomorrow, tonight, today, weekday };
    Base base = Base::none;
    int32_t weekdayNumber = 0;
    if (lower.indexOf(u"tomorrow") >= 0) {
        base = Base::tomorrow;
    } else if (lower.indexOf(u"tonight") >= 0) {
        base = Base::tonight;
    } else if (lower.indexOf(u"today") >= 0) {
        base = Base::today;
    } else {
        for (std::size_t i = 0; i < kWeekdays.size(); ++i) {
            if (lower.indexOf(p.weekdays[i]) >= 0) {
                base = Base::weekday;
                weekdayNumber = kWeekdays[i].number;
                break;
            }
        }
    }

    // Relative time wins over everything else.
    if (lower.indexOf(u"in ") >= 0) {
        struct Relative {
            const icu::RegexPattern* pattern;
            std::int64_t unitMillis;
        };
        for (const Relative r : {Relative{p.relativeHours.get(), 3'600'000}, Relative{p.relativeMinutes.get(), 60'000}}) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::RegexMatcher> m(r.pattern->matcher(lower, status));
            if (U_FAILURE(status) || !m->find()) continue;
            const auto n = decimalValue(m->group(1, status));
            if (!n || *n > kMaxMillis / r.unitMillis) continue;
            const std::int64_t offset = *n * r.unitMillis;
            const std::int64_t nowMs = now.time_since_epoch().count();
            if (nowMs > kMaxMillis - offset) continue;
            return now + Duration(offset);
        }
    }

    if (base == Base::none) return std::nullopt;

    std::optional<int32_t> hour;
    int32_t minute = 0;
    if (lower.indexOf(u"at ") >= 0) {
        for (const auto& tp : p.timePatterns) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::RegexMatcher> m(tp.regex->matcher(lower, status));
            if (U_FAILURE(status) || !m->find()) continue;
            // One or two digits, so the values always fit.
            hour = static_cast<int32_t>(decimalValue(m->group(tp.hourGroup, status)).value_or(0));
            if (tp.minuteGroup) minute = static_cast<int32_t>(decimalValue(m->group(tp.minuteGroup, status)).value_or(0));
            if (tp.meridiemGroup) {
                const UnicodeString meridiem = m->group(tp.meridiemGroup, status);
                if (meridiem == u"pm" && *hour < 12) *hour += 12;
                else if (meridiem == u"am" && *hour == 12) *hour = 0;
            }
            break;
        }
    }

    UErrorCode status = U_ZERO_ERROR;
    auto cal = calendar_.calendarAt(now);
    switch (base) {
    case Base::tomorrow: cal->add(UCAL_DATE, 1, status); break;
    case Base::tonight:
        if (!hour) {
            hour = 20;
            minute = 0;
        }
        break;
    case Base::today: break;
    case Base::weekday: {
        int32_t days = weekdayNumber - cal->get(UCAL_DAY_OF_WEEK, status);
        if (days <= 0) days += 7;
        cal->add(UCAL_DATE, days, status);
        break;
    }
    case Base::none: break;
    }

    if (!hour) {
        for (std::size_t i = 0; i < kDayParts.size(); ++i) {
            if (lower.indexOf(p.dayParts[i]) >= 0) {
                hour = kDayParts[i].hour;
                minute = 0;
                break;
            }
        }
    }
    // Keep the base date's year, month and day; everything finer comes from the text.
    cal->set(UCAL_HOUR_OF_DAY, hour.value_or(0));
    cal->set(UCAL_MINUTE, hour ? minute : 0);
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    const UDate result = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(result);
}

TitleAndBody ParserEngine::titleAndBody(UnicodeString cleaned, ActionType type) const {
    const auto& p = *patterns_;
    FoldedText folded = foldCase(cleaned);
    for (const auto& prefix : p.commandPrefixes) {
        const int32_t at = folded.lower.indexOf(prefix);
        if (at < 0) continue;
        const int32_t end = folded.originalOffset(at + prefix.length());
        cleaned = trimHorizontal(UnicodeString(cleaned, end));
        folded = foldCase(cleaned);
    }
    TitleAndBody out;
    out.body = toUtf8(cleaned);
    if (type == ActionType::note) {
        out.title = out.body;
        return out;
    }
    UnicodeString title = cleaned;
    for (const auto& suffix : p.dateSuffixes) {
        if (!suffix.regex) {
            title.findAndReplace(suffix.literal, UnicodeString());
            continue;
        }
        if (title.indexOf(u" in ") < 0) continue;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(suffix.regex->matcher(title, status));
        if (U_FAILURE(status)) continue;
        title = m->replaceAll(UnicodeString(), status);
    }
    out.title = toUtf8(trimHorizontal(title));
    return out;
}

} // namespace jotwing
