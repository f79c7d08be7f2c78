/*
 * Splits a lower-cased text in one pass into words, numbers and single marks, each with its UTF-16
 * offsets and whether white space came before it. Number words and month names are looked up while
 * the tokens are built, so `amountAt` and `hourWord` read stored values instead of comparing text
 * again. In those lookups 0 means "no such word", while a number too long to hold has the value
 * -1.
 */
#include "capture/phrase_tokens.h"

#include <array>

#include <unicode/uchar.h>

namespace jotwing {

namespace {

// The word is called `first`, as in `MonthName`, because `lengthsByFirstLetter` reads both tables
// through that name.
struct NumberWord {
    std::u16string_view first; // the word
    int32_t value;
};
// Entries must start with a to z, have at most nine letters and a value other than 0, or the
// lookup would miss them.
constexpr std::array<NumberWord, 28> kNumberWords{{
    {u"one", 1},       {u"two", 2},        {u"three", 3},    {u"four", 4},      {u"five", 5},
    {u"six", 6},       {u"seven", 7},      {u"eight", 8},    {u"nine", 9},      {u"ten", 10},
    {u"eleven", 11},   {u"twelve", 12},    {u"thirteen", 13}, {u"fourteen", 14}, {u"fifteen", 15},
    {u"sixteen", 16},  {u"seventeen", 17}, {u"eighteen", 18}, {u"nineteen", 19}, {u"twenty", 20},
    {u"thirty", 30},   {u"forty", 40},     {u"fifty", 50},   {u"sixty", 60},    {u"seventy", 70},
    {u"eighty", 80},   {u"ninety", 90},    {u"a", 1},
}};

// For each first letter, the lengths (as bits) of the words of a table that begin with it: most
// words are ruled out without a comparison.
template <typename Table>
constexpr std::array<std::uint16_t, 26> lengthsByFirstLetter(const Table& table) {
    std::array<std::uint16_t, 26> out{};
    for (const auto& entry : table) {
        const std::u16string_view w = entry.first;
        // Words that share letter and length share a bit: "two" and "ten" both set bit 3 of the
        // entry for t.
        out[static_cast<std::size_t>(w[0] - u'a')] |= static_cast<std::uint16_t>(1u << w.size());
    }
    return out;
}

// The checks run in this order for a reason: the length guards `word[0]`, and the letter range
// guards the index, since words may also hold letters outside ASCII.
bool mayBeIn(std::u16string_view word, const std::array<std::uint16_t, 26>& lengths) {
    return word.size() >= 1 && word.size() <= 9 && word[0] >= u'a' && word[0] <= u'z' &&
           (lengths[static_cast<std::size_t>(word[0] - u'a')] >> word.size()) & 1u;
}

constexpr auto kNumberLengths = lengthsByFirstLetter(kNumberWords);

int32_t numberWord(std::u16string_view word) {
    // Tested before the filter, which would reject it: the only number word in the table under the
    // letter a has length 1.
    if (word == u"an") return 1;
    // A pass is only a maybe: "today" gets through because "three" has the same letter and length,
    // and the table then yields 0.
    if (!mayBeIn(word, kNumberLengths)) return 0;
    for (const auto& w : kNumberWords)
        if (w.first == word) return w.value;
    return 0;
}

struct MonthName {
    std::u16string_view first; // the name
    int8_t month;
};
constexpr std::array<MonthName, 24> kMonths{{
    {u"january", 1}, {u"february", 2}, {u"march", 3},     {u"april", 4},    {u"may", 5},       {u"june", 6},
    {u"july", 7},    {u"august", 8},   {u"september", 9}, {u"october", 10}, {u"november", 11}, {u"december", 12},
    {u"jan", 1},     {u"feb", 2},      {u"mar", 3},       {u"apr", 4},      {u"jun", 6},       {u"jul", 7},
    {u"aug", 8},     {u"sep", 9},      {u"sept", 9},      {u"oct", 10},     {u"nov", 11},      {u"dec", 12},
}};

constexpr auto kMonthLengths = lengthsByFirstLetter(kMonths);

int8_t monthName(std::u16string_view word) {
    if (!mayBeIn(word, kMonthLengths)) return 0;
    for (const auto& m : kMonths)
        if (m.first == word) return m.month;
    return 0;
}

} // namespace

PhraseTokens::PhraseTokens(const icu::UnicodeString& lower) : lower_(lower) {
    const char16_t* s = lower.getBuffer();
    const int32_t n = lower.length();
    tokens_.reserve(static_cast<std::size_t>(n / 4 + 4));
    // The start of the text counts as white space, so the first token is not taken as joined to
    // something before it.
    bool space = true;
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        // Reads a whole code point and moves `i` past it, so a surrogate pair is never split
        // between tokens.
        U16_NEXT(s, i, n, c);
        if (c < 0x80 ? (c == ' ' || (c >= '\t' && c <= '\r')) : u_isUWhiteSpace(c)) {
            space = true;
            continue;
        }
        // Each token starts as a one-character mark; the branches below turn it into a number or a
        // word and extend it.
        PhraseToken t{PhraseToken::Kind::mark, space, start, i, 0, 0, c};
        space = false;
        const int32_t digit = c < 0x80 ? (c >= '0' && c <= '9' ? c - '0' : -1) : u_charDigitValue(c);
        if (digit >= 0 && (c < 0x80 || u_isdigit(c))) {
            t.kind = PhraseToken::Kind::number;
            countsOrMonths_ = true;
            t.first = c;
            t.value = digit;
            t.digits = 1;
            while (i < n) {
                // The lookahead has its own index, so the character that ends the run is left for
                // the next token: "9am" gives the number 9 and the word "am".
                int32_t next = i;
                UChar32 d;
                U16_NEXT(s, next, n, d);
                const int32_t v = d < 0x80 ? (d >= '0' && d <= '9' ? d - '0' : -1) : (u_isdigit(d) ? u_charDigitValue(d) : -1);
                if (v < 0) break;
                i = next;
                ++t.digits;
                // Nine digits reach at most 999999999, which fits 32 bits. The tenth makes the
                // value -1, and it stays so while the digits are still counted; leading zeros
                // count too.
                if (t.value >= 0) t.value = t.digits > 9 ? -1 : t.value * 10 + v;
            }
        } else if (c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) : u_isalpha(c)) {
            t.kind = PhraseToken::Kind::word;
            while (i < n) {
                int32_t next = i;
                UChar32 d;
                U16_NEXT(s, next, n, d);
                if (!(d < 0x80 ? ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) : u_isalpha(d))) break;
                i = next;
            }
            const std::u16string_view word(s + start, static_cast<std::size_t>(i - start));
            t.numberWord = static_cast<int16_t>(numberWord(word));
            t.month = monthName(word);
            if (t.numberWord || t.month) countsOrMonths_ = true;
        }
        t.end = i;
        tokens_.push_back(t);
    }
}

