#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"

#include <unicode/unistr.h>

namespace jotwing {

// The Unicode default lower-casing of a text, with the way back: `origin[i]` is the offset in
// the original of the code point that produced unit i of `lower` (and `origin[lower.length()]`
// the original's length). Case mapping may change lengths ("İ" becomes two units), so offsets
// found in the lower-cased text are mapped back before they cut the original.
struct FoldedText {
    icu::UnicodeString lower;
    std::vector<int32_t> origin; // empty when lower and original are aligned unit for unit
    int32_t originalOffset(int32_t lowerOffset) const {
        return origin.empty() ? lowerOffset : origin[static_cast<std::size_t>(lowerOffset)];
    }
};
FoldedText foldCase(const icu::UnicodeString& text);

// Horizontal white space only: tab and the space separators. Line breaks stay.
icu::UnicodeString trimHorizontal(const icu::UnicodeString& text);

} // namespace jotwing
