#include "capture/parser_engine.h"

#include "capture/date_phrases.h"
#include "capture/literal_scan.h"
#include "capture/phrase_tokens.h"
#include "capture/text_folding.h"

#include <array>

#include <unicode/gregocal.h>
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

std::vector<UnicodeString> toUnicode(const auto& list) {
    std::vector<UnicodeString> out;
    for (const char* s : list) out.emplace_back(UnicodeString::fromUTF8(s));
    return out;
}

std::vector<std::string> toStrings(const auto& list) { return {list.begin(), list.end()}; }

// Phrases the day rules look for, after the keyword lists and the command phrases.
constexpr std::array<const char*, 3> kDayPhrases{"day after tomorrow", "in ", "night"};

// Every literal the parser looks for, in one list: reminder keywords, time keywords, screenshot
// keywords, command phrases, day phrases.
constexpr std::size_t kReminderAt = 0;
constexpr std::size_t kTimeAt = kReminderAt + kReminderKeywords.size();
constexpr std::size_t kScreenshotAt = kTimeAt + kTimeKeywords.size();
constexpr std::size_t kPrefixAt = kScreenshotAt + kScreenshotKeywords.size();
constexpr std::size_t kDayAt = kPrefixAt + kCommandPrefixes.size();

std::vector<std::u16string> allLiterals() {
    std::vector<std::u16string> out;
    auto add = [&](const auto& list) {
        for (const char* s : list) out.emplace_back(s, s + std::char_traits<char>::length(s));
    };
    add(kReminderKeywords);
    add(kTimeKeywords);
    add(kScreenshotKeywords);
    add(kCommandPrefixes);
    add(kDayPhrases);
    return out;
}

} // namespace

struct ParserEngine::Scan {
    std::vector<int32_t> first; // by index into allLiterals()
    // The text scanned, lower-cased, and its tokens, where the caller keeps them.
    const FoldedText* folded = nullptr;
    const PhraseTokens* tokens = nullptr;
    bool anyOf(std::size_t from, std::size_t count) const {
        for (std::size_t i = from; i < from + count; ++i)
            if (first[i] >= 0) return true;
        return false;
    }
    bool reminderKeyword() const { return anyOf(kReminderAt, kReminderKeywords.size()); }
    bool timeKeyword() const { return anyOf(kTimeAt, kTimeKeywords.size()); }
    bool screenshotKeyword() const { return anyOf(kScreenshotAt, kScreenshotKeywords.size()); }
    bool hasPrefix(std::size_t i) const { return first[kPrefixAt + i] >= 0; }
    DayWords dayWords() const {
        DayWords w;
        w.tomorrow = first[kTimeAt + 0];
        w.today = first[kTimeAt + 1];
        w.tonight = first[kTimeAt + 2];
        w.morning = first[kTimeAt + 3];
        w.afternoon = first[kTimeAt + 4];
        w.evening = first[kTimeAt + 5];
        for (std::size_t d = 0; d < 7; ++d) w.weekdays[d] = first[kTimeAt + 6 + d];
        w.dayAfterTomorrow = first[kDayAt + 0];
        w.in = first[kDayAt + 1];
        w.night = first[kDayAt + 2];
        return w;
    }
};

struct ParserEngine::Patterns {
    LiteralScan literals{allLiterals()};
    std::vector<UnicodeString> commandPrefixes = toUnicode(kCommandPrefixes);
    // The literal phrases a reminder's title loses, in order; then " in N hours" and " in N
    // minutes" (see `removeRelative`), then the rest.
    std::vector<UnicodeString> dateSuffixesBefore = toUnicode(std::array{" tomorrow", " today", " tonight"});
    std::vector<UnicodeString> dateSuffixesAfter = toUnicode(std::array{" this morning", " this afternoon", " this evening"});
};

ParserEngine::ParserEngine(const Clock& clock, const CalendarContext& calendar)
    : clock_(clock),
      calendar_(calendar),
      reminderKeywords_(toStrings(kReminderKeywords)),
      timeKeywords_(toStrings(kTimeKeywords)),
      screenshotKeywords_(toStrings(kScreenshotKeywords)),
      patterns_(std::make_unique<Patterns>()) {}

ParserEngine::~ParserEngine() = default;

ParserEngine::Scan ParserEngine::scan(const UnicodeString& lower) const {
    Scan s;
    patterns_->literals.firstOccurrences(lower, s.first);
    return s;
}

