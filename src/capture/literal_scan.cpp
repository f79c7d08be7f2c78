/*
 * Finds the first position of each phrase of a fixed set in one left-to-right pass, using buckets
 * keyed by first character. Matches may overlap and may lie inside words.
 */
#include "capture/literal_scan.h"

#include <algorithm>
#include <cstdlib>

namespace jotwing {

LiteralScan::LiteralScan(std::vector<std::u16string> phrases) : phrases_(std::move(phrases)) {
    for (std::size_t i = 0; i < phrases_.size(); ++i) {
        const char16_t first = phrases_[i].empty() ? u'\0' : phrases_[i][0];
        if (first == u'\0' || first >= 128) std::abort(); // constant phrases: only a programming error lands here
        byFirstUnit_[first].push_back(static_cast<std::uint16_t>(i));
    }
}

void LiteralScan::firstOccurrences(const icu::UnicodeString& text, std::vector<int32_t>& first) const {
    first.assign(phrases_.size(), -1);
    const char16_t* s = text.getBuffer();
    const int32_t n = text.length();
    std::size_t missing = phrases_.size();
    for (int32_t i = 0; i < n && missing > 0; ++i) {
        const char16_t c = s[i];
        if (c >= 128) continue;
        for (const std::uint16_t p : byFirstUnit_[c]) {
            // Keeps the leftmost position and counts each phrase once; otherwise `missing` would
            // reach zero too early and end the scan.
            if (first[p] >= 0) continue;
            const std::u16string& phrase = phrases_[p];
            const auto length = static_cast<int32_t>(phrase.size());
            // The length test comes first because the later ones read beyond `i`.
            if (n - i < length || (length > 1 && phrase[1] != s[i + 1]) ||
                !std::equal(phrase.begin() + 1, phrase.end(), s + i + 1))
                continue;
            first[p] = i;
            --missing;
        }
    }
}

} // namespace jotwing
