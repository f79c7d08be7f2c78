#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

namespace jotwing {

// One token of a lower-cased text: a run of letters, a run of decimal digits (any script), or a
// single other character. White space only separates tokens; `spaceBefore` says it did.
struct PhraseToken {
    enum class Kind : std::uint8_t { word, number, mark };
    Kind kind;
    bool spaceBefore;
    int32_t begin; // UTF-16 offsets in the text
    int32_t end;
    // A number's value (-1 when it has more than nine digits) and its count of digits.
    std::int64_t value;
    int32_t digits;
    // The first digit of a number, or a mark's character.
    UChar32 first;
    // A word's value as a number word ("three" 3, "a" 1), and its month as a month name
    // ("dec" 12); 0 for none.
    int16_t numberWord = 0;
    int8_t month = 0;
};

// The tokens of a lower-cased text, with the text they point into. Cheap enough for a megabyte.
class PhraseTokens {
public:
    explicit PhraseTokens(const icu::UnicodeString& lower);

    std::size_t size() const { return tokens_.size(); }
    const PhraseToken& operator[](std::size_t i) const { return tokens_[i]; }

    bool isWord(std::size_t i, std::u16string_view word) const;
    bool isMark(std::size_t i, UChar32 mark) const;
    // Whether the token is immediately followed by the next one, with no white space between.
    bool joinedToNext(std::size_t i) const { return i + 1 < tokens_.size() && !tokens_[i + 1].spaceBefore; }
    std::u16string_view text(std::size_t i) const;
    // Whether any token is a number, a number word or a month name: without one, no date, time
    // span or count is written out.
    bool hasCountsOrMonths() const { return countsOrMonths_; }

private:
    const icu::UnicodeString& lower_;
    std::vector<PhraseToken> tokens_;
    bool countsOrMonths_ = false;
};

// A count written in digits or words ("3", "three", "twenty-five", "a", "an", "a couple of"),
// starting at token `i`: its value and the token after it.
struct PhraseAmount {
    std::int64_t value;
    std::size_t next;
};
std::optional<PhraseAmount> amountAt(const PhraseTokens& tokens, std::size_t i);

// An hour written in words, "one" to "twelve"; 0 for any other word.
int32_t hourWord(const PhraseToken& word);

} // namespace jotwing