ParsedAction ParserEngine::parse(std::string_view text) const {
    const UnicodeString original = fromUtf8(text);
    const FoldedText folded = foldCase(original);
    const UnicodeString& lower = folded.lower;
    const PhraseTokens tokens(lower);
    Scan found = scan(lower);
    found.folded = &folded;
    found.tokens = &tokens;

    ParsedAction action;
    action.needsScreenshot = found.screenshotKeyword();
    const bool hasReminderKeyword = found.reminderKeyword();
    const bool hasTimeKeyword = found.timeKeyword();
    if (const auto due = dueMomentFromLower(lower, found, clock_.now())) {
        action.datetime = due->at;
        action.hasTimeOfDay = due->hasTimeOfDay;
    }
    action.type = (hasTimeKeyword || hasReminderKeyword || action.datetime) ? ActionType::reminder : ActionType::note;

    auto [title, body] = titleAndBody(original, action.type, &found);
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
    auto [title, body] = titleAndBody(fromUtf8(text), forced, nullptr);
    action.title = std::move(title);
    action.body = std::move(body);
    return action;
}

std::optional<Instant> ParserEngine::extractDateTime(std::string_view text) const {
    const auto due = extractDueMoment(text);
    if (!due) return std::nullopt;
    return due->at;
}

TitleAndBody ParserEngine::extractTitleAndBody(std::string_view text, ActionType type) const {
    return titleAndBody(fromUtf8(text), type, nullptr);
}

std::optional<DueMoment> ParserEngine::extractDueMoment(std::string_view text) const {
    const UnicodeString lower = foldCase(fromUtf8(text)).lower;
    return dueMomentFromLower(lower, scan(lower), clock_.now());
}

namespace {

// Moves the calendar's day by whole days, the wall-clock time kept: the fields are resolved again
// in the zone, so a day across a change of daylight saving is a calendar day, not 24 hours. (One
// field change costs half of what `add` does; the result is the same.)
void moveDays(icu::Calendar& cal, int32_t days) {
    UErrorCode status = U_ZERO_ERROR;
    cal.set(UCAL_DATE, cal.get(UCAL_DATE, status) + days);
}

// The calendar of `now` moved to the start of `day`'s day: for dates written out in the
// Gregorian calendar, in the user's zone. Nothing for a date that does not exist.
std::unique_ptr<icu::Calendar> calendarOfDay(const DayPhrase& day, const CalendarContext& context, Instant now) {
    UErrorCode status = U_ZERO_ERROR;
    using K = DayPhrase::Kind;
    switch (day.kind) {
    case K::today:
    case K::tonight: return context.calendarAt(now);
    case K::daysAhead:
    case K::daysFromNow: {
        auto cal = context.calendarAt(now);
        moveDays(*cal, static_cast<int32_t>(day.amount));
        return cal;
    }
    case K::monthsFromNow: {
        auto cal = context.calendarAt(now);
        cal->add(UCAL_MONTH, static_cast<int32_t>(day.amount), status);
        return U_SUCCESS(status) ? std::move(cal) : nullptr;
    }
    case K::weekday:
    case K::nextWeekday: {
        auto cal = context.calendarAt(now);
        const int32_t current = cal->get(UCAL_DAY_OF_WEEK, status);
        int32_t days = static_cast<int32_t>(day.amount) - current;
        if (days <= 0) days += 7; // the same weekday means one week ahead
        // "next": the one of next week, weeks beginning on Monday.
        if (day.kind == K::nextWeekday && (current + 5) % 7 + days <= 6) days += 7;
        moveDays(*cal, days);
        return U_SUCCESS(status) ? std::move(cal) : nullptr;
    }
    case K::date:
    case K::dayOfMonth: break;
    }

    auto gregorian = context.gregorianAt(now);
    const int32_t thisYear = gregorian->get(UCAL_EXTENDED_YEAR, status);
    const int32_t thisMonth = gregorian->get(UCAL_MONTH, status) + 1;
    const int32_t today = gregorian->get(UCAL_DATE, status);
    int32_t year = day.year, month = day.month;
    if (day.kind == K::date) {
        if (!year) {
            // The next such day: this year's, or next year's once it has passed.
            year = thisYear;
            if (month < thisMonth || (month == thisMonth && day.day < today)) ++year;
            for (int tries = 0; tries < 8 && day.day > daysInMonth(year, month); ++tries) ++year;
        }
    } else {
        // The next month, from this one on, whose day of that number is still ahead.
        year = thisYear;
        month = thisMonth;
        if (day.day < today) ++month;
        for (int tries = 0; tries < 12 && (month > 12 || day.day > daysInMonth(year, month)); ++tries) {
            if (month > 12) {
                month = 1;
                ++year;
            } else {
                ++month;
            }
        }
        if (month > 12) {
            month = 1;
            ++year;
        }
    }
    if (day.day > daysInMonth(year, month)) return nullptr;
    gregorian->clear();
    gregorian->set(UCAL_EXTENDED_YEAR, year);
    gregorian->set(UCAL_MONTH, month - 1);
    gregorian->set(UCAL_DATE, day.day);
    gregorian->getTime(status);
    if (U_FAILURE(status)) return nullptr;
    return gregorian;
}

// The calendar's day at a time of day; an hour of 24 is the start of the next day.
// A time the clocks skip or show twice resolves as the reminder store resolves it.
std::optional<Instant> atTime(icu::Calendar& cal, int32_t hour, int32_t minute) {
    UErrorCode status = U_ZERO_ERROR;
    cal.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    cal.set(UCAL_HOUR_OF_DAY, hour);
    cal.set(UCAL_MINUTE, minute);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
    const UDate at = cal.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(at);
}

// The 24-hour clock reading of an hour of 1 to 12 said with a part of the day; nothing without one.
std::optional<int32_t> hourInPartOfDay(int32_t hour, DayPart part, bool tonight) {
    if (part == DayPart::morning) return hour;
    if (part == DayPart::afternoon || part == DayPart::evening) return hour < 12 ? hour + 12 : 12;
    if (part == DayPart::night || tonight) return hour < 12 ? hour + 12 : 24;
    return std::nullopt;
}

} // namespace

