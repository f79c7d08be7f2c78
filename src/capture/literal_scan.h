#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

namespace jotwing {

// A fixed set of literal phrases looked for in one pass over a text: where each first occurs.
// Phrases begin with an ASCII character. Immutable after construction, so any thread may scan.
class LiteralScan {
public:
    explicit LiteralScan(std::vector<std::u16string> phrases);

    std::size_t size() const { return phrases_.size(); }
    // `first[i]` becomes the offset of the first occurrence of phrase i in `text`, or -1.
    void firstOccurrences(const icu::UnicodeString& text, std::vector<int32_t>& first) const;

private:
    std::vector<std::u16string> phrases_;
    std::array<std::vector<std::uint16_t>, 128> byFirstUnit_; // phrase indexes by first unit
};

} // namespace jotwing