std::u16string_view PhraseTokens::text(std::size_t i) const {
    const PhraseToken& t = tokens_[i];
    return {lower_.getBuffer() + t.begin, static_cast<std::size_t>(t.end - t.begin)};
}

// An index past the end is simply no match, so callers may look ahead without checking; the length
// test spares most text comparisons.
bool PhraseTokens::isWord(std::size_t i, std::u16string_view word) const {
    return i < tokens_.size() && tokens_[i].kind == PhraseToken::Kind::word &&
           static_cast<std::size_t>(tokens_[i].end - tokens_[i].begin) == word.size() && text(i) == word;
}

bool PhraseTokens::isMark(std::size_t i, UChar32 mark) const {
    return i < tokens_.size() && tokens_[i].kind == PhraseToken::Kind::mark && tokens_[i].first == mark;
}

// Reads an amount starting at token i and returns it with the index of the token after it, where
// the caller goes on.
std::optional<PhraseAmount> amountAt(const PhraseTokens& tokens, std::size_t i) {
    if (i >= tokens.size()) return std::nullopt;
    const PhraseToken& t = tokens[i];
    if (t.kind == PhraseToken::Kind::number) {
        if (t.value < 0) return std::nullopt;
        return PhraseAmount{t.value, i + 1};
    }
    if (t.kind != PhraseToken::Kind::word) return std::nullopt;
    // "a couple of", "couple of"
    std::size_t j = i;
    // "a couple of days" moves j to "couple" and returns 2 with index i + 3. Without "of" the "a"
    // is read by itself below, as 1.
    if (tokens.isWord(j, u"a") && tokens.isWord(j + 1, u"couple")) ++j;
    if (tokens.isWord(j, u"couple") && tokens.isWord(j + 1, u"of")) return PhraseAmount{2, j + 2};
    const int32_t value = t.numberWord;
    if (value == 0) return std::nullopt;
    // "twenty five", "twenty-five"
    if (value >= 20 && value % 10 == 0) {
        std::size_t k = i + 1;
        // The hyphen is skipped only when joined on both sides. Otherwise k stays on the mark,
        // which is no word, and "twenty - five" gives 20.
        if (tokens.isMark(k, u'-') && tokens.joinedToNext(i) && tokens.joinedToNext(k)) ++k;
        if (k < tokens.size() && tokens[k].kind == PhraseToken::Kind::word) {
            const int32_t unit = tokens[k].numberWord;
            // "a" also has the value 1 and is excluded by its spelling, so "twenty a" stays 20;
            // "twenty twelve" does too, as 12 is no unit.
            if (unit >= 1 && unit <= 9 && !tokens.isWord(k, u"a")) return PhraseAmount{value + unit, k + 1};
        }
    }
    return PhraseAmount{value, i + 1};
}

int32_t hourWord(const PhraseToken& word) {
    // "a" and "an" count one thing, never an hour.
    if (word.end - word.begin <= 2) return 0;
    // Larger number words are no hour: "twelve" gives 12, "thirteen" gives 0, just like a word
    // that names no number.
    return word.numberWord <= 12 ? word.numberWord : 0;
}

} // namespace jotwing