std::optional<DueMoment> ParserEngine::dueMomentFromLower(const UnicodeString& lower, const Scan& found,
                                                          Instant now) const {
    std::optional<PhraseTokens> own;
    if (!found.tokens) own.emplace(lower);
    const PhraseTokens& tokens = found.tokens ? *found.tokens : *own;
    const DayWords words = found.dayWords();
    // An exact span from now wins over everything else.
    if (const auto span = relativeSpanIn(lower, tokens, words, now)) return DueMoment{now + *span, true};

    const auto day = dayPhraseIn(lower, tokens, words);
    const auto time = clockTimeIn(tokens);
    const DayPart part = dayPartIn(words, tokens);
    // A time with no day is the next time the clock shows it, when a reminder keyword asks.
    const bool timeAloneIsNext = found.reminderKeyword();
    using Reading = ClockTime::Reading;

    if (!day) {
        if (!timeAloneIsNext || (!time && part == DayPart::none)) return std::nullopt;
        // The next time the clock shows it: today, or tomorrow once it has passed.
        std::vector<int32_t> hours; // candidates in the order they come
        int32_t minute = 0;
        if (!time) {
            hours = {dayPartHour(part)};
        } else if (time->reading == Reading::endOfDay) {
            hours = {24};
        } else if (time->reading == Reading::exact) {
            hours = {time->hour};
            minute = time->minute;
        } else {
            minute = time->minute;
            if (const auto h = hourInPartOfDay(time->hour, part, false)) hours = {*h};
            else hours = {time->hour % 12, time->hour % 12 + 12};
        }
        auto cal = calendar_.calendarAt(now);
        for (int32_t daysAhead = 0; daysAhead < 2; ++daysAhead) {
            if (daysAhead > 0) {
                cal = calendar_.calendarAt(now);
                moveDays(*cal, daysAhead);
            }
            for (const int32_t hour : hours) {
                const auto at = atTime(*cal, hour, minute);
                if (at && *at > now) return DueMoment{*at, true};
            }
        }
        return std::nullopt;
    }

    auto cal = calendarOfDay(*day, calendar_, now);
    if (!cal) return std::nullopt;
    const bool onToday = day->kind == DayPhrase::Kind::today || day->kind == DayPhrase::Kind::tonight;
    const bool tonight = day->kind == DayPhrase::Kind::tonight;

    if (time) {
        int32_t hour = time->hour;
        if (time->reading == Reading::endOfDay) {
            hour = 24;
        } else if (time->reading == Reading::ambiguous) {
            if (const auto h = hourInPartOfDay(time->hour, part, tonight)) {
                hour = *h;
            } else if (onToday) {
                // The next such hour still ahead; when both have passed, the later one.
                std::unique_ptr<icu::Calendar> morning(cal->clone());
                const auto at = atTime(*morning, time->hour % 12, time->minute);
                hour = (at && *at > now) ? time->hour % 12 : time->hour % 12 + 12;
            } else {
                hour = time->hour >= 7 ? time->hour : time->hour + 12;
            }
        }
        const auto at = atTime(*cal, hour, time->minute);
        if (!at) return std::nullopt;
        return DueMoment{*at, true};
    }
    std::optional<int32_t> hour;
    if (part != DayPart::none) hour = dayPartHour(part);
    else if (tonight) hour = 20;
    if (hour) {
        const auto at = atTime(*cal, *hour, 0);
        if (!at) return std::nullopt;
        return DueMoment{*at, true};
    }
    if (day->kind == DayPhrase::Kind::daysFromNow || day->kind == DayPhrase::Kind::monthsFromNow) {
        UErrorCode status = U_ZERO_ERROR;
        cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        const UDate at = cal->getTime(status); // the clock time of now, kept
        if (U_FAILURE(status)) return std::nullopt;
        return DueMoment{fromUDate(at), true};
    }
    const auto at = atTime(*cal, 0, 0);
    if (!at) return std::nullopt;
    return DueMoment{*at, false};
}

