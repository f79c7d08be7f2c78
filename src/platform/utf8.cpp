/*
 * Converts between UTF-8 bytes and ICU strings, and walks bytes one code point at a time to test
 * for well-formed or blank text.
 */
#include "platform/utf8.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace jotwing {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool isValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int64_t>(text.size());
    for (std::int64_t i = 0; i < n;) {
        UChar32 c;
        // U8_NEXT moves i past the whole sequence, so the loop has no increment, and makes c
        // negative for ill-formed bytes.
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

bool isBlank(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int64_t>(text.size());
    for (std::int64_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // Ill-formed bytes count as content; empty text is blank.
        if (c < 0 || !u_isUWhiteSpace(c)) return false;
    }
    return true;
}

} // namespace jotwing