namespace {

// Removes every occurrence of `literal`, left to right, in one pass.
void removeAll(UnicodeString& text, const UnicodeString& literal) {
    int32_t at = text.indexOf(literal);
    if (at < 0) return;
    UnicodeString out;
    int32_t kept = 0;
    for (; at >= 0; at = text.indexOf(literal, kept)) {
        out.append(text, kept, at - kept);
        kept = at + literal.length();
    }
    out.append(text, kept, text.length() - kept);
    text = std::move(out);
}

// Removes every " in <digits> <unit>" and " in <digits> <unit>s", case as written, in one pass.
void removeRelative(UnicodeString& title, std::u16string_view unit) {
    const auto unitLength = static_cast<int32_t>(unit.size());
    UnicodeString out;
    int32_t kept = 0;
    bool removed = false;
    for (int32_t at = title.indexOf(u" in "); at >= 0; at = title.indexOf(u" in ", at + 1)) {
        if (at < kept) continue;
        int32_t end = at + 4;
        const int32_t digitsStart = end;
        while (end < title.length()) {
            const UChar32 c = title.char32At(end);
            if (!u_isdigit(c)) break;
            end += U16_LENGTH(c);
        }
        if (end == digitsStart || end >= title.length() || title[end] != u' ' ||
            title.compare(end + 1, unitLength, unit.data(), 0, unitLength) != 0)
            continue;
        end += 1 + unitLength;
        if (end < title.length() && title[end] == u's') ++end;
        out.append(title, kept, at - kept);
        kept = end;
        at = end - 1;
        removed = true;
    }
    if (!removed) return;
    out.append(title, kept, title.length() - kept);
    title = std::move(out);
}

} // namespace

TitleAndBody ParserEngine::titleAndBody(UnicodeString cleaned, ActionType type, const Scan* found) const {
    const auto& p = *patterns_;
    FoldedText folded = found && found->folded ? *found->folded : foldCase(cleaned);
    bool cut = false;
    for (std::size_t i = 0; i < p.commandPrefixes.size(); ++i) {
        // What cuts leave is part of the text scanned: a phrase it does not hold is nowhere.
        if (found && !found->hasPrefix(i)) continue;
        const UnicodeString& prefix = p.commandPrefixes[i];
        const int32_t at = folded.lower.indexOf(prefix);
        if (at < 0) continue;
        const int32_t end = folded.originalOffset(at + prefix.length());
        cleaned = trimHorizontal(UnicodeString(cleaned, end));
        folded = foldCase(cleaned);
        cut = true;
    }
    TitleAndBody out;
    out.body = toUtf8(cleaned);
    if (type == ActionType::note) {
        out.title = out.body;
        return out;
    }
    // Dates and spans of days, in any case ("on December 24"); then the literal phrases.
    UnicodeString title;
    // Uncut, the text is the one scanned, and so are its tokens.
    std::optional<PhraseTokens> own;
    if (cut || !found || !found->tokens) own.emplace(folded.lower);
    const PhraseTokens& tokens = own ? *own : *found->tokens;
    if (tokens.hasCountsOrMonths() || (found && found->dayWords().dayAfterTomorrow >= 0) || !found) {
        int32_t kept = 0;
        for (const auto& [begin, end] : titleDaySpans(tokens)) {
            const int32_t from = folded.originalOffset(begin);
            title.append(cleaned, kept, from - kept);
            kept = folded.originalOffset(end);
        }
        title.append(cleaned, kept, cleaned.length() - kept);
    } else {
        title = cleaned;
    }

    // A phrase whose word is nowhere in the text scanned is not in the title either.
    const auto absent = [&](std::size_t timeKeyword) { return found && found->first[kTimeAt + timeKeyword] < 0; };
    for (std::size_t i = 0; i < p.dateSuffixesBefore.size(); ++i)
        if (!absent(i)) removeAll(title, p.dateSuffixesBefore[i]); // tomorrow, today, tonight
    if (title.indexOf(u" in ") >= 0) {
        removeRelative(title, u"hour");
        removeRelative(title, u"minute");
    }
    for (std::size_t i = 0; i < p.dateSuffixesAfter.size(); ++i)
        if (!absent(3 + i)) removeAll(title, p.dateSuffixesAfter[i]); // morning, afternoon, evening
    title = trimHorizontal(title);
    out.title = title == cleaned ? out.body : toUtf8(title);
    return out;
}

} // namespace jotwing
